#pragma once
// Whole-file writes that never leave a torn file: the bytes go to a temporary file
// beside the target, which is then renamed over it.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace engine_cli::file_write {

/// Creates the directory part of `path` (when it has a non-empty one) with its
/// missing ancestors. On failure returns the directory and the system's text.
struct DirectoryFailure {
    std::filesystem::path directory;
    std::string reason;
};
std::optional<DirectoryFailure> create_parent(const std::filesystem::path& path);

/// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
/// On failure returns the system's description; the target is left as it was.
std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view bytes);

/// Reads a whole file; on failure the system's description.
engine_core::Result<std::string> read_file(const std::filesystem::path& path, std::string& reason);

}  // namespace engine_cli::file_write
