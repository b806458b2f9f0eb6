#pragma once
// One writer at a time into a folder, and into the folders inside it and above it.
//
// A claim is an exclusive flock(2) on a lock file in the claimed folder,
// `kClaimFileName`, never a lock on the folder itself: a user who holds flock or an
// fcntl lock on the folder (`flock out make`, a build tool keeping its jobs apart)
// neither stops a claim nor is stopped by one. The lock file is made once (mode
// 0644 whatever the umask, so that other users' claims can open it for reading and
// lock it too) and stays for good: a claim never writes to it, never removes
// another's and never takes over a name. A claim that takes it refreshes its times
// where this user may (nothing else of it changes), so that the age-based
// clean-ups of /tmp and /var/tmp do not take a lock file in use. The one removal: a
// set of files that is undone leaves the output as it was, so it removes a lock
// file its own claim made, while it still holds the lock and only where the name
// still leads to that file (and a folder it made goes with it). The kernel drops
// the lock when its holder dies, however that ends. fcntl and OFD locks on the
// lock file never meet flock, so they do not keep a claim waiting. Anyone who may
// read a lock file may hold a flock on it, and a claim then waits for it.
//
// A lock on a file that no longer stands at the name keeps nobody out. A claim
// whose lock is granted checks that the name still leads to the file it locked,
// and starts again when it does not; and before the first file lands
// (`hold_for_writing`) it checks again: where the lock file was taken away or
// replaced meanwhile (by hand, or by a clean-up of old files), it lets go and
// claims again, on the file now at the name or on a new one, waiting for whoever
// holds it as any claim does. A lock file taken away while the files land is
// beyond such a check.
//
// Anything at the name that is no regular file (a symbolic link, a folder, a named
// pipe, a socket, a device), a lock file this process may not open, and a file
// system that cannot lock (ENOLCK) end the claim with an error: a claim that
// cannot keep others out never lets its caller go on in silence. Only a folder in
// which this process cannot create the missing lock file goes unclaimed: nothing
// can be written there by it anyway.
//
// Claims of nested folders exclude each other too, by real path, without a walk of
// the tree:
// - Above: once its own lock is granted, a claim looks at the lock file in each
//   folder above the claimed folder's real path, found afresh for each look and
//   opened from the root down without following links. Every regular lock file
//   above counts, except that in a sticky folder one that belongs neither to the
//   folder's owner nor to this process's effective user is a stranger's and counts
//   for nobody else (anyone may put a file into a sticky folder such as /tmp, and
//   nobody may remove another's). A counted one that is held makes this claim let
//   go of its own lock, wait until that one ends (a shared flock, which blocks in
//   the kernel) and start again. A look that cannot be finished (a folder on the
//   way renamed, removed or replaced by a link meanwhile) or that does not end at
//   the folder whose lock file this claim holds tells nothing: the claim lets go
//   and starts again.
// - Below: a claim that holds waits, keeping its lock, for claims held in the
//   folders it is about to write into below the claimed folder
//   (`hold_for_writing`, called before the first file lands). Every lock file
//   below counts: it lies in the claimant's own output, where a stranger's file is
//   the claimant's to remove. Bakes into those folders that start meanwhile see it
//   above them and wait behind it, so a bake into a folder is never starved by
//   bakes into its subfolders.
// A claim that holds waits only downwards, one that waits upwards (or claims
// again) holds nothing, so claims never wait for each other in a circle. A claim
// sees other claims only where this process may open the folders and lock files
// on the way. Nested claims through a bind mount exclude each other in one order
// only: the real path of the inner claim shows the outer one above it only where
// this process sees the outer folder on that path.
//
// Every wait blocks in the kernel: a stop signal (its handler runs without
// SA_RESTART) ends it, and the caller's `stopped` tells whether to give up.
//
// In one process a claim never waits for another claim of the same process (it
// would wait for ever on a single thread): a claim of a folder that this process
// already claims, or one inside it or above it, fails at once with EDEADLK. A child
// forked from a holder shares its claim (and this table) until it runs another
// program or ends.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "engine/core/interrupt_cleanup.hpp"

