#include "engine/core/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace engine_core::files {

namespace fs = std::filesystem;

namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinkHops = 40;

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes every byte to `fd`; 0 or the errno of the failed call.
int write_all(int fd, std::string_view bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Closes `fd`, keeping the first failure seen.
int close_keeping(int fd, int error) {
    if (::close(fd) != 0 && error == 0) return errno;
    return error;
}

// Follows symbolic links from `path` to the name that is finally written: a
// dangling link gives the name it points to, so the write creates that file.
int resolve_links(const fs::path& path, fs::path& out) {
    fs::path at = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            out = at;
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

// Writes over the existing object at `path` without replacing it: devices, FIFOs,
// and files whose directory cannot take a temporary file.
int write_in_place(const fs::path& path, std::string_view bytes, bool truncate) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | (truncate ? O_TRUNC : 0));
    if (fd < 0) return errno;
    return close_keeping(fd, write_all(fd, bytes));
}

// A short name beside the target: the target's own name may already use the
// whole of a path component's 255 bytes.
fs::path temporary_beside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    const std::string name =
        ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    return target.parent_path() / name;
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
    int error = write_all(fd, bytes);
    // The replacement keeps the permission bits of the file it replaces.
    if (error == 0 && existing != nullptr && ::fchmod(fd, existing->st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    error = close_keeping(fd, error);
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temp.c_str());
    return error;
}

}  // namespace

std::string WriteFailure::reason() const {
    return std::error_code(error, std::generic_category()).message();
}

std::optional<WriteFailure> write_file(const fs::path& path, std::string_view bytes) {
    fs::path target;
    int error = resolve_links(path, target);
    if (error == 0) {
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

std::optional<DirectoryFailure> create_parent(const fs::path& path) {
    fs::path parent = path.parent_path();
    if (parent.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return DirectoryFailure{parent, ec.message()};
    return std::nullopt;
}

}  // namespace engine_core::files
