#pragma once
// How a run vouches for temporaries that hold no descriptor, and how a sweep tells
// them from those a killed run left behind.
//
// A temporary that is open holds an exclusive flock on itself. A set of staged
// files closes each temporary once written (a bake of thousands of sources would
// otherwise hold a descriptor for each) and marks the folder they lie in, or a
// folder above it, instead: a read lock on the folder's open file description
// (F_OFD_SETLK). Any number of runs may mark one folder; the mark blocks nobody,
// since no one can open a folder for writing and so take the write lock it would
// stand against; and the kernel drops it when the run dies, whatever its PID
// namespace. A process holds one such lock per folder, shared by all its marks.
//
// A sweep removes a temporary of its targets only when nobody holds the
// temporary's own lock and no living run, other than the sweeping set itself,
// marks its folder or any folder above it. It tests the marks of each temporary
// afresh, after taking that temporary's own lock: so a temporary that from its
// making has had at every moment its own lock or a living run's mark (a set of
// staged files marks before it makes a temporary, and closes it only after) is
// never removed, whenever the sweep listed the folder. "Above" follows the
// folder's real path as this process sees it: a mark on the folder itself is
// found however another run reached it, a mark on a folder above it only where
// this process's view of the file system holds that folder too (not across bind
// mounts of a subfolder), and only where this process may open that folder: a
// folder it may pass through but not read (mode 0711) shows it no mark, and
// counts as unmarked.

#include <filesystem>
#include <vector>

#include "engine/core/interrupt_cleanup.hpp"

namespace engine_core::files {

/// A folder by what it is, not by the name it was reached by.
using FolderKey = FileIdentity;

/// One mark on one folder, held until this object goes.
class FolderMark {
  public:
    FolderMark() = default;
    ~FolderMark();
    FolderMark(FolderMark&& other) noexcept;
    FolderMark& operator=(FolderMark&& other) noexcept;

    /// Marks `folder`. 0, or the errno that kept it from being marked (a folder this
    /// process may not read, a file system without locks): the caller then keeps its
    /// temporaries open instead.
    int mark(const std::filesystem::path& folder);

    bool holds() const { return held_; }
    const FolderKey& key() const { return key_; }

  private:
    void release();

    FolderKey key_{};
    bool held_ = false;
};

/// What a sweeping set of staged files owns itself: its temporaries, which it
/// leaves, and its marks, which vouch for nothing else.
struct SweepOwner {
    std::vector<std::filesystem::path> temporaries;  // sorted
    std::vector<FolderKey> marks;                    // sorted
};

/// Removes the temporaries of `targets` that a run no longer living left beside
/// them: names made by `primitives::temporary_name` for one of the targets, on
/// regular files whose own lock nobody holds, in folders no living run marks (by
/// the rules above). Lists each folder of the targets once. Best effort: what
/// cannot be read, tested or removed stays.
void remove_stale_temporaries(const std::vector<std::filesystem::path>& targets,
                              const SweepOwner& owner = {});

/// The same for the one target of a single write, by the same rules, without
/// listing its whole folder for every write: the process lists a folder at its
/// first such write there, and again once its writes there since the last listing
/// reach the number of entries that listing read, and when it has written into 16
/// other folders since its last write there. So while a process writes into at
/// most 16 folders by turns, all the listings of a folder read at most as many
/// entries as there were writes into it, plus one listing's worth: linear in
/// their number.
/// A write tests the temporaries of its target that the folder's last listing in
/// this process found, whatever their target and whether their run was alive
/// then: each stays remembered until it is gone. A temporary made after that
/// listing, by a run killed since, is taken by the first write of its target after
/// the next listing. A new process lists anew: a run killed and run again sweeps
/// at its first write into the folder.
/// A folder is remembered without holding it open: once a write has returned, the
/// process keeps no descriptor of its folder. It is told by its device, its inode
/// number and the kernel's file handle of it, which also carries the inode's
/// generation, so that a folder removed and made anew, even under the inode number
/// of the old one, is listed at its first write. On a file system that gives no
/// file handle, device and inode number alone tell it: there a folder made anew
/// under the inode number of one remembered counts as that one, and the
/// temporaries that killed runs left in it wait for its next listing.
void remove_stale_temporaries_before_write(const std::filesystem::path& target);

}  // namespace engine_core::files
