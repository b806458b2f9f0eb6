#pragma once
// The one way every output file is written. A regular file (or none) is replaced
// atomically: the bytes go to a temporary file beside it, which is then renamed
// over it, so readers see the old file or the new one, never a torn one. A
// symbolic link is written through to the file it names, by the same rules. A
// FIFO, device or other non-regular target is written in place, never replaced.
//
// Only where the directory refuses a new name (no permission for one, EACCES or
// EPERM, or a file system that cannot make one, such as /proc) while the file
// itself is writable, is the file written in place: the space for the new bytes is
// reserved first, and only then are they written over the old ones, so a full
// disk leaves the old content whole. A file system that cannot reserve space fails
// such a write (`unreserved`) and leaves the file untouched; only the files of
// kernel interfaces such as /proc, which hold no content to lose, are written
// there all the same. Every other failure to make the temporary (a full disk, too
// many open files) fails the write and leaves the file untouched.
//
// A regular file written in place holds off SIGINT, SIGTERM and SIGHUP from its first
// byte written to its cut to the new length: such a signal leaves the old content
// whole or the new one, never the new bytes over the old tail. SIGKILL cannot be
// held off: a write killed outright in place may leave the file torn.
//
// New content for a regular file (or none) larger than this process's limit on
// the size of a file (RLIMIT_FSIZE, `ulimit -f`) is refused before anything is
// made or written (EFBIG, with `size_limit`): the kernel would end the process
// with SIGXFSZ halfway through. Bytes for a descriptor or a device are not
// measured against it.
//
// Before making its temporary, each replacement removes the temporaries of the
// same target that killed runs left, as the last listing of its folder in this
// process found them (`remove_stale_temporaries_before_write`, which says when a
// folder is listed anew). What that listing found is remembered without holding
// the folder open: a write that has returned holds no descriptor of the file or
// of its folder, so nothing it did keeps their file system from being unmounted.
//
// A name of a descriptor this process holds open (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, also when reached through links) is written to that
// descriptor where it stands: appended where it was opened for appending, through
// a pipe too, never truncated or replaced. A descriptor entry of another process
// (/proc/<pid>/fd/N, such as a calling shell's standard output) is written through
// the file it is open on, appended, never truncated or replaced.
//
// A failed write leaves nothing behind. So does a write stopped by SIGINT,
// SIGTERM or SIGHUP: the temporary is removed before the signal takes its course.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine_core::files {

/// Why a write failed: the errno of the call that failed.
struct WriteFailure {
    int error = 0;
    /// The file had to be written in place, and its file system could not reserve
    /// the space for that: it was left as it was.
    bool unreserved = false;
    /// The content was larger than this process's limit on the size of a file, in
    /// bytes: nothing was written (`error` is EFBIG).
    std::optional<std::uint64_t> size_limit{};
    /// The operating system's description ("No space left on device"), and for an
    /// unreserved write, or one past the limit on file size, what kept it from
    /// being made.
    std::string reason() const;
    /// True when `reason` says more than the operating system's description.
    bool explained() const { return unreserved || size_limit.has_value(); }
};

/// Writes `bytes` as the whole content of `path`, by the rules above.
[[nodiscard]] std::optional<WriteFailure> write_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

/// Where a write to `path` lands, as an absolute path without links: the links of
/// the name followed as `write_file` follows them, the folders on the way
/// resolved. A descriptor's name gives the file the descriptor is open on, or
/// "/dev/fd/N" when that has no path (a pipe). Two outputs with the same landing
/// path are one file; paths stored relative to a written file start from here.
std::filesystem::path landing_path(const std::filesystem::path& path);

/// Creates the directory part of `path` (when it has a non-empty one) with its
/// missing ancestors. On failure returns the directory and the system's text.
struct DirectoryFailure {
    std::filesystem::path directory;
    std::string reason;
};
[[nodiscard]] std::optional<DirectoryFailure> create_parent(const std::filesystem::path& path);

}  // namespace engine_core::files
