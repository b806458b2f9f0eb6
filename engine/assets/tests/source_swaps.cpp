/*
 * Calls to open and open64 land here first, replace the file if its path is the armed one, and
 * then go on to the next definition of the function. The armed path, its versions and the position
 * among them live in one static object that at_each_open overwrites whole, so arming again starts
 * the round afresh.
 */
#include "source_swaps.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <utility>

namespace engine_assets_test::swaps {

namespace {

struct Armed {
    std::filesystem::path path;
    std::vector<std::string> versions;
    // Version 0 counts as already in place, so three versions are served in the order 1, 2, 0.
    std::size_t next = 1;
};

Armed& armed() {
    static Armed state;
    return state;
}

void swap_if_armed(const char* path) {
    Armed& a = armed();
    if (a.versions.empty() || a.path != path) return;
    // Written beside the target and renamed over it, so a descriptor opened earlier keeps reading
    // the old content.
    const std::filesystem::path staged = a.path.string() + ".next";
    std::ofstream(staged, std::ios::binary | std::ios::trunc) << a.versions[a.next];
    std::rename(staged.c_str(), a.path.c_str());
    a.next = (a.next + 1) % a.versions.size();
}

template <typename Open>
int open_after_swap(const char* name, const char* path, int flags, std::va_list args) {
    static const auto next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
    // The mode may only be fetched when the caller passed one. O_TMPFILE consists of several bits,
    // so all of them are compared.
    const bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = has_mode ? va_arg(args, mode_t) : 0;
    swap_if_armed(path);
    return next(path, flags, mode);
}

}  // namespace

void at_each_open(std::filesystem::path path, std::vector<std::string> versions) {
    armed() = Armed{std::move(path), std::move(versions)};
}

}  // namespace engine_assets_test::swaps

using OpenCall = int (*)(const char*, int, ...);

extern "C" int open(const char* path, int flags, ...) {
    std::va_list args;
    va_start(args, flags);
    const int fd = engine_assets_test::swaps::open_after_swap<OpenCall>("open", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    std::va_list args;
    va_start(args, flags);
    const int fd =
        engine_assets_test::swaps::open_after_swap<OpenCall>("open64", path, flags, args);
    va_end(args);
    return fd;
}
