#include "engine/core/file_claim.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/file_primitives.hpp"

namespace engine_core::files {

namespace fs = std::filesystem;
using primitives::lies_within;
using primitives::open_retrying;
using primitives::real_path_of;
using primitives::whole_file_lock;

namespace {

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

bool names_this_file(int fd, const fs::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A descriptor of the lock file at `path` while another claim holds it, else -1.
int held_lock_file(const fs::path& path) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct flock probe = whole_file_lock(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return fd;
    ::close(fd);
    return -1;
}

struct HeldElsewhere {
    int fd = -1;
    fs::path folder;
};

// A claim held in a folder above `real` (a real path), the nearest first.
std::optional<HeldElsewhere> held_above(const fs::path& real) {
    for (fs::path at = real; at.has_relative_path();) {
        at = at.parent_path();
        const int fd = held_lock_file(at / kClaimFileName);
        if (fd >= 0) return HeldElsewhere{fd, at};
    }
    return std::nullopt;
}

// A claim held in a folder below `real`: every folder below it that this process
// can list, without following links (the claims compared are by real path).
std::optional<HeldElsewhere> held_below(const fs::path& real) {
    std::vector<fs::path> folders{real};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        DIR* listing = ::opendir(folder.c_str());
        if (listing == nullptr) continue;
        while (const dirent* found = ::readdir(listing)) {
            const std::string_view name(found->d_name);
            if (name == "." || name == "..") continue;
            const fs::path entry = folder / name;
            if (name == kClaimFileName) {
                if (folder == real) continue;  // this claim's own
                const int fd = held_lock_file(entry);
                if (fd >= 0) {
                    ::closedir(listing);
                    return HeldElsewhere{fd, folder};
                }
                continue;
            }
            bool directory = found->d_type == DT_DIR;
            if (found->d_type == DT_UNKNOWN) {
                struct stat info {};
                directory = ::lstat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (directory) folders.push_back(entry);
        }
        ::closedir(listing);
    }
    return std::nullopt;
}

}  // namespace

FolderClaim::~FolderClaim() {
    let_go();
}

int FolderClaim::claim(const fs::path& folder, const ClaimWaitHook& on_wait,
                       const std::function<bool()>& stopped) {
    let_go();
    const fs::path real = real_path_of(folder);
    if (real.empty()) return errno == ENOENT ? ENOENT : 0;
    if (!register_claim(real)) return EDEADLK;
    registered_ = real;
    const auto give_up = [&](int error) {
        let_go();
        return error;
    };
    for (;;) {
        if (const int error = hold_own(folder, on_wait, stopped)) return give_up(error);
        if (!holds()) return give_up(0);
        // Held above: wait for it, keeping this claim, and look again.
        if (const auto above = held_above(real)) {
            const ClaimWait wait{ClaimWait::Where::Above, above->folder};
            if (const int error = wait_for(above->fd, wait, on_wait, stopped))
                return give_up(error);
            continue;
        }
        // Held below: let go of this claim first, so that one can go on.
        if (const auto below = held_below(real)) {
            release_lock();
            const ClaimWait wait{ClaimWait::Where::Below, below->folder};
            if (const int error = wait_for(below->fd, wait, on_wait, stopped))
                return give_up(error);
            continue;
        }
        return 0;
    }
}

int FolderClaim::hold_own(const fs::path& folder, const ClaimWaitHook& on_wait,
                          const std::function<bool()>& stopped) {
    if (holds()) return 0;
    const fs::path path = folder / kClaimFileName;
    for (;;) {
        auto record = std::make_unique<RemovedOnStop>(path, false);
        int fd = -1;
        bool foreign = false;  // a lock file this process may read but not write
        {
            const SignalsHeld held;
            if (held.stopped()) return EINTR;
            fd = open_retrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                               0666);
            if (fd < 0) {
                const int error = errno;
                if (error == ENOENT || error == ENOTDIR) return error;
                if (error != EACCES && error != EPERM) return 0;  // unclaimed
                fd = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
                if (fd < 0) return 0;  // a folder this process may not write: unclaimed
                foreign = true;
            }
            struct stat info {};
            if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
                ::close(fd);
                return 0;  // the name is taken by something else: unclaimed
            }
            struct flock lock = whole_file_lock(foreign ? F_RDLCK : F_WRLCK);
            if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
                if (!names_this_file(fd, path)) {
                    ::close(fd);  // its holder removed it meanwhile: a new one is made
                    continue;
                }
                if (!foreign) {
                    record->arm(held);
                    fd_ = fd;
                    name_ = std::move(record);
                    return 0;
                }
                // Another user's, left by a claim that was killed: while this read
                // lock stands no claim can hold it, so its name can go, and a lock
                // file of this process's own takes its place.
                const int removed = ::unlink(path.c_str());
                ::close(fd);
                if (removed != 0) return 0;  // unclaimed
                continue;
            }
            if (errno != EAGAIN && errno != EACCES) {
                ::close(fd);
                return 0;  // a file system without locks: unclaimed
            }
        }
        // Held by another claim of this folder: wait for its end, then take it anew,
        // since its holder removes the name before it lets go.
        if (const int error =
                wait_for(fd, ClaimWait{ClaimWait::Where::Here, folder}, on_wait, stopped))
            return error;
    }
}

int FolderClaim::wait_for(int held_fd, const ClaimWait& wait, const ClaimWaitHook& on_wait,
                          const std::function<bool()>& stopped) {
    if (!told_ && on_wait) on_wait(wait);
    told_ = true;
    // A read lock is granted once the holder's lock is gone; it is dropped again
    // with the descriptor. A stop signal ends the wait (its handler runs without
    // SA_RESTART).
    // A stop signal that lands between this test and the wait ends the wait only
    // when the other claim ends.
    if (stopped && stopped()) {
        ::close(held_fd);
        return EINTR;
    }
    struct flock lock = whole_file_lock(F_RDLCK);
    while (::fcntl(held_fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
        if (stopped && stopped()) {
            ::close(held_fd);
            return EINTR;
        }
    }
    ::close(held_fd);
    return 0;
}

void FolderClaim::remove_name() {
    if (!name_) return;
    const SignalsHeld held;
    // After a stop signal's clean-up the name is gone already, and may lead to the
    // lock file of a claim made since.
    if (!held.stopped()) (void)::unlink(name_->path().c_str());
    name_->disarm(held);
    name_.reset();
}

void FolderClaim::release_lock() {
    remove_name();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void FolderClaim::let_go() {
    release_lock();
    if (!registered_.empty()) unregister_claim(registered_);
    registered_.clear();
}

}  // namespace engine_core::files
