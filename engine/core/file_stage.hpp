#pragma once
// Writing several files as one: all of them or none. Each file is first written
// whole to a temporary file beside the place it will land (through symbolic links,
// as every output is), and only `commit` renames them into place, in the order
// they were staged, as one section no stop signal cuts, on whatever thread it
// lands. A rename that fails puts the files renamed before it back as they were.
// Whatever is not committed (an error, an early return, a stop signal) is removed
// again: the temporaries and the directories made for them. An undo removes or
// puts back a name only while it still leads to the file or folder this set made
// there: what another run has put at the name since stays.
//
// Each temporary is closed once written, so a set holds a few descriptors however
// many files it stages: its folders are marked instead (`FolderMark`), the claimed
// folder once for everything below it. A folder that cannot be marked keeps its
// temporaries open, each with its own lock.
//
// A set that claims a folder and commits keeps the claim's lock file there for
// good; a set that is undone removes a lock file its claim made.
//
// A reader that needs a consistent set sees it by staging last the file that
// names the others (a manifest) and by checking the others against it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/file_claim.hpp"
#include "engine/core/file_primitives.hpp"
#include "engine/core/file_stage_marks.hpp"
#include "engine/core/interrupt_cleanup.hpp"

namespace engine_core::files {

/// Why staging or committing failed: the file, and the errno of the failed call,
/// or `not_regular` for a target that exists and is no regular file (a FIFO or a
/// device cannot be replaced as one piece with the others).
struct StageFailure {
    std::filesystem::path path;
    int error = 0;
    bool not_regular = false;
    /// The staged content was larger than this process's limit on the size of a
    /// file, in bytes: none of it was written (`error` is EFBIG).
    std::optional<std::uint64_t> size_limit{};
    /// Backups that a failed commit could not put back: each holds the earlier
    /// content of a file the commit replaced, and is left where it is.
    std::vector<std::filesystem::path> kept{};
};

class StagedFiles {
  public:
    StagedFiles() = default;
    /// Removes everything staged and not committed, and the folders made for it.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    /// Makes `folder` (with its missing parents, which count as made for the set)
    /// and claims it for this set alone (`FolderClaim`): while another set holds a
    /// claim on it, or on a folder above it, in another process, this waits until
    /// that claim ends, and tells `on_wait` once as it starts to wait; a stop signal
    /// ends the wait (EINTR). A claim ends with its holder, however that ends. A
    /// claim of this process on the same or a nested folder fails at once with
    /// EDEADLK; a `folder` that is a link leading nowhere fails with ENOENT. A lock
    /// file that cannot serve (something else at its name: `not_regular`; one that
    /// cannot be opened or locked: its errno) fails naming it. The lock file stays
    /// in the folder, unless the set made it and is undone. Where this
    /// process cannot create the lock file, the set goes on unclaimed: it cannot
    /// write there either. Call before staging; a set claims at most one folder.
    [[nodiscard]] std::optional<StageFailure> claim(const std::filesystem::path& folder,
                                                    const ClaimWaitHook& on_wait = {});

    /// Keeps the folders made so far, whatever becomes of the staged files.
    void keep_made_directories();

    /// Writes `bytes` to a new temporary file beside where `path` lands, making the
    /// directories it needs.
    [[nodiscard]] std::optional<StageFailure> stage(const std::filesystem::path& path,
                                                    std::string_view bytes);

    /// Waits first, keeping its claim, for claims held in the folders below the
    /// claimed one that it writes into, and claims again where the claim's lock
    /// file was taken away or replaced meanwhile (`FolderClaim::hold_for_writing`;
    /// waits are told to `on_wait` of `claim`, a failed claim as by `claim`).
    /// Then removes what killed runs left beside the targets
    /// (`remove_stale_temporaries`), and renames every staged file over its target,
    /// in staging order. On failure
    /// the targets are as they were before: a replaced file is restored from a hard
    /// link to it taken first. A target another run has written since this set's
    /// rename keeps that run's file. On a file system without hard links it cannot be; a
    /// backup that cannot be renamed back is kept under a `backup_name` of its
    /// target, which no sweep removes, and named in `kept`.
    [[nodiscard]] std::optional<StageFailure> commit();

    /// True once a stop signal removed the staged files and the process went on.
    bool interrupted() const { return cleanup_.interrupted(); }

  private:
    struct Staged {
        primitives::Temporary temporary;
        std::filesystem::path target;
        bool marked = false;           // the temporary's folder is marked by this set
        primitives::Temporary backup;  // holds nothing when there is none
        bool replaces = false;         // a file stood at the target when the commit began
        // The file the commit renames onto the target: an undo takes the target
        // only while it leads there.
        std::optional<FileIdentity> placed{};
    };

    StageFailure claim_failure(int error) const;
    std::optional<StageFailure> make_directories(const std::filesystem::path& directory);
    bool mark_folder_of(const std::filesystem::path& target);
    void undo_renames(std::size_t count, const SignalsHeld& held, StageFailure& failure);
    void discard();

    CleanupOnInterrupt cleanup_;
    std::vector<Staged> staged_;
    std::vector<std::unique_ptr<RemovedOnStop>> made_directories_;
    FolderClaim claim_;
    ClaimWaitHook on_wait_;
    // The folders marked, with their real paths: a folder below one of them needs
    // no mark of its own.
    std::vector<std::pair<FolderMark, std::filesystem::path>> marks_;
    std::map<std::filesystem::path, bool> folder_marked_;  // by a target's folder as named
};

}  // namespace engine_core::files
