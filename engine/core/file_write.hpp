#pragma once
// The one way every output file is written. A regular file (or none) is replaced
// atomically: the bytes go to a short-named temporary file beside it, which is
// then renamed over it, so readers see the old file or the new one, never a torn
// one. A symbolic link is written through to the file it names, by the same rules.
// A FIFO, device or other non-regular target is written in place, never replaced.
// Where the directory cannot take a temporary file but the file itself is
// writable, the file is written in place. A failed write leaves nothing behind.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine_core::files {

/// Why a write failed: the errno of the call that failed.
struct WriteFailure {
    int error = 0;
    /// The operating system's description ("No space left on device").
    std::string reason() const;
};

/// Writes `bytes` as the whole content of `path`, by the rules above.
[[nodiscard]] std::optional<WriteFailure> write_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

/// Creates the directory part of `path` (when it has a non-empty one) with its
/// missing ancestors. On failure returns the directory and the system's text.
struct DirectoryFailure {
    std::filesystem::path directory;
    std::string reason;
};
[[nodiscard]] std::optional<DirectoryFailure> create_parent(const std::filesystem::path& path);

}  // namespace engine_core::files
