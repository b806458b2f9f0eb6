#pragma once
// The few system-call steps every writer of output files shares: opening and
// closing without losing an interrupted call or the first failure, writing every
// byte, following links to where a write lands, naming the short temporary beside
// a target, and finishing a replacement's bytes before it is renamed into place.
// Each returns 0 or the errno of the call that failed.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace engine_core::files::primitives {

/// Every temporary name starts with this, then the process id, a dash and a counter.
inline constexpr std::string_view kTemporaryPrefix = ".tmp-";

/// `open` with O_CLOEXEC, repeated while interrupted; the descriptor or -1 with errno.
int open_retrying(const char* path, int flags, mode_t mode = 0);

/// Closes `fd`, keeping the first failure seen.
int close_keeping(int fd, int error);

/// Writes every byte to `fd`, waiting where a non-blocking descriptor is full.
int write_all(int fd, std::string_view bytes);

/// The descriptor that names such as /dev/stdout or /proc/self/fd/3 stand for.
std::optional<int> descriptor_of(const std::filesystem::path& name);

/// Where a name finally leads: the file to write, or an open descriptor.
struct Landing {
    std::filesystem::path path;
    std::optional<int> descriptor;
};

/// Follows symbolic links from `path` to the name that is finally written: a
/// dangling link gives the name it points to, so the write creates that file. A
/// descriptor's name met on the way ends the walk at that descriptor.
int resolve_links(const std::filesystem::path& path, Landing& out);

/// A fresh short name beside `target`: the target's own name may already use the
/// whole of a path component's 255 bytes.
std::filesystem::path temporary_beside(const std::filesystem::path& target);

/// Writes `bytes` into a new temporary, gives it the permission bits of the file it
/// replaces (when `replaced` is set), flushes it to the disk and closes it.
int finish_replacement(int fd, std::string_view bytes, const struct stat* replaced);

}  // namespace engine_core::files::primitives
