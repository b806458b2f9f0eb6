#include "engine/core/file_stage.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

namespace engine_core::files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".tmp-";
// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinkHops = 40;

// Where a write to `path` lands: its last component's links followed, a dangling
// link giving the name it points to. 0 or the errno of the failed call.
int landing_path(const fs::path& path, fs::path& out) {
    out = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(out, ec))) return 0;
        const fs::path next = fs::read_symlink(out, ec);
        if (ec) return ec.value();
        out = next.is_absolute() ? next : out.parent_path() / next;
    }
    return ELOOP;
}

// A fresh short name in `directory`: the target's own name may already use the
// whole of a path component's 255 bytes.
fs::path temporary_in(const fs::path& directory) {
    static std::atomic<unsigned> counter{0};
    return directory / (std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
                        std::to_string(counter.fetch_add(1)));
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The process id in a temporary's name ".tmp-PID-N", or 0 for any other name.
pid_t temporary_owner(std::string_view name) {
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return 0;
    name.remove_prefix(kTemporaryPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return 0;
    for (char c : name.substr(dash + 1)) {
        if (c < '0' || c > '9') return 0;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0) return 0;
    return pid;
}

bool is_running(pid_t pid) {
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

StagedFiles::~StagedFiles() {
    discard();
}

std::optional<StageFailure> StagedFiles::make_directories(const fs::path& directory) {
    std::vector<fs::path> missing;
    for (fs::path at = directory; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) break;
        if (errno != ENOENT) return StageFailure{at, errno};
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const SignalsHeld held;
        if (::mkdir(it->c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;  // made meanwhile by someone else: not ours
            return StageFailure{*it, errno};
        }
        cleanup_.add(*it, true);
        made_directories_.push_back(*it);
    }
    return std::nullopt;
}

std::optional<StageFailure> StagedFiles::stage(const fs::path& path, std::string_view bytes) {
    fs::path target;
    if (const int error = landing_path(path, target)) return StageFailure{path, error};
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return StageFailure{path, errno};
    if (exists && S_ISDIR(existing.st_mode)) return StageFailure{path, EISDIR};
    if (exists && !S_ISREG(existing.st_mode)) return StageFailure{path, 0, true};
    if (auto failed = make_directories(target.parent_path())) return failed;

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporary_in(target.parent_path());
        const SignalsHeld held;
        do {
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            cleanup_.add(temporary, false);
        } else if (errno != EEXIST) {
            return StageFailure{path, errno};
        }
    }
    if (fd < 0) return StageFailure{path, EEXIST};
    staged_.push_back(Staged{temporary, target, {}, false});
    int error = write_all(fd, bytes);
    // The replacement keeps the permission bits of the file it replaces.
    if (error == 0 && exists && ::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return StageFailure{path, error};
    return std::nullopt;
}

std::optional<StageFailure> StagedFiles::commit() {
    if (interrupted()) return StageFailure{{}, EINTR};
    const SignalsHeld held;
    // A hard link to each file about to be replaced lets a failed rename further on
    // put it back. Without one (a file system that has none) it cannot be restored.
    for (Staged& s : staged_) {
        struct stat info {};
        s.replaces = ::lstat(s.target.c_str(), &info) == 0;
        if (!s.replaces || !S_ISREG(info.st_mode)) continue;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const fs::path backup = temporary_in(s.target.parent_path());
            if (::link(s.target.c_str(), backup.c_str()) == 0) {
                cleanup_.add(backup, false);
                s.backup = backup;
                break;
            }
            if (errno != EEXIST) break;
        }
    }
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        if (::rename(staged_[i].temporary.c_str(), staged_[i].target.c_str()) != 0) {
            const int error = errno;
            undo_renames(i);
            return StageFailure{staged_[i].target, error};
        }
    }
    for (const Staged& s : staged_) {
        if (!s.backup.empty()) (void)::unlink(s.backup.c_str());
    }
    staged_.clear();
    made_directories_.clear();
    cleanup_.clear();
    return std::nullopt;
}

void StagedFiles::undo_renames(std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        Staged& s = staged_[i];
        if (!s.backup.empty()) {
            if (::rename(s.backup.c_str(), s.target.c_str()) == 0) s.backup.clear();
        } else if (!s.replaces) {
            (void)::unlink(s.target.c_str());
        }
    }
}

void StagedFiles::discard() {
    const SignalsHeld held;
    for (const Staged& s : staged_) {
        (void)::unlink(s.temporary.c_str());
        if (!s.backup.empty()) (void)::unlink(s.backup.c_str());
    }
    for (auto it = made_directories_.rbegin(); it != made_directories_.rend(); ++it)
        (void)::rmdir(it->c_str());
    staged_.clear();
    made_directories_.clear();
    cleanup_.clear();
}

void remove_stale_temporaries(const fs::path& root) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const pid_t owner = temporary_owner(it->path().filename().native());
        if (owner == 0 || is_running(owner)) continue;
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
        (void)::unlink(it->path().c_str());
    }
}

}  // namespace engine_core::files
