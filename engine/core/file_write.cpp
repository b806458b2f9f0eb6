#include "engine/core/file_write.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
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

// Closes `fd`, keeping the first failure seen.
int close_keeping(int fd, int error) {
    if (::close(fd) != 0 && error == 0) return errno;
    return error;
}

// The descriptor that names such as /dev/stdout or /proc/self/fd/3 stand for.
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

// Where a name finally leads: the file to write, or an open descriptor.
struct Landing {
    fs::path path;
    std::optional<int> descriptor;
};

// Follows symbolic links from `path` to the name that is finally written: a
// dangling link gives the name it points to, so the write creates that file. A
// descriptor's name met on the way ends the walk at that descriptor.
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

// Waits until a descriptor that was opened non-blocking takes bytes again.
bool wait_writable(int fd) {
    pollfd ready{fd, POLLOUT, 0};
    int n;
    do {
        n = ::poll(&ready, 1, -1);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// Writes every byte to `fd`; 0 or the errno of the failed call.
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
