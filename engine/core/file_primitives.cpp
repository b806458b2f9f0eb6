#include "engine/core/file_primitives.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"

namespace engine_core::files::primitives {

namespace fs = std::filesystem;

namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinkHops = 40;

// Waits until a descriptor that was opened non-blocking takes bytes again.
bool wait_writable(int fd) {
    pollfd ready{fd, POLLOUT, 0};
    int n;
    do {
        n = ::poll(&ready, 1, -1);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// The kernel knows a descriptor, and a process, only by its plain decimal number.
std::optional<int> descriptor_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

fs::path real_path_of(const fs::path& folder) {
    char real[PATH_MAX];
    if (::realpath(folder.empty() ? "." : folder.c_str(), real) == nullptr) return {};
    return fs::path(real);
}

bool lies_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) break;  // the trailing "/" of a root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

bool same_file(int fd, const char* name) {
    return same_file_at(fd, AT_FDCWD, name);
}

bool same_file_at(int fd, int folder_fd, const char* name) {
    struct stat by_fd {};
    struct stat by_name {};
    return ::fstat(fd, &by_fd) == 0 &&
           ::fstatat(folder_fd, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

int open_regular_file_at(int folder_fd, const char* name, struct stat* info) {
    struct stat named {};
    if (::fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    // Opening a device may do something.
    if (!S_ISREG(named.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    const int fd = open_at_retrying(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A link or a socket put at the name since it was looked at.
        if (errno == ELOOP || errno == ENXIO) errno = EAGAIN;
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    if (info != nullptr) *info = opened;
    return fd;
}

namespace {

// The descriptor folder of /proc that holds the name `name`, however the folder
// was reached: its real path and the process it belongs to.
struct DescriptorFolder {
    fs::path folder;
    pid_t pid = 0;
};

std::optional<DescriptorFolder> descriptor_folder_of(const fs::path& name) {
    const fs::path folder = real_path_of(name.parent_path());
    if (folder.empty()) return std::nullopt;
    struct statfs kind {};
    if (::statfs(folder.c_str(), &kind) != 0 || kind.f_type != PROC_SUPER_MAGIC)
        return std::nullopt;
    if (folder.filename() != "fd") return std::nullopt;
    // /proc/<pid>/fd, or /proc/<pid>/task/<tid>/fd (where /proc/thread-self leads).
    fs::path process = folder.parent_path();
    if (process.parent_path().filename() == "task") process = process.parent_path().parent_path();
    const auto pid = descriptor_number(process.filename().native());
    if (!pid) return std::nullopt;
    return DescriptorFolder{folder, static_cast<pid_t>(*pid)};
}

// A fresh number for each temporary name: random across processes, distinct within
// one.
std::uint64_t next_nonce() {
    static const std::uint64_t base = [] {
        std::uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<std::uint64_t>(::time(nullptr)) * 0xff51afd7ed558ccdULL;
        return seed;
    }();
    static std::atomic<std::uint64_t> counter{0};
    return (base ^ (static_cast<std::uint64_t>(::getpid()) << 40)) +
           counter.fetch_add(1) * 0x9e3779b97f4a7c15ULL;
}

std::string hex16(std::uint64_t value) {
    return engine_core::text::hex64(value).substr(2);
}

// Takes the lock that marks a temporary as in use, on the file just made under
// `name`. False when a sweep holds it, or took the file away meanwhile: the name
// is then given up. A file system without flock leaves the file unmarked.
bool lock_as_owner(int fd, const char* name) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    return same_file(fd, name);
}

// A temporary whose folder cannot be marked stays open while it lives, so staging
// many such files at once may pass the soft limit on open descriptors: the hard
// limit is the one that binds.
bool raise_descriptor_limit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace

struct flock whole_file_lock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

int open_retrying(const char* path, int flags, mode_t mode) {
    return open_at_retrying(AT_FDCWD, path, flags, mode);
}

int open_at_retrying(int folder_fd, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(folder_fd, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int close_keeping(int fd, int error) {
    if (::close(fd) != 0 && error == 0) return errno;
    return error;
}

// Through these names the kernel hands out the object the descriptor is open on,
// but the descriptor is what the user meant: replacing the object by rename would
// wipe what a shell's ">>" had kept, and a pipe has no name to rename over.
std::optional<int> descriptor_of(const fs::path& name) {
    std::error_code ec;
    const std::string text = fs::absolute(name, ec).lexically_normal().string();
    if (ec) return std::nullopt;
    if (text == "/dev/stdin") return 0;
    if (text == "/dev/stdout") return 1;
    if (text == "/dev/stderr") return 2;
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string_view folder :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
        if (text.size() <= folder.size() || text.compare(0, folder.size(), folder) != 0) continue;
        return descriptor_number(std::string_view(text).substr(folder.size()));
    }
    return std::nullopt;
}

int resolve_links(const fs::path& path, Landing& out) {
    fs::path at = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (const auto fd = descriptor_of(at)) {
            out = Landing{at, *fd};
            return 0;
        }
        // The entries of such a folder lead to what a process holds open; read as
        // links they would name a file to be replaced, and the process would go on
        // writing to a deleted one.
        if (const auto folder = descriptor_folder_of(at)) {
            const auto fd = descriptor_number(at.filename().native());
            if (folder->pid == ::getpid() && fd) {
                out = Landing{at, *fd};
            } else {
                out = Landing{folder->folder / at.filename(), std::nullopt, true};
            }
            return 0;
        }
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            out = Landing{at, std::nullopt};
            return 0;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;
        target.resize(static_cast<std::size_t>(n));
        fs::path next(target);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return ELOOP;
}

int write_all(int fd, std::string_view bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(fd)) continue;
            return errno;
        }
        if (n == 0) return EIO;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::string temporary_name(std::string_view target_name, std::uint64_t nonce) {
    checksum::ChecksumHasher tie;
    tie.write_u64(nonce);
    tie.write_bytes(target_name);
    std::string name =
        std::string(kTemporaryPrefix) + hex16(nonce) + "-" + hex16(tie.finish()) + ".";
    // The target's own name may already use the whole of a component's 255 bytes.
    const std::size_t room = 255 - name.size();
    name.append(target_name.substr(0, std::min(room, target_name.size())));
    return name;
}

bool is_temporary_of(std::string_view name, std::string_view target_name) {
    const std::size_t at = kTemporaryPrefix.size();
    if (name.size() < at + 16 || name.substr(0, at) != kTemporaryPrefix) return false;
    std::uint64_t nonce = 0;
    for (char c : name.substr(at, 16)) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && (c < 'a' || c > 'f')) return false;
        nonce = nonce * 16 + static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
    }
    return name == temporary_name(target_name, nonce);
}

std::string backup_name(std::string_view target_name, std::uint64_t nonce) {
    const std::string suffix = ".backup-" + hex16(nonce);
    std::string name(target_name.substr(0, std::min(target_name.size(), 255 - suffix.size())));
    return name + suffix;
}

Temporary::~Temporary() {
    if (record_) {
        const SignalsHeld held;
        remove(held);
    }
    release();
}

Temporary::Temporary(Temporary&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), record_(std::move(other.record_)) {}

Temporary& Temporary::operator=(Temporary&& other) noexcept {
    if (this != &other) {
        Temporary gone(std::move(*this));
        fd_ = std::exchange(other.fd_, -1);
        record_ = std::move(other.record_);
    }
    return *this;
}

const fs::path& Temporary::path() const {
    static const fs::path none;
    return record_ ? record_->path() : none;
}

int Temporary::create(const fs::path& target) {
    return make(target, false, true);
}

int Temporary::link_beside(const fs::path& target, bool locked) {
    return make(target, true, locked);
}

// The one loop that makes every temporary: a fresh name, the file made and armed
// for removal in one step, then the owner's lock taken on it where it is wanted.
int Temporary::make(const fs::path& target, bool as_link, bool locked) {
    if (record_) {
        const SignalsHeld held;
        remove(held);
    }
    const fs::path folder = target.parent_path();
    const std::string target_name = target.filename().native();
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto record = std::make_unique<RemovedOnStop>(
            folder / temporary_name(target_name, next_nonce()), false);
        const char* name = record->path().c_str();
        int fd = -1;
        {
            const SignalsHeld held;
            if (held.stopped()) return EINTR;
            if (as_link) {
                if (::link(target.c_str(), name) != 0) {
                    if (errno == EEXIST) continue;
                    return errno;
                }
            } else {
                fd = open_retrying(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
                if (fd < 0 && errno == EMFILE && raise_descriptor_limit())
                    fd = open_retrying(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
                if (fd < 0) {
                    if (errno == EEXIST) continue;
                    return errno;
                }
            }
            record->arm(held);
        }
        if (as_link && !locked) {
            record_ = std::move(record);
            return 0;
        }
        // A backup of a file this process may not read stays unmarked, and so does
        // one whose file another program holds locked: the lock is the file's, not
        // the name's, and a commit without its backup could not be undone.
        if (as_link) fd = open_retrying(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 || lock_as_owner(fd, name) || (as_link && same_file(fd, name))) {
            fd_ = fd;
            record_ = std::move(record);
            return 0;
        }
        {
            const SignalsHeld held;
            record->remove(held);
        }
        ::close(fd);
    }
    return EEXIST;
}

int Temporary::close_descriptor() {
    if (fd_ < 0) return 0;
    const int error = close_keeping(fd_, 0);
    fd_ = -1;
    return error;
}

int Temporary::rename_onto(const fs::path& to, const SignalsHeld& held) {
    if (held.stopped()) return EINTR;
    if (::rename(path().c_str(), to.c_str()) != 0) return errno;
    record_->disarm(held);
    release();
    return 0;
}

void Temporary::remove(const SignalsHeld& held) {
    if (!record_) return;
    record_->remove(held);
    release();
}

fs::path Temporary::keep_as_backup(const fs::path& target, const SignalsHeld& held) {
    if (!record_) return {};
    fs::path kept = record_->path();
    // A temporary's name would let the next sweep take the only copy of the earlier
    // content for something a killed run left behind. A new link first, then a
    // rename that replaces nothing: a folder whose files already have as many links
    // as they may, or that is short of room for one more entry, may still take a
    // rename.
    const std::string target_name = target.filename().native();
    const auto give_lasting_name = [&](const auto& name_it) {
        for (int attempt = 0; attempt < 16 && !held.stopped(); ++attempt) {
            const fs::path lasting = target.parent_path() / backup_name(target_name, next_nonce());
            if (name_it(kept.c_str(), lasting.c_str()) == 0) {
                kept = lasting;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    };
    const auto link_anew = [](const char* from, const char* to) {
        if (::link(from, to) != 0) return -1;
        (void)::unlink(from);
        return 0;
    };
    const auto rename_replacing_nothing = [](const char* from, const char* to) {
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS) return -1;
        // A file system that cannot promise to replace nothing: the name is a fresh
        // random one, and it is checked to be free first.
        struct stat taken {};
        if (::lstat(to, &taken) == 0) {
            errno = EEXIST;
            return -1;
        }
        return ::rename(from, to);
    };
    if (!give_lasting_name(link_anew)) (void)give_lasting_name(rename_replacing_nothing);
    record_->disarm(held);
    release();
    return kept;
}

void Temporary::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    record_.reset();
}

std::optional<std::uint64_t> file_size_limit_passed(std::size_t length) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        length <= limit.rlim_cur)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

int finish_replacement(int fd, std::string_view bytes, const struct stat* replaced) {
    // Past the limit the kernel would end the process with SIGXFSZ halfway through.
    if (file_size_limit_passed(bytes.size())) return EFBIG;
    int error = write_all(fd, bytes);
    // The replacement keeps the permission bits of the file it replaces.
    if (error == 0 && replaced != nullptr && ::fchmod(fd, replaced->st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    return error;
}

std::optional<FileIdentity> Temporary::identity() const {
    if (!record_) return std::nullopt;
    return record_->identity();
}

PutBack Temporary::put_back_over(const fs::path& to, const FileIdentity& replacement,
                                 const SignalsHeld& held) {
    if (!record_ || held.stopped()) return PutBack::failed;
    const char* from = record_->path().c_str();
    // The exchange swaps the two names in one step, and what it took off `to` is
    // looked at afterwards, under this file's own name: nothing can slip in between.
    // A file another run put there goes straight back, having stood aside only for
    // that instant.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        if (leads_to(from, replacement)) {
            (void)remove_if_still(from, false, replacement);
            record_->disarm(held);
            release();
            return PutBack::done;
        }
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
            return PutBack::left;
        // This file stands at `to` and the other under this one's name, which the
        // caller then keeps for good: nothing is lost.
        return PutBack::failed;
    }
    // A file system that cannot exchange names, or one of the names gone: looked at
    // first, then renamed. A file renamed onto `to` between the two is replaced.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOENT) return PutBack::failed;
    if (!leads_to(to.c_str(), replacement)) return PutBack::left;
    if (::rename(from, to.c_str()) != 0) return PutBack::failed;
    record_->disarm(held);
    release();
    return PutBack::done;
}

}  // namespace engine_core::files::primitives
