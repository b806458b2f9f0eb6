#include "engine/core/file_claim.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/core/file_primitives.hpp"

namespace engine_core::files {

namespace fs = std::filesystem;
using primitives::lies_within;
using primitives::open_at_retrying;
using primitives::open_regular_file_at;
using primitives::open_retrying;
using primitives::real_path_of;
using primitives::same_file;
using primitives::same_file_at;

namespace {

// A folder opened to look into it, not to read it: only the right to pass through
// is needed, and a link in its place is not followed.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;
// A lock file made to lock it: never written.
constexpr int kLockFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
// Looks above that tell nothing, one after another, before a claim gives up.
constexpr int kMostFailedLooks = 16;

// The folders this process claims or is claiming, by real path.
std::mutex& table_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<fs::path>& claimed_here() {
    static std::vector<fs::path> table;
    return table;
}

// Records `real` as claimed by this process; false when this process already
// claims it, or a folder inside or above it.
bool register_claim(const fs::path& real) {
    const std::lock_guard<std::mutex> lock(table_mutex());
    for (const fs::path& held : claimed_here()) {
        if (lies_within(real, held) || lies_within(held, real)) return false;
    }
    claimed_here().push_back(real);
    return true;
}

// Records that the claim of `from` is found at `to` now.
void move_claim(const fs::path& from, const fs::path& to) {
    const std::lock_guard<std::mutex> lock(table_mutex());
    auto& table = claimed_here();
    const auto at = std::find(table.begin(), table.end(), from);
    if (at != table.end()) *at = to;
}

void unregister_claim(const fs::path& real) {
    const std::lock_guard<std::mutex> lock(table_mutex());
    auto& table = claimed_here();
    const auto at = std::find(table.begin(), table.end(), real);
    if (at != table.end()) table.erase(at);
}

// Takes the flock `operation` on `fd`, blocking in the kernel. 0, the errno of a
// failed flock, or EINTR once a stop signal came and `stopped` says so. A stop
// signal that lands between the test and the next flock ends the wait only when
// the lock is granted.
int lock_blocking(int fd, int operation, const std::function<bool()>& stopped) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return errno;
        if (stopped && stopped()) return EINTR;
    }
    return 0;
}

struct OpenedLockFile {
    int fd = -1;
    int error = 0;  // with no descriptor: 0 when the folder takes no new file
    bool made = false;
};

// Opens the lock file at `path`, making it where it is missing.
OpenedLockFile open_lock_file(const fs::path& path) {
    for (;;) {
        const int fd = open_regular_file_at(AT_FDCWD, path.c_str());
        if (fd >= 0) return {fd, 0, false};
        if (errno == EAGAIN) continue;  // replaced while it was opened
        if (errno != ENOENT) return {-1, errno};
        const int made = open_retrying(path.c_str(), kLockFileFlags | O_CREAT | O_EXCL, 0644);
        if (made >= 0) {
            // Readable by all whatever the umask, so other users' claims can lock it.
            (void)::fchmod(made, 0644);
            return {made, 0, true};
        }
        if (errno == EEXIST) continue;                                 // made meanwhile
        if (errno == ENOENT || errno == ENOTDIR) return {-1, ENOENT};  // the folder went
        if (errno == EACCES || errno == EPERM || errno == EROFS) return {};
        return {-1, errno};
    }
}