namespace engine_core::files {

/// The name of the lock file a claim keeps in its folder. Readers of a claimed
/// folder pass over it.
inline constexpr std::string_view kClaimFileName = ".engine-claim";

/// Where the claim that a claim waits for lies.
struct ClaimWait {
    enum class Where : std::uint8_t { Here, Above, Below };
    Where where = Where::Here;
    /// The folder the other claim holds: the claimed folder as given when `Here`,
    /// its real path otherwise.
    std::filesystem::path folder;
};

/// Told once, when a claim starts to wait for another (and once more when it
/// claims again before writing and waits again).
using ClaimWaitHook = std::function<void(const ClaimWait&)>;

class FolderClaim {
  public:
    FolderClaim() = default;
    /// Ends the claim: the lock goes, the lock file stays.
    ~FolderClaim();
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    /// Claims the existing folder `folder`, waiting while another claim holds it or
    /// a folder above it; `on_wait` is told of the first wait. 0 once held, or when
    /// this process cannot create the lock file in the folder (`holds()` false); else
    /// the errno: EEXIST when the name is taken by something that is no regular
    /// file, EACCES when the lock file cannot be opened, ENOLCK (or another) when it
    /// cannot be locked (all three about `lock_file()`); ENOENT when the folder is
    /// gone (made again, it may be claimed again); EINTR when a stop signal came
    /// during the wait and `stopped` says so; EDEADLK for a claim of this process
    /// (above); the errno of a look above that could not be finished, again and
    /// again (ESTALE where it kept ending elsewhere). A lock file this claim makes is removed by a
    /// stop signal's clean-up, and by `remove_made_lock_file`, until `keep_lock_file`.
    int claim(const std::filesystem::path& folder, const ClaimWaitHook& on_wait,
              const std::function<bool()>& stopped);

    bool holds() const { return fd_ >= 0; }
    /// The lock file of the folder last claimed.
    const std::filesystem::path& lock_file() const { return lock_file_; }

    /// Called before the first file lands: waits, keeping this claim, until no
    /// claim is held in any of `folders` that lies below the claimed folder, or in a
    /// folder between it and them; then, where the name of the lock file no longer
    /// leads to the file this claim holds, claims again (as `claim`, telling a new
    /// wait to `on_wait`) and waits below again. 0; EINTR when a stop signal came
    /// and `stopped` says so; or an error of the claim made again.
    int hold_for_writing(const std::vector<std::filesystem::path>& folders,
                         const ClaimWaitHook& on_wait, const std::function<bool()>& stopped);

    /// Removes the lock file this claim made, while the lock is still held, so that
    /// the folder is as it was (and a folder made for it can go too). Does nothing
    /// for a lock file this claim found, or where the name leads elsewhere by now.
    void remove_made_lock_file();
    /// The lock file this claim made stays for good, whatever becomes of the set.
    void keep_lock_file();

  private:
    int hold_alone(const ClaimWaitHook& on_wait, const std::function<bool()>& stopped);
    int hold(const ClaimWaitHook& on_wait, const std::function<bool()>& stopped);
    int wait_for_claims_below(const std::vector<std::filesystem::path>& folders,
                              const ClaimWaitHook& on_wait, const std::function<bool()>& stopped);
    void moved_to(const std::filesystem::path& real);
    bool take(int fd, const SignalsHeld& held);
    void tell(const ClaimWait& wait, const ClaimWaitHook& on_wait);
    int wait_for(int held_fd, const ClaimWait& wait, const ClaimWaitHook& on_wait,
                 const std::function<bool()>& stopped);
    void disarm_made(bool remove);
    void release_lock();
    void let_go();

    int fd_ = -1;
    std::filesystem::path lock_file_;
    std::filesystem::path
        real_;  // the claimed folder, as last found; this process's table holds it
    // The lock file this claim made, by device and inode, and its record, armed
    // while this claim holds that file.
    std::unique_ptr<RemovedOnStop> made_;
    std::optional<FileIdentity> made_file_;
    bool made_armed_ = false;
    bool told_ = false;  // the wait has been reported
};

}  // namespace engine_core::files
