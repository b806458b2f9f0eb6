#pragma once
// Writing several files as one: all of them or none. Each file is first written
// whole to a temporary file beside the place it will land (through symbolic links,
// as every output is), and only `commit` renames them into place, in the order
// they were staged, as one section no stop signal cuts, on whatever thread it
// lands. A rename that fails puts the files renamed before it back as they were.
// Whatever is not committed (an error, an early return, a stop signal) is removed
// again: the temporaries and the directories made for them.
//
// A reader that needs a consistent set sees it by staging last the file that
// names the others (a manifest) and by checking the others against it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/file_primitives.hpp"
#include "engine/core/interrupt_cleanup.hpp"

namespace engine_core::files {

/// Why staging or committing failed: the file, and the errno of the failed call,
/// or `not_regular` for a target that exists and is no regular file (a FIFO or a
/// device cannot be replaced as one piece with the others).
struct StageFailure {
    std::filesystem::path path;
    int error = 0;
    bool not_regular = false;
    /// Backups that a failed commit could not put back: each holds the earlier
    /// content of a file the commit replaced, and is left where it is.
    std::vector<std::filesystem::path> kept{};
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

    /// Removes what killed runs left beside the targets (`remove_stale_temporaries`),
    /// then renames every staged file over its target, in staging order. On failure
    /// the targets are as they were before: a replaced file is restored from a hard
    /// link to it taken first. On a file system without hard links it cannot be; a
    /// backup that cannot be renamed back is kept and named in `kept`.
    [[nodiscard]] std::optional<StageFailure> commit();

    /// True once a stop signal removed the staged files and the process went on.
    bool interrupted() const { return cleanup_.interrupted(); }

  private:
    struct Staged {
        primitives::Temporary temporary;
        std::filesystem::path target;
        primitives::Temporary backup;  // holds nothing when there is none
        bool replaces = false;         // a file stood at the target when the commit began
    };

    std::optional<StageFailure> make_directories(const std::filesystem::path& directory);
    void undo_renames(std::size_t count, const SignalsHeld& held, StageFailure& failure);
    void discard();

    CleanupOnInterrupt cleanup_;
    std::vector<Staged> staged_;
    std::vector<std::unique_ptr<RemovedOnStop>> made_directories_;
};

/// Removes the temporaries of `targets` that a run no longer living left beside
/// them: names made by `primitives::temporary_name` for one of the targets, on
/// regular files nobody holds the owner's lock on. Best effort: what cannot be read
/// or removed stays.
void remove_stale_temporaries(const std::vector<std::filesystem::path>& targets);

}  // namespace engine_core::files
