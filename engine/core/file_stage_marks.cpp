#include "engine/core/file_stage_marks.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// True when a living run other than `owner` marks `folder`. A folder this process
// may pass through but not open (mode 0711, as homes often are) shows it no mark
// and counts as unmarked, so that it does not stop every sweep below it: a mark
// there vouches only to those who may read the folder. Any other folder that
// cannot be tested counts as marked: what cannot be told dead is left.
bool marked_by_another(const fs::path& folder, const SweepOwner& owner) {
    const int fd = open_folder(folder);
    if (fd < 0) return errno != EACCES && errno != EPERM;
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
            struct flock probe = whole_file_lock(F_WRLCK);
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
// lock taken here, and only then its folders tested for marks, the name checked
// to lead still to the file locked. An owner marks the folder before it makes a
// temporary there, or before it lets the temporary's own lock go; so once the
// lock is had here, a living owner's mark is there to be found, however long ago
// the folder was listed. True when the name leads nowhere any more.
bool remove_if_abandoned(const fs::path& path, const SweepOwner& owner) {
    const int fd = open_regular_file_at(AT_FDCWD, path.c_str());
    if (fd < 0) return errno == ENOENT;
    bool gone = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && !vouched_for(path.parent_path(), owner) &&
        same_file(fd, path.c_str())) {
        gone = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return gone;
}

// The entries of a folder that may be temporaries, by the part of their target's
// name they carry (from `carried_at` on).
using TemporariesByTarget = std::multimap<std::string, std::string, std::less<>>;

// Where the target's name starts in a temporary's name.
std::size_t carried_at() {
    static const std::size_t at = temporary_name("", 0).size();
    return at;
}

// What one reading of a folder found.
struct Listing {
    bool read = false;
    TemporariesByTarget temporaries;
    std::size_t entries = 0;  // read, of any kind
};

// Reads `folder` once: the entries are sifted by their bytes, and only the rare
// one that looks like a temporary is kept.
Listing list_folder(const fs::path& folder) {
    Listing listing;
    DIR* reading = ::opendir(folder.empty() ? "." : folder.c_str());
    if (reading == nullptr) return listing;
    listing.read = true;
    while (const dirent* found = ::readdir(reading)) {
        ++listing.entries;
        const std::string_view entry(found->d_name);
        if (entry.size() < carried_at() ||
            entry.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
            continue;
        listing.temporaries.emplace(std::string(entry.substr(carried_at())), std::string(entry));
    }
    ::closedir(reading);
    return listing;
}

// The names in `listed` that are temporaries of the target named `target_name`.
std::vector<std::string> temporaries_of(const TemporariesByTarget& listed,
                                        std::string_view target_name) {
    std::vector<std::string> found;
    const auto [first, last] =
        listed.equal_range(temporary_name(target_name, 0).substr(carried_at()));
    for (auto at = first; at != last; ++at) {
        if (is_temporary_of(at->second, target_name)) found.push_back(at->second);
    }
    return found;
}

// A folder as the kernel knows it, told without holding it open: its device and
// inode number, and the file handle the kernel gives for it (`name_to_handle_at`),
// which carries the inode's generation as well. The generation tells a folder
// apart from one removed before it whose inode number it took; a birth time would
// not, since it is kept to the kernel's clock tick and a folder removed and made
// again within one tick has the same. Where the file system gives no handle the
// handle stays empty.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string handle;

    auto operator<=>(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> identity_of(const fs::path& folder) {
    const char* name = folder.empty() ? "." : folder.c_str();
    struct stat info {};
    if (::stat(name, &info) != 0) return std::nullopt;
    FolderIdentity identity{info.st_dev, info.st_ino, {}};
    alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = new (storage) file_handle{};
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(AT_FDCWD, name, handle, &mount, AT_SYMLINK_FOLLOW) == 0) {
        identity.handle.assign(reinterpret_cast<const char*>(&handle->handle_type),
                               sizeof handle->handle_type);
        identity.handle.append(reinterpret_cast<const char*>(handle->f_handle),
                               handle->handle_bytes);
    }
    return identity;
}

// The folders this process wrote into lately, each with what its last listing
// found, the one used longest ago forgotten first. None is held open: a write that
// has returned keeps no descriptor of its folder, so the folder's file system can
// be unmounted while the process runs.
constexpr std::size_t kRememberedFolders = 16;

struct Remembered {
    TemporariesByTarget temporaries;
    std::size_t entries = 0;  // read by the last listing
    std::size_t writes = 0;   // sweeps since then
    std::uint64_t used = 0;   // when last swept, for forgetting
};

std::mutex& remembered_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<FolderIdentity, Remembered>& remembered() {
    static std::map<FolderIdentity, Remembered> table;
    return table;
}

// Keeps what `listing` found about the folder `identity`, forgetting the folder
// used longest ago where too many are remembered.
void remember(const FolderIdentity& identity, Listing&& listing, std::uint64_t now) {
    auto& table = remembered();
    if (table.find(identity) == table.end() && table.size() >= kRememberedFolders) {
        table.erase(std::min_element(table.begin(), table.end(), [](auto& a, auto& b) {
            return a.second.used < b.second.used;
        }));
    }
    table[identity] = Remembered{std::move(listing.temporaries), listing.entries, 1, now};
}

// The temporaries of `target` in its folder as this process last listed it,
// listing the folder anew at the first write there and once the writes since the
// last listing reach the number of entries it read.
std::vector<std::string> listed_temporaries_of(const fs::path& target) {
    static std::uint64_t clock = 0;
    const fs::path folder = target.parent_path();
    const std::string name = target.filename().native();
    const auto identity = identity_of(folder);
    if (!identity) return {};
    {
        const std::lock_guard<std::mutex> lock(remembered_mutex());
        const auto at = remembered().find(*identity);
        if (at != remembered().end() &&
            at->second.writes < std::max<std::size_t>(at->second.entries, 1)) {
            ++at->second.writes;
            at->second.used = ++clock;
            return temporaries_of(at->second.temporaries, name);
        }
    }
    Listing listing = list_folder(folder);
    if (!listing.read) return {};
    std::vector<std::string> found = temporaries_of(listing.temporaries, name);
    const std::lock_guard<std::mutex> lock(remembered_mutex());
    remember(*identity, std::move(listing), ++clock);
    return found;
}

// Drops `entry` from what is remembered of the folder of `target`: it is gone.
void forget(const fs::path& target, const std::string& entry) {
    const auto identity = identity_of(target.parent_path());
    if (!identity) return;
    const std::lock_guard<std::mutex> lock(remembered_mutex());
    const auto at = remembered().find(*identity);
    if (at == remembered().end()) return;
    auto& listed = at->second.temporaries;
    const auto [first, last] = listed.equal_range(std::string_view(entry).substr(carried_at()));
    for (auto it = first; it != last; ++it) {
        if (it->second == entry) {
            listed.erase(it);
            return;
        }
    }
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
        struct flock read_lock = whole_file_lock(F_RDLCK);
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
    // The names of the targets, by folder.
    std::map<fs::path, std::set<std::string>> by_folder;
    for (const fs::path& target : targets)
        by_folder[target.parent_path()].insert(target.filename().native());
    for (const auto& [folder, names] : by_folder) {
        const Listing listing = list_folder(folder);
        if (!listing.read) continue;
        for (const std::string& name : names) {
            for (const std::string& entry : temporaries_of(listing.temporaries, name)) {
                // Named as the owner named its own, beside the target as given.
                const fs::path candidate = folder / entry;
                if (!std::binary_search(owner.temporaries.begin(), owner.temporaries.end(),
                                        candidate))
                    (void)remove_if_abandoned(candidate, owner);
            }
        }
    }
}

void remove_stale_temporaries_before_write(const fs::path& target) {
    for (const std::string& entry : listed_temporaries_of(target)) {
        if (remove_if_abandoned(target.parent_path() / entry, {})) forget(target, entry);
    }
}

}  // namespace engine_core::files
