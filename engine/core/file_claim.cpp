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
using primitives::open_retrying;
using primitives::real_path_of;
using primitives::same_file;

namespace {

// A folder opened to look into it, not to read it: only the right to pass through
// is needed, and a link in its place is not followed.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;
// A lock file opened to lock it: never written, and a named pipe in its place
// does not block the open.
constexpr int kLockFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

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
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            if (errno != ENOENT) return {-1, errno};
            const int fd = open_retrying(path.c_str(), kLockFileFlags | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                // Readable by all whatever the umask, so other users' claims can lock it.
                (void)::fchmod(fd, 0644);
                return {fd, 0, true};
            }
            if (errno == EEXIST) continue;                                 // made meanwhile
            if (errno == ENOENT || errno == ENOTDIR) return {-1, ENOENT};  // the folder went
            if (errno == EACCES || errno == EPERM || errno == EROFS) return {};
            return {-1, errno};
        }
        // A device is never opened: opening one may do something.
        if (!S_ISREG(named.st_mode)) return {-1, EEXIST};
        const int fd = open_retrying(path.c_str(), kLockFileFlags);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // removed meanwhile with the folder it was in
            return {-1, errno == ELOOP || errno == ENXIO ? EEXIST : errno};
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return {-1, EEXIST};
        }
        return {fd, 0, false};
    }
}

// A descriptor of the lock file in the folder open as `folder_fd` while a claim
// holds it, else -1. With `owners`, a file counts only where it belongs to one of
// them.
int held_lock_file_at(int folder_fd, const std::optional<std::pair<uid_t, uid_t>>& owners) {
    const std::string name(kClaimFileName);
    struct stat named {};
    if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode))
        return -1;
    if (owners && named.st_uid != owners->first && named.st_uid != owners->second) return -1;
    const int fd = open_at_retrying(folder_fd, name.c_str(), kLockFileFlags);
    if (fd < 0) return -1;
    struct stat opened {};
    const bool same =
        ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    if (same && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return fd;
    ::close(fd);  // a shared lock taken by the probe goes with it
    return -1;
}

struct HeldElsewhere {
    int fd = -1;
    fs::path folder;
};

// A claim held in a folder above `real` (a real path), the outermost first. A
// lock file counts where it belongs to its folder's owner or to this process's
// effective user.
std::optional<HeldElsewhere> held_above(const fs::path& real) {
    int folder_fd = open_retrying("/", kFolderFlags);
    fs::path folder = "/";
    const fs::path below_root = real.relative_path();
    for (auto part = below_root.begin(); folder_fd >= 0 && part != below_root.end(); ++part) {
        struct stat info {};
        if (::fstat(folder_fd, &info) == 0) {
            const int held = held_lock_file_at(folder_fd, std::pair(info.st_uid, ::geteuid()));
            if (held >= 0) {
                ::close(folder_fd);
                return HeldElsewhere{held, folder};
            }
        }
        if (std::next(part) == below_root.end()) break;  // the claimed folder itself
        const int next = open_at_retrying(folder_fd, part->c_str(), kFolderFlags);
        ::close(folder_fd);
        folder_fd = next;
        folder /= *part;
    }
    if (folder_fd >= 0) ::close(folder_fd);
    return std::nullopt;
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
    for (;;) {
        const int error = hold(on_wait, stopped);
        if (error != 0 || !holds()) {
            let_go();
            return error;
        }
        const auto above = held_above(real_);
        if (!above) return 0;
        // Let go first, so that the claim above can end; then start again. A lock
        // file made for this claim goes meanwhile, so that a stop signal during the
        // wait leaves nothing of it.
        remove_made_lock_file();
        release_lock();
        const ClaimWait wait{ClaimWait::Where::Above, above->folder};
        if (const int waited = wait_for(above->fd, wait, on_wait, stopped)) {
            let_go();
            return waited;
        }
    }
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
            if (opened.made && ::fstat(fd, &info) == 0) made_file_ = {info.st_dev, info.st_ino};
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                if (take(fd, held)) return 0;
                continue;
            }
            if (errno != EWOULDBLOCK) {
                const int error = errno;
                // Nobody can lock it here either: a lock file made for nothing goes.
                if (opened.made) (void)::unlink(lock_file_.c_str());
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
    struct stat info {};
    if (made_file_ && ::fstat(fd, &info) == 0 &&
        *made_file_ == std::pair(info.st_dev, info.st_ino)) {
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
    // After a stop signal's clean-up the name is gone already.
    if (remove && !held.stopped()) (void)::unlink(lock_file_.c_str());
    made_->disarm(held);
    made_armed_ = false;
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