// A descriptor of the lock file in the folder open as `folder_fd` while a claim
// holds it, else -1. With `owners`, a file counts only where it belongs to one of
// them.
int held_lock_file_at(int folder_fd, const std::optional<std::pair<uid_t, uid_t>>& owners) {
    struct stat info {};
    const int fd = open_regular_file_at(folder_fd, std::string(kClaimFileName).c_str(), &info);
    if (fd < 0) return -1;
    const bool counts = !owners || info.st_uid == owners->first || info.st_uid == owners->second;
    if (counts && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return fd;
    ::close(fd);  // a shared lock taken by the probe goes with it
    return -1;
}

struct HeldElsewhere {
    int fd = -1;
    fs::path folder;
};

// What one look above a claimed folder found.
struct LookAbove {
    int error = 0;  // a step that failed: the look tells nothing
    fs::path real;  // the claimed folder's real path, as the look found it
    std::optional<HeldElsewhere> held;
};

// Looks for a claim held in a folder above `folder`, the outermost first, from a
// fresh real path, opening each folder from the root down without following
// links. Every lock file counts, except that in a sticky folder (where anyone may
// put a file, and none can remove another's) one that belongs neither to the
// folder's owner nor to this process's effective user is a stranger's and counts
// for nobody else. The look must end at the folder whose lock file is open as
// `own_fd`; where it does not (a folder on the way renamed or replaced by a link
// meanwhile, or the lock file taken away), or where a step fails, `error` is set.
LookAbove look_above(const fs::path& folder, int own_fd) {
    LookAbove look;
    look.real = real_path_of(folder);
    if (look.real.empty()) {
        look.error = errno != 0 ? errno : ENOENT;
        return look;
    }
    int folder_fd = open_retrying("/", kFolderFlags);
    int error = folder_fd < 0 ? errno : 0;
    fs::path at = "/";
    for (const fs::path& part : look.real.relative_path()) {
        if (error != 0) break;
        struct stat info {};
        if (::fstat(folder_fd, &info) != 0) {
            error = errno;
            break;
        }
        std::optional<std::pair<uid_t, uid_t>> owners;
        if ((info.st_mode & S_ISVTX) != 0) owners = std::pair(info.st_uid, ::geteuid());
        const int held = held_lock_file_at(folder_fd, owners);
        if (held >= 0) {
            ::close(folder_fd);
            look.held = HeldElsewhere{held, at};
            return look;
        }
        const int next = open_at_retrying(folder_fd, part.c_str(), kFolderFlags);
        if (next < 0) error = errno;
        ::close(folder_fd);
        folder_fd = next;
        at /= part;
    }
    const std::string name(kClaimFileName);
    if (error == 0 && !same_file_at(own_fd, folder_fd, name.c_str())) error = ESTALE;
    if (folder_fd >= 0) ::close(folder_fd);
    look.error = error;
    return look;
}

// The folder `relative` below the folder open as `root_fd`, opened one step at a
// time without following links; -1 where it cannot be.
int open_folder_below(int root_fd, const fs::path& relative) {
    int fd = ::dup(root_fd);
    for (const fs::path& part : relative) {
        if (fd < 0) break;
        const int next = open_at_retrying(fd, part.c_str(), kFolderFlags);
        ::close(fd);
        fd = next;
    }
    return fd;
}

}  // namespace

FolderClaim::~FolderClaim() {
    let_go();
}

int FolderClaim::claim(const fs::path& folder, const ClaimWaitHook& on_wait,
                       const std::function<bool()>& stopped) {
    let_go();
    lock_file_ = folder / kClaimFileName;
    const fs::path real = real_path_of(folder);
    if (real.empty()) return errno == ENOENT ? ENOENT : 0;
    if (!register_claim(real)) return EDEADLK;
    real_ = real;
    made_ = std::make_unique<RemovedOnStop>(lock_file_, false);
    const int error = hold_alone(on_wait, stopped);
    if (error != 0 || !holds()) let_go();
    return error;
}

int FolderClaim::hold_alone(const ClaimWaitHook& on_wait, const std::function<bool()>& stopped) {
    for (int failed_looks = 0;;) {
        const int error = hold(on_wait, stopped);
        if (error != 0 || !holds()) return error;
        const LookAbove look = look_above(lock_file_.parent_path(), fd_);
        if (look.error == 0 && !look.held) {
            moved_to(look.real);
            return 0;
        }
        // Let go first, so that the claim above can end; then start again. A lock
        // file made for this claim goes meanwhile, so that a stop signal during the
        // wait leaves nothing of it.
        remove_made_lock_file();
        release_lock();
        if (look.error != 0) {
            // The look told nothing: it is made again from a fresh real path, and
            // never ends in "nothing above" for want of one.
            if (++failed_looks == kMostFailedLooks) return look.error;
            continue;
        }
        const ClaimWait wait{ClaimWait::Where::Above, look.held->folder};
        if (const int waited = wait_for(look.held->fd, wait, on_wait, stopped)) return waited;
    }
}

int FolderClaim::hold_for_writing(const std::vector<fs::path>& folders,
                                  const ClaimWaitHook& on_wait,
                                  const std::function<bool()>& stopped) {
    while (holds()) {
        if (const int error = wait_for_claims_below(folders, on_wait, stopped)) return error;
        if (same_file(fd_, lock_file_.c_str())) return 0;
        // The lock file was taken away or replaced: the lock keeps nobody out, and
        // another claim may have got in by the name meanwhile. This one claims
        // again, and waits for that one as any claim does, saying so.
        remove_made_lock_file();
        release_lock();
        told_ = false;
        if (const int error = hold_alone(on_wait, stopped)) return error;
    }
    return 0;
}

