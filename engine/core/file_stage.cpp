#include "engine/core/file_stage.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <system_error>

namespace engine_core::files {

namespace fs = std::filesystem;
using namespace primitives;

namespace {

// Removes the temporary at `path` when no living owner holds its lock: the lock
// taken here, the name is checked to lead still to the file locked.
void remove_if_abandoned(const fs::path& path) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
        (void)::unlink(path.c_str());
    }
    ::close(fd);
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
        auto record = std::make_unique<RemovedOnStop>(*it, true);
        const SignalsHeld held;
        if (held.stopped()) return StageFailure{*it, EINTR};
        if (::mkdir(it->c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;  // made meanwhile by someone else: not ours
            return StageFailure{*it, errno};
        }
        record->arm(held);
        made_directories_.push_back(std::move(record));
    }
    return std::nullopt;
}

std::optional<StageFailure> StagedFiles::stage(const fs::path& path, std::string_view bytes) {
    Landing landing;
    if (const int error = resolve_links(path, landing)) return StageFailure{path, error};
    // A descriptor can take bytes but not a rename beside it: not a file to stage.
    if (landing.descriptor || landing.foreign_descriptor) return StageFailure{path, 0, true};
    const fs::path target = landing.path;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return StageFailure{path, errno};
    if (exists && S_ISDIR(existing.st_mode)) return StageFailure{path, EISDIR};
    if (exists && !S_ISREG(existing.st_mode)) return StageFailure{path, 0, true};
    if (auto failed = make_directories(target.parent_path())) return failed;

    Temporary temporary;
    if (const int error = temporary.create(target)) return StageFailure{path, error};
    staged_.push_back(Staged{std::move(temporary), target, {}, false});
    const int error =
        finish_replacement(staged_.back().temporary.fd(), bytes, exists ? &existing : nullptr);
    if (error != 0) return StageFailure{path, error};
    return std::nullopt;
}

std::optional<StageFailure> StagedFiles::commit() {
    if (interrupted()) return StageFailure{{}, EINTR};
    std::vector<fs::path> targets;
    targets.reserve(staged_.size());
    for (const Staged& s : staged_) targets.push_back(s.target);
    remove_stale_temporaries(targets);

    const SignalsHeld held;
    if (held.stopped()) return StageFailure{{}, EINTR};
    // A hard link to each file about to be replaced lets a failed rename further on
    // put it back. Without one (a file system that has none) it cannot be restored.
    for (Staged& s : staged_) {
        struct stat info {};
        s.replaces = ::lstat(s.target.c_str(), &info) == 0;
        if (s.replaces && S_ISREG(info.st_mode)) (void)s.backup.link_beside(s.target);
    }
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        if (const int error = staged_[i].temporary.rename_onto(staged_[i].target, held)) {
            StageFailure failure{staged_[i].target, error};
            undo_renames(i, held, failure);
            return failure;
        }
    }
    for (Staged& s : staged_) s.backup.remove(held);
    staged_.clear();
    made_directories_.clear();
    return std::nullopt;
}

void StagedFiles::undo_renames(std::size_t count, const SignalsHeld& held, StageFailure& failure) {
    for (std::size_t i = count; i-- > 0;) {
        Staged& s = staged_[i];
        if (s.backup.holds()) {
            // Then the backup is the only copy of the earlier file: it stays.
            if (s.backup.rename_onto(s.target, held) != 0)
                failure.kept.push_back(s.backup.keep(held));
        } else if (!s.replaces) {
            (void)::unlink(s.target.c_str());
        }
    }
}

void StagedFiles::discard() {
    const SignalsHeld held;
    for (Staged& s : staged_) {
        s.temporary.remove(held);
        s.backup.remove(held);
    }
    for (auto it = made_directories_.rbegin(); it != made_directories_.rend(); ++it) {
        if (!held.stopped()) (void)::rmdir((*it)->path().c_str());
        (*it)->disarm(held);
    }
    staged_.clear();
    made_directories_.clear();
}

void remove_stale_temporaries(const std::vector<fs::path>& targets) {
    // Where the target's name starts in a temporary's name.
    const std::size_t carried_at = temporary_name("", 0).size();
    // The targets of each folder, by the part of their name a temporary carries.
    std::map<fs::path, std::multimap<std::string, std::string>> by_folder;
    for (const fs::path& target : targets) {
        const std::string name = target.filename().native();
        by_folder[target.parent_path()].emplace(temporary_name(name, 0).substr(carried_at), name);
    }
    for (const auto& [folder, names] : by_folder) {
        std::error_code ec;
        fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string entry = it->path().filename().native();
            if (entry.size() < carried_at) continue;
            const auto [first, last] = names.equal_range(entry.substr(carried_at));
            for (auto n = first; n != last; ++n) {
                if (!is_temporary_of(entry, n->second)) continue;
                remove_if_abandoned(it->path());
                break;
            }
        }
    }
}

}  // namespace engine_core::files
