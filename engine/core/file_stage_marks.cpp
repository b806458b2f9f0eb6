#include "engine/core/file_stage_marks.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/file_primitives.hpp"

namespace engine_core::files {

namespace fs = std::filesystem;
using namespace primitives;

namespace {

// The folders this process marks: one open description (and so one lock) each,
// with the number of marks that share it.
struct Marked {
    int fd = -1;
    int holders = 0;
};

std::mutex& marks_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<FolderKey, Marked>& marks() {
    static std::map<FolderKey, Marked> table;
    return table;
}

int open_folder(const fs::path& folder) {
    return open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY);
}

FolderKey key_of(const struct stat& info) {
    return FolderKey{info.st_dev, info.st_ino};
}

struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

// True when a living run other than `owner` marks `folder`. A folder that cannot
// be tested counts as marked: what cannot be told dead is left.
bool marked_by_another(const fs::path& folder, const SweepOwner& owner) {
    const int fd = open_folder(folder);
    if (fd < 0) return true;
    struct stat info {};
    bool marked = true;
    if (::fstat(fd, &info) == 0) {
        const FolderKey key = key_of(info);
        const std::lock_guard<std::mutex> lock(marks_mutex());
        const auto own = marks().find(key);
        const int mine = std::binary_search(owner.marks.begin(), owner.marks.end(), key) ? 1 : 0;
        if (own != marks().end() && own->second.holders > mine) {
            marked = true;  // another set of this process
        } else {
            // Asked through this process's own description, a lock test sees only
            // the locks of others.
            struct flock probe = whole_file(F_WRLCK);
            const int asked = own != marks().end() ? own->second.fd : fd;
            if (::fcntl(asked, F_OFD_GETLK, &probe) == 0) {
                marked = probe.l_type != F_UNLCK;
            } else {
                marked = errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP;
            }
        }
    }
    ::close(fd);
    return marked;
}

// True when a living run vouches for the temporaries in `folder`: it marks the
// folder or one above it.
bool vouched_for(const fs::path& folder, const SweepOwner& owner) {
    const fs::path real = real_path_of(folder);
    if (real.empty()) return true;
    for (fs::path at = real;; at = at.parent_path()) {
        if (marked_by_another(at, owner)) return true;
        if (at == at.parent_path()) return false;
    }
}

// Removes the temporary at `path` when no living owner vouches for it: its own
// lock taken here, its folders unmarked, the name checked to lead still to the
// file locked. `vouched` tells, once per folder, whether its folders are marked.
template <typename Vouched>
void remove_if_abandoned(const fs::path& path, Vouched&& vouched) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && !vouched() && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
        (void)::unlink(path.c_str());
    }
    ::close(fd);
}

}  // namespace

FolderMark::~FolderMark() {
    release();
}

FolderMark::FolderMark(FolderMark&& other) noexcept
    : key_(other.key_), held_(std::exchange(other.held_, false)) {}

FolderMark& FolderMark::operator=(FolderMark&& other) noexcept {
    if (this != &other) {
        release();
        key_ = other.key_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

int FolderMark::mark(const fs::path& folder) {
    release();
    const int fd = open_folder(folder);
    if (fd < 0) return errno;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return close_keeping(fd, errno);
    const FolderKey key = key_of(info);
    const std::lock_guard<std::mutex> lock(marks_mutex());
    auto [at, made] = marks().try_emplace(key);
    if (!made) {
        ::close(fd);
    } else {
        struct flock read_lock = whole_file(F_RDLCK);
        if (::fcntl(fd, F_OFD_SETLK, &read_lock) != 0) {
            const int error = errno;
            marks().erase(at);
            return close_keeping(fd, error);
        }
        at->second.fd = fd;
    }
    ++at->second.holders;
    key_ = key;
    held_ = true;
    return 0;
}

void FolderMark::release() {
    if (!held_) return;
    held_ = false;
    const std::lock_guard<std::mutex> lock(marks_mutex());
    const auto at = marks().find(key_);
    if (at == marks().end() || --at->second.holders > 0) return;
    ::close(at->second.fd);
    marks().erase(at);
}

void remove_stale_temporaries(const std::vector<fs::path>& targets, const SweepOwner& owner) {
    // Where the target's name starts in a temporary's name.
    const std::size_t carried_at = temporary_name("", 0).size();
    // The targets of each folder, by the part of their name a temporary carries.
    std::map<fs::path, std::multimap<std::string, std::string, std::less<>>> by_folder;
    for (const fs::path& target : targets) {
        const std::string name = target.filename().native();
        by_folder[target.parent_path()].emplace(temporary_name(name, 0).substr(carried_at), name);
    }
    for (const auto& [folder, names] : by_folder) {
        std::optional<bool> vouched;
        const auto folder_vouched = [&, &folder = folder] {
            if (!vouched) vouched = vouched_for(folder, owner);
            return *vouched;
        };
        // Every write lists its folder: the entries are sifted by their bytes, and
        // only the rare one that looks like a temporary costs more.
        DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
        if (listing == nullptr) continue;
        while (const dirent* found = ::readdir(listing)) {
            const std::string_view entry(found->d_name);
            if (entry.size() < carried_at ||
                entry.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
                continue;
            const auto [first, last] = names.equal_range(entry.substr(carried_at));
            for (auto n = first; n != last; ++n) {
                if (!is_temporary_of(entry, n->second)) continue;
                // Named as the owner named its own, beside the target as given.
                const fs::path candidate = folder / entry;
                if (!std::binary_search(owner.temporaries.begin(), owner.temporaries.end(),
                                        candidate))
                    remove_if_abandoned(candidate, folder_vouched);
                break;
            }
        }
        ::closedir(listing);
    }
}

}  // namespace engine_core::files