int FolderClaim::hold(const ClaimWaitHook& on_wait, const std::function<bool()>& stopped) {
    for (;;) {
        int fd = -1;
        {
            const SignalsHeld held;
            if (held.stopped()) return EINTR;
            const OpenedLockFile opened = open_lock_file(lock_file_);
            if (opened.fd < 0) return opened.error;
            fd = opened.fd;
            struct stat info {};
            if (opened.made && ::fstat(fd, &info) == 0)
                made_file_ = FileIdentity{info.st_dev, info.st_ino};
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                if (take(fd, held)) return 0;
                continue;
            }
            if (errno != EWOULDBLOCK) {
                const int error = errno;
                // Nobody can lock it here either: a lock file made for nothing goes,
                // where the name still leads to it.
                if (opened.made && made_file_)
                    (void)remove_if_still(lock_file_.c_str(), false, *made_file_);
                ::close(fd);
                return error;
            }
        }
        tell(ClaimWait{ClaimWait::Where::Here, lock_file_.parent_path()}, on_wait);
        if (const int error = lock_blocking(fd, LOCK_EX, stopped)) {
            ::close(fd);
            return error;
        }
        const SignalsHeld held;
        if (held.stopped()) {
            ::close(fd);
            return EINTR;
        }
        if (take(fd, held)) return 0;
    }
}

bool FolderClaim::take(int fd, const SignalsHeld& held) {
    // An undone set removes the lock file its claim made while it holds it;
    // a lock granted on a file removed meanwhile keeps nobody out.
    if (!same_file(fd, lock_file_.c_str())) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // A lock file in use never looks old to the age-based clean-ups of /tmp. Only
    // its times change, and only where this user may change them.
    (void)::futimens(fd, nullptr);
    struct stat info {};
    if (made_file_ && ::fstat(fd, &info) == 0 &&
        *made_file_ == FileIdentity{info.st_dev, info.st_ino}) {
        made_->arm(held);
        made_armed_ = true;
    }
    return true;
}

void FolderClaim::tell(const ClaimWait& wait, const ClaimWaitHook& on_wait) {
    if (!told_ && on_wait) on_wait(wait);
    told_ = true;
}

int FolderClaim::wait_for(int held_fd, const ClaimWait& wait, const ClaimWaitHook& on_wait,
                          const std::function<bool()>& stopped) {
    tell(wait, on_wait);
    // A shared lock is granted once the other claim's exclusive lock is gone.
    const int error = lock_blocking(held_fd, LOCK_SH, stopped);
    ::close(held_fd);
    return error;
}

int FolderClaim::wait_for_claims_below(const std::vector<fs::path>& folders,
                                       const ClaimWaitHook& on_wait,
                                       const std::function<bool()>& stopped) {
    if (!holds()) return 0;
    // Each folder below the claimed one on the way to a written one, outer first:
    // a claim of a folder on the way writes into the written one too.
    std::set<fs::path> below;
    for (const fs::path& folder : std::set<fs::path>(folders.begin(), folders.end())) {
        const fs::path real = real_path_of(folder);
        if (real.empty() || real == real_ || !lies_within(real, real_)) continue;
        fs::path relative;
        for (const fs::path& part : real.lexically_relative(real_)) below.insert(relative /= part);
    }
    if (below.empty()) return 0;
    const int root_fd = open_retrying(real_.c_str(), kFolderFlags);
    if (root_fd < 0) return 0;
    int error = 0;
    for (auto at = below.begin(); at != below.end() && error == 0;) {
        const int folder_fd = open_folder_below(root_fd, *at);
        const int held = folder_fd >= 0 ? held_lock_file_at(folder_fd, std::nullopt) : -1;
        if (folder_fd >= 0) ::close(folder_fd);
        if (held < 0) {
            ++at;
            continue;
        }
        // Held: wait keeping this claim, then look at the same folder again.
        error = wait_for(held, ClaimWait{ClaimWait::Where::Below, real_ / *at}, on_wait, stopped);
    }
    ::close(root_fd);
    return error;
}

void FolderClaim::remove_made_lock_file() {
    disarm_made(true);
    made_file_.reset();
}

void FolderClaim::keep_lock_file() {
    disarm_made(false);
    made_file_.reset();
}

void FolderClaim::disarm_made(bool remove) {
    if (!made_armed_) return;
    const SignalsHeld held;
    // Armed as it was taken, the record removes the name only while it still leads
    // to this claim's file; after a stop signal's clean-up the name is gone already.
    if (remove) {
        made_->remove(held);
    } else {
        made_->disarm(held);
    }
    made_armed_ = false;
}

void FolderClaim::moved_to(const fs::path& real) {
    if (real == real_) return;
    move_claim(real_, real);
    real_ = real;
}

void FolderClaim::release_lock() {
    // Others may take the file once this lock is gone: a stop signal leaves it.
    disarm_made(false);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void FolderClaim::let_go() {
    release_lock();
    if (!real_.empty()) unregister_claim(real_);
    real_.clear();
    made_.reset();
    made_file_.reset();
}

}  // namespace engine_core::files
