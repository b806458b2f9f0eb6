#include "engine/core/file_stage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace engine_core::files {

namespace fs = std::filesystem;
using namespace primitives;

StagedFiles::~StagedFiles() {
    // A lock file the claim made goes first, so that a folder made for the set can
    // go too. Its lock lasts until the claim ends, after everything is removed, but
    // its name goes now: another run may make the lock file anew and claim the
    // folder while this set still clears up, and each removal below takes a name
    // only while it still leads to what this set made there.
    claim_.remove_made_lock_file();
    discard();
}

std::optional<StageFailure> StagedFiles::claim(const fs::path& path, const ClaimWaitHook& on_wait) {
    const fs::path folder = path.empty() ? fs::path(".") : path;
    // A failed first bake into the same folder may remove it while this set waits
    // for its claim: then the folder is made and claimed again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (auto failed = make_directories(folder)) return failed;
        const int error = claim_.claim(folder, on_wait, [this] { return interrupted(); });
        if (error == ENOENT) {
            struct stat link {};
            struct stat folder_info {};
            if (::lstat(folder.c_str(), &link) == 0 && ::stat(folder.c_str(), &folder_info) != 0)
                return StageFailure{folder, ENOENT};  // a link that leads nowhere
            continue;
        }
        if (error == EDEADLK || error == EINTR) return StageFailure{folder, error};
        if (error != 0) return claim_failure(error);
        on_wait_ = on_wait;
        FolderMark mark;
        const fs::path real = real_path_of(folder);
        if (!real.empty() && mark.mark(real) == 0) marks_.emplace_back(std::move(mark), real);
        return std::nullopt;
    }
    return StageFailure{folder, EBUSY};
}

StageFailure StagedFiles::claim_failure(int error) const {
    if (error == EINTR) return StageFailure{{}, error};
    if (error == EEXIST) return StageFailure{claim_.lock_file(), 0, true};
    return StageFailure{claim_.lock_file(), error};
}

void StagedFiles::keep_made_directories() {
    const SignalsHeld held;
    for (auto& record : made_directories_) record->disarm(held);
    made_directories_.clear();
}

bool StagedFiles::mark_folder_of(const fs::path& target) {
    const fs::path folder = target.parent_path();
    if (const auto known = folder_marked_.find(folder); known != folder_marked_.end())
        return known->second;
    const fs::path real = real_path_of(folder);
    bool marked = false;
    if (!real.empty()) {
        for (const auto& [mark, root] : marks_) marked = marked || lies_within(real, root);
        FolderMark mark;
        if (!marked && mark.mark(real) == 0) {
            marks_.emplace_back(std::move(mark), real);
            marked = true;
        }
    }
    folder_marked_.emplace(folder, marked);
    return marked;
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

    // The mark comes first: a temporary is never without one, its own lock or its
    // folder's, from its making to its rename.
    const bool marked = mark_folder_of(target);
    Temporary temporary;
    if (const int error = temporary.create(target)) return StageFailure{path, error};
    staged_.push_back(Staged{std::move(temporary), target, marked, {}, false});
    Temporary& written = staged_.back().temporary;
    int error = finish_replacement(written.fd(), bytes, exists ? &existing : nullptr);
    if (error == 0 && marked) error = written.close_descriptor();
    if (error == EFBIG)
        return StageFailure{path, error, false, file_size_limit_passed(bytes.size())};
    if (error != 0) return StageFailure{path, error};
    return std::nullopt;
}

std::optional<StageFailure> StagedFiles::commit() {
    if (interrupted()) return StageFailure{{}, EINTR};
    // Bakes into the folders written below the claimed one that hold their claims
    // end first; those starting meanwhile wait for this one. A claim whose lock
    // file went meanwhile is made again first.
    std::vector<fs::path> folders;
    folders.reserve(staged_.size());
    for (const Staged& s : staged_) folders.push_back(s.target.parent_path());
    if (const int error =
            claim_.hold_for_writing(folders, on_wait_, [this] { return interrupted(); }))
        return claim_failure(error);
    std::vector<fs::path> targets;
    SweepOwner owner;
    targets.reserve(staged_.size());
    owner.temporaries.reserve(staged_.size());
    for (const Staged& s : staged_) {
        targets.push_back(s.target);
        owner.temporaries.push_back(s.temporary.path());
    }
    for (const auto& [mark, root] : marks_) owner.marks.push_back(mark.key());
    std::sort(owner.temporaries.begin(), owner.temporaries.end());
    std::sort(owner.marks.begin(), owner.marks.end());
    remove_stale_temporaries(targets, owner);

    const SignalsHeld held;
    if (held.stopped()) return StageFailure{{}, EINTR};
    // A hard link to each file about to be replaced lets a failed rename further on
    // put it back. Without one (a file system that has none) it cannot be restored.
    for (Staged& s : staged_) {
        struct stat info {};
        s.replaces = ::lstat(s.target.c_str(), &info) == 0;
        if (s.replaces && S_ISREG(info.st_mode)) (void)s.backup.link_beside(s.target, !s.marked);
    }
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        staged_[i].placed = staged_[i].temporary.identity();
        if (const int error = staged_[i].temporary.rename_onto(staged_[i].target, held)) {
            StageFailure failure{staged_[i].target, error};
            undo_renames(i, held, failure);
            return failure;
        }
    }
    for (Staged& s : staged_) s.backup.remove(held);
    staged_.clear();
    made_directories_.clear();
    claim_.keep_lock_file();
    return std::nullopt;
}

// Each target is undone only while its name still leads to the file this set put
// there. Another run (one this set's claim did not keep out) may have written it
// since: its file stays, and the earlier file it replaced is no longer wanted.
void StagedFiles::undo_renames(std::size_t count, const SignalsHeld& held, StageFailure& failure) {
    for (std::size_t i = count; i-- > 0;) {
        Staged& s = staged_[i];
        if (s.backup.holds()) {
            const PutBack put =
                s.placed ? s.backup.put_back_over(s.target, *s.placed, held) : PutBack::failed;
            if (put == PutBack::left) s.backup.remove(held);
            // Then the backup is the only copy of the earlier file: it stays.
            if (put == PutBack::failed)
                failure.kept.push_back(s.backup.keep_as_backup(s.target, held));
        } else if (!s.replaces && s.placed) {
            (void)remove_if_still(s.target.c_str(), false, *s.placed);
        }
    }
}

void StagedFiles::discard() {
    const SignalsHeld held;
    for (Staged& s : staged_) {
        s.temporary.remove(held);
        s.backup.remove(held);
    }
    for (auto it = made_directories_.rbegin(); it != made_directories_.rend(); ++it)
        (*it)->remove(held);
    staged_.clear();
    made_directories_.clear();
}

}  // namespace engine_core::files
