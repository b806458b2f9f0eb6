#pragma once
// The files this process has read. A tool checks an output against them just
// before writing it, so a run never writes over a file it read: not only the
// inputs named on its command line but also those they name in turn (the map of a
// scene, a baked terrain, a bake manifest). Files are told apart by device and
// inode, so any spelling or link that reaches an input counts as that input.

#include <filesystem>
#include <optional>

namespace engine_core::files {

/// Notes the regular file open at `fd` as read by this process under `path`.
void note_input(int fd, const std::filesystem::path& path);

/// The path under which this process read the file that `path` names now, when
/// that path still leads to it; none otherwise.
std::optional<std::filesystem::path> input_behind(const std::filesystem::path& path);

}  // namespace engine_core::files
