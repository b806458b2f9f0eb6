#include "engine/core/file_primitives.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace engine_core::files::primitives {

namespace fs = std::filesystem;

namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinkHops = 40;

// Waits until a descriptor that was opened non-blocking takes bytes again.
bool wait_writable(int fd) {
    pollfd ready{fd, POLLOUT, 0};
    int n;
    do {
        n = ::poll(&ready, 1, -1);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

}  // namespace

int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int close_keeping(int fd, int error) {
    if (::close(fd) != 0 && error == 0) return errno;
    return error;
}

// Through these names the kernel hands out the object the descriptor is open on,
// but the descriptor is what the user meant: replacing the object by rename would
// wipe what a shell's ">>" had kept, and a pipe has no name to rename over.
std::optional<int> descriptor_of(const fs::path& name) {
    std::error_code ec;
    const std::string text = fs::absolute(name, ec).lexically_normal().string();
    if (ec) return std::nullopt;
    if (text == "/dev/stdin") return 0;
    if (text == "/dev/stdout") return 1;
    if (text == "/dev/stderr") return 2;
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string_view folder :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
        if (text.size() <= folder.size() || text.compare(0, folder.size(), folder) != 0) continue;
        const std::string_view digits = std::string_view(text).substr(folder.size());
        // The kernel knows a descriptor only by its plain decimal number.
        if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
        int fd = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            fd = fd * 10 + (c - '0');
        }
        return fd;
    }
    return std::nullopt;
}

int resolve_links(const fs::path& path, Landing& out) {
    fs::path at = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (const auto fd = descriptor_of(at)) {
            out = Landing{at, *fd};
            return 0;
        }
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            out = Landing{at, std::nullopt};
            return 0;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;
        target.resize(static_cast<std::size_t>(n));
        fs::path next(target);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return ELOOP;
}

int write_all(int fd, std::string_view bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(fd)) continue;
            return errno;
        }
        if (n == 0) return EIO;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

fs::path temporary_beside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    const std::string name = std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    return target.parent_path() / name;
}

int finish_replacement(int fd, std::string_view bytes, const struct stat* replaced) {
    int error = write_all(fd, bytes);
    // The replacement keeps the permission bits of the file it replaces.
    if (error == 0 && replaced != nullptr && ::fchmod(fd, replaced->st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    return close_keeping(fd, error);
}

}  // namespace engine_core::files::primitives
