#include "engine/core/file_write.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "engine/core/file_primitives.hpp"
#include "engine/core/file_stage_marks.hpp"
#include "engine/core/interrupt_cleanup.hpp"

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
// the files behind another process's descriptors, and the files of kernel
// interfaces. `how` is O_TRUNC, O_APPEND or 0.
int write_in_place(const fs::path& path, std::string_view bytes, int how) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | how);
    if (fd < 0) return errno;
    return close_keeping(fd, write_all(fd, bytes));
}

// File systems whose files are a kernel's interface rather than stored bytes: a
// write there is an order, with no earlier content to keep.
bool is_kernel_interface(const fs::path& path) {
    struct statfs kind {};
    if (::statfs(path.c_str(), &kind) != 0) return false;
    switch (static_cast<unsigned long>(kind.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
            return true;
        default:
            return false;
    }
}

// Writes the regular file at `path` over its old content, for a directory that
// takes no temporary beside it. The space for the new bytes is reserved before a
// byte changes, so a full disk fails the write with the old content whole; where
// the file system cannot reserve it, the write is refused as `unreserved`. From
// the first byte written to the cut to the new length neither version stands, so
// stop signals wait for that stretch to end.
WriteFailure write_over(const fs::path& path, std::string_view bytes) {
    if (is_kernel_interface(path)) return WriteFailure{write_in_place(path, bytes, O_TRUNC)};
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0) return WriteFailure{errno};
    const auto length = static_cast<off_t>(bytes.size());
    int reserved = 0;
    if (length > 0) {
        do {
            reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
        } while (reserved != 0 && errno == EINTR);
    }
    if (reserved != 0) {
        const int error = errno;
        ::close(fd);
        return WriteFailure{error, error == EOPNOTSUPP || error == ENOSYS};
    }
    int error = EINTR;
    {
        const SignalsHeld held;
        if (!held.stopped()) {
            error = write_all(fd, bytes);
            if (error == 0 && ::ftruncate(fd, length) != 0) error = errno;
        }
    }
    return WriteFailure{close_keeping(fd, error)};
}

// Errors of making a temporary that say the directory takes no new name while the
// file in it may still be written: no permission for a new name, or a file system
// without the means to make one (/proc). Any other failure (a full disk, too many
// open files) would fail the write in place as well.
bool directory_takes_no_new_name(int error) {
    return error == EACCES || error == EPERM || error == ENOENT;
}

WriteFailure replace_atomically(const fs::path& target, const struct stat* existing,
                                std::string_view bytes) {
    // Past the limit the kernel would end the process with SIGXFSZ halfway through
    // the bytes, leaving a temporary behind, or the file torn where it is written
    // in place.
    if (const auto limit = file_size_limit_passed(bytes.size()))
        return WriteFailure{EFBIG, false, limit};
    const CleanupOnInterrupt cleanup;
    remove_stale_temporaries_before_write(target);
    Temporary temp;
    if (const int error = temp.create(target)) {
        if (existing != nullptr && directory_takes_no_new_name(error) &&
            ::access(target.c_str(), W_OK) == 0)
            return write_over(target, bytes);
        return WriteFailure{error};
    }
    if (const int error = finish_replacement(temp.fd(), bytes, existing))
        return WriteFailure{error};
    const SignalsHeld held;
    return WriteFailure{temp.rename_onto(target, held)};
}

}  // namespace

std::string WriteFailure::reason() const {
    std::string text = std::error_code(error, std::generic_category()).message();
    if (size_limit) {
        return "the new content is larger than this process's limit on the size of a file "
               "(ulimit -f: " +
               std::to_string(*size_limit) + " bytes), so not a byte of it was written (" + text +
               "); the file was left as it was";
    }
    if (!unreserved) return text;
    return "the directory takes no new file, so the file would be written over in place, and "
           "its file system cannot reserve the space for that first (" +
           text + "); the file was left as it was";
}

std::optional<WriteFailure> write_file(const fs::path& path, std::string_view bytes) {
    Landing landing;
    WriteFailure outcome{resolve_links(path, landing)};
    if (outcome.error == 0 && landing.descriptor) {
        outcome.error = write_to_descriptor(*landing.descriptor, bytes);
    } else if (outcome.error == 0 && landing.foreign_descriptor) {
        // Appended to what the other process holds open: it may have written there
        // before, and goes on writing there afterwards.
        outcome.error = write_in_place(landing.path, bytes, O_APPEND);
    } else if (outcome.error == 0) {
        const fs::path& target = landing.path;
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                outcome.error = EISDIR;
            } else if (S_ISREG(info.st_mode)) {
                outcome = replace_atomically(target, &info, bytes);
            } else {
                outcome.error = write_in_place(target, bytes, 0);
            }
        } else if (errno == ENOENT) {
            outcome = replace_atomically(target, nullptr, bytes);
        } else {
            outcome.error = errno;
        }
    }
    if (outcome.error == 0) return std::nullopt;
    return outcome;
}

fs::path landing_path(const fs::path& path) {
    Landing landing;
    if (resolve_links(path, landing) != 0) landing = Landing{path, std::nullopt};
    std::error_code ec;
    fs::path at = landing.path;
    if (landing.descriptor || landing.foreign_descriptor) {
        const fs::path entry =
            landing.descriptor ? fs::path("/proc/self/fd/" + std::to_string(*landing.descriptor))
                               : landing.path;
        // A pipe or socket has no path ("pipe:[4711]"): the descriptor's name stands.
        const fs::path opened = fs::read_symlink(entry, ec);
        if (ec || !opened.is_absolute()) {
            return landing.descriptor ? fs::path("/dev/fd/" + std::to_string(*landing.descriptor))
                                      : landing.path;
        }
        at = opened;
    }
    const fs::path absolute = fs::absolute(at, ec);
    if (ec) return at.lexically_normal();
    const fs::path real = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : real;
}

std::optional<DirectoryFailure> create_parent(const fs::path& path) {
    // "out/" names a folder, not a file in it: making "out" first would leave a
    // folder behind for a write that cannot succeed.
    const fs::path parent = path.has_filename() ? path.parent_path() : fs::path();
    if (parent.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return DirectoryFailure{parent, ec.message()};
    return std::nullopt;
}

}  // namespace engine_core::files
