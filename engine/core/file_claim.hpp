#pragma once
// One writer at a time into a folder, and into the folders inside it and above it.
//
// A claim is an exclusive lock (F_OFD_SETLK) on a lock file of its own in the
// claimed folder, `kClaimFileName`, never a lock on the folder itself: a user who
// holds flock or an fcntl lock on the folder (`flock out make`, a build tool keeping
// its jobs apart) neither stops a claim nor is stopped by one. The kernel drops the
// lock when its holder dies, however that ends; the holder removes the file's name
// before it lets go, so a claim that ends leaves nothing behind. A stop signal
// removes it too; a killed holder leaves the file, which the next claim of that
// folder takes over and removes in its turn.
//
// Claims of nested folders exclude each other as well. A claim, once its own lock
// is held, looks for a held lock file in every folder above its folder's real path
// and in every folder below it (a walk that does not follow links). Since each
// claim takes its own lock before it looks, two claims that start at once cannot
// both miss each other. A claim that finds one above it waits, keeping its own
// lock, until that one ends; a claim that finds one below it first lets go of its
// own lock, waits until that one ends, and starts again. Waits go only upwards
// while a lock is kept, so claims never wait for each other in a circle. A claim
// sees other claims only where this process may read: a lock file it cannot open,
// or a folder below that it cannot list, hides the claims there.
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
#include <string_view>

#include "engine/core/interrupt_cleanup.hpp"

namespace engine_core::files {

/// The name of the lock file a claim keeps in its folder while it lasts. Readers
/// of a claimed folder pass over it.
inline constexpr std::string_view kClaimFileName = ".engine-claim";

/// Where the claim that a claim waits for lies.
struct ClaimWait {
    enum class Where : std::uint8_t { Here, Above, Below };
    Where where = Where::Here;
    /// The folder the other claim holds: the claimed folder as given when `Here`,
    /// its real path otherwise.
    std::filesystem::path folder;
};

/// Told once, when a claim starts to wait for another.
using ClaimWaitHook = std::function<void(const ClaimWait&)>;

class FolderClaim {
  public:
    FolderClaim() = default;
    /// Ends the claim: the lock file's name goes, then the lock.
    ~FolderClaim();
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    /// Claims the existing folder `folder`, waiting while another claim holds it
    /// or a folder inside or above it; `on_wait` is told of the first wait. 0 once
    /// held, or once it cannot be (a folder this process may not write, a lock file
    /// name taken by something that is no regular file, a file system without
    /// locks: the caller goes on unclaimed, `holds()` false); else the errno:
    /// ENOENT when the folder is gone (made again, it may be claimed again), EINTR
    /// when a stop signal's clean-up has run (`stopped` true) during the wait,
    /// EDEADLK for a claim of this process (above).
    int claim(const std::filesystem::path& folder, const ClaimWaitHook& on_wait,
              const std::function<bool()>& stopped);

    bool holds() const { return fd_ >= 0; }

    /// Removes the lock file's name and keeps the lock: the folder can then be
    /// removed while nothing else claims it yet.
    void remove_name();

  private:
    int hold_own(const std::filesystem::path& folder, const ClaimWaitHook& on_wait,
                 const std::function<bool()>& stopped);
    int wait_for(int held_fd, const ClaimWait& wait, const ClaimWaitHook& on_wait,
                 const std::function<bool()>& stopped);
    void release_lock();  // the name and the lock; this process's table keeps it
    void let_go();

    int fd_ = -1;
    std::unique_ptr<RemovedOnStop> name_;  // the lock file, removed on a stop signal
    std::filesystem::path registered_;     // this process's table of claims holds it
    bool told_ = false;                    // the wait has been reported
};

}  // namespace engine_core::files
