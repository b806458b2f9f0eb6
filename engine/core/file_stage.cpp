#include "engine/core/file_stage.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "engine/core/file_primitives.hpp"

namespace engine_core::files {

namespace fs = std::filesystem;
using namespace primitives;

namespace {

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
    Landing landing;
    if (const int error = resolve_links(path, landing)) return StageFailure{path, error};
    // A descriptor can take bytes but not a rename beside it: not a file to stage.
    if (landing.descriptor) return StageFailure{path, 0, true};
    const fs::path target = landing.path;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return StageFailure{path, errno};
    if (exists && S_ISDIR(existing.st_mode)) return StageFailure{path, EISDIR};
    if (exists && !S_ISREG(existing.st_mode)) return StageFailure{path, 0, true};
    if (auto failed = make_directories(target.parent_path())) return failed;

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporary_beside(target);
        const SignalsHeld held;
        fd = open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            cleanup_.add(temporary, false);
        } else if (errno != EEXIST) {
            return StageFailure{path, errno};
        }
    }
    if (fd < 0) return StageFailure{path, EEXIST};
    staged_.push_back(Staged{temporary, target, {}, false});
    const int error = finish_replacement(fd, bytes, exists ? &existing : nullptr);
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
            const fs::path backup = temporary_beside(s.target);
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
