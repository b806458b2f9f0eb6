#include "engine/core/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "engine/core/file_primitives.hpp"

namespace engine_core::files {

namespace fs = std::filesystem;

using namespace primitives;

namespace {

// Writes to a descriptor this process already holds, where it stands: appended
// when it was opened for appending, never truncated and never closed. What this
// process printed before through its buffered streams goes first.
int write_to_descriptor(int fd, std::string_view bytes) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    return write_all(fd, bytes);
}

// Writes over the existing object at `path` without replacing it: devices, FIFOs,
// and files whose directory cannot take a temporary file.
int write_in_place(const fs::path& path, std::string_view bytes, bool truncate) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | (truncate ? O_TRUNC : 0));
    if (fd < 0) return errno;
    return close_keeping(fd, write_all(fd, bytes));
}

// Creates a fresh temporary file beside `target`; the descriptor or -1 with errno.
int create_temporary(const fs::path& target, fs::path& temp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = temporary_beside(target);
        const int fd = open_retrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int replace_atomically(const fs::path& target, const struct stat* existing,
                       std::string_view bytes) {
    fs::path temp;
    const int fd = create_temporary(target, temp);
    if (fd < 0) {
        const int error = errno;
        // The directory refuses a new name; a file that is there and writable is
        // still written, in place.
        if (existing != nullptr && ::access(target.c_str(), W_OK) == 0)
            return write_in_place(target, bytes, true);
        return error;
    }
    int error = finish_replacement(fd, bytes, existing);
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temp.c_str());
    return error;
}

}  // namespace

std::string WriteFailure::reason() const {
    return std::error_code(error, std::generic_category()).message();
}

std::optional<WriteFailure> write_file(const fs::path& path, std::string_view bytes) {
    Landing landing;
    int error = resolve_links(path, landing);
    if (error == 0 && landing.descriptor) {
        error = write_to_descriptor(*landing.descriptor, bytes);
    } else if (error == 0) {
        const fs::path& target = landing.path;
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                error = EISDIR;
            } else if (S_ISREG(info.st_mode)) {
                error = replace_atomically(target, &info, bytes);
            } else {
                error = write_in_place(target, bytes, false);
            }
        } else if (errno == ENOENT) {
            error = replace_atomically(target, nullptr, bytes);
        } else {
            error = errno;
        }
    }
    if (error == 0) return std::nullopt;
    return WriteFailure{error};
}

fs::path landing_path(const fs::path& path) {
    Landing landing;
    if (resolve_links(path, landing) != 0) landing = Landing{path, std::nullopt};
    std::error_code ec;
    fs::path at = landing.path;
    if (landing.descriptor) {
        const std::string number = std::to_string(*landing.descriptor);
        // A pipe or socket has no path ("pipe:[4711]"): the descriptor's name stands.
        const fs::path opened = fs::read_symlink("/proc/self/fd/" + number, ec);
        if (ec || !opened.is_absolute()) return "/dev/fd/" + number;
        at = opened;
    }
    const fs::path absolute = fs::absolute(at, ec);
    if (ec) return at.lexically_normal();
    const fs::path real = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : real;
}

std::optional<DirectoryFailure> create_parent(const fs::path& path) {
    fs::path parent = path.parent_path();
    if (parent.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return DirectoryFailure{parent, ec.message()};
    return std::nullopt;
}

}  // namespace engine_core::files
