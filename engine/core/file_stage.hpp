#pragma once
// Writing several files as one: all of them or none. Each file is first written
// whole to a short-named temporary file beside the place it will land (through
// symbolic links, as every output is), and only `commit` renames them into place,
// in the order they were staged, with the stop signals held. A rename that fails
// puts the files renamed before it back as they were. Whatever is not committed
// (an error, an early return, a stop signal) is removed again: the temporaries and
// the directories made for them.
//
// A reader that needs a consistent set sees it by staging last the file that
// names the others (a manifest) and by checking the others against it.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/interrupt_cleanup.hpp"

namespace engine_core::files {

/// Why staging or committing failed: the file, and the errno of the failed call,
/// or `not_regular` for a target that exists and is no regular file (a FIFO or a
/// device cannot be replaced as one piece with the others).
struct StageFailure {
    std::filesystem::path path;
    int error = 0;
    bool not_regular = false;
};

class StagedFiles {
  public:
    StagedFiles() = default;
    /// Removes everything staged and not committed.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    /// Writes `bytes` to a new temporary file beside where `path` lands, making the
    /// directories it needs.
    [[nodiscard]] std::optional<StageFailure> stage(const std::filesystem::path& path,
                                                    std::string_view bytes);

    /// Renames every staged file over its target, in staging order. On failure the
    /// targets are as they were before (a replaced file is restored from a hard link
    /// to it taken first; on a file system without hard links it cannot be).
    [[nodiscard]] std::optional<StageFailure> commit();

    /// True once a stop signal removed the staged files and the process went on.
    bool interrupted() const { return cleanup_.interrupted(); }

  private:
    struct Staged {
        std::filesystem::path temporary;
        std::filesystem::path target;
        std::filesystem::path backup;  // empty when there is none
        bool replaces = false;         // a file stood at the target when the commit began
    };

    std::optional<StageFailure> make_directories(const std::filesystem::path& directory);
    void undo_renames(std::size_t count);
    void discard();

    std::vector<Staged> staged_;
    std::vector<std::filesystem::path> made_directories_;
    CleanupOnInterrupt cleanup_;
};

/// Removes the temporary files (".tmp-PID-N") that a process no longer running left
/// anywhere below `root` (links are not followed). Best effort: what cannot be read
/// or removed stays.
void remove_stale_temporaries(const std::filesystem::path& root);

}  // namespace engine_core::files
