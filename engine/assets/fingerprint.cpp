/*
 * Reads files whole, checksums each one and folds paths and checksums into one total, so that two
 * looks at the same set can be compared. A watcher looks once when it is created; each later look
 * is compared with the kept one and then replaces it. Comparison pairs entries by path components,
 * not by position, so a file that appears or vanishes between looks does not disturb the others.
 */
#include "engine/assets/fingerprint.hpp"

#include <fmt/format.h>

#include "engine/assets/whole_file.hpp"
#include "engine/core/text.hpp"

namespace engine_assets::fingerprint {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::checksum::ChecksumHasher;

namespace {

// The first failure ends the whole read and no partial fingerprint is returned. With skip_missing
// the result may hold fewer entries than there are paths.
Result<Fingerprint> read_all(const std::vector<std::filesystem::path>& paths,
                             bool skip_missing) {
    std::vector<FileEntry> entries;
    entries.reserve(paths.size());
    for (const auto& path : paths) {
        const whole_file::ReadOutcome file = whole_file::read(path);
        if (!file.ok()) {
            // A directory, or a path under a file, holds no file to read either.
            if (skip_missing && (file.missing() || file.is_directory())) continue;
            return EngineError(ErrorCode::IoReadFailed,
                               fmt::format("cannot read {} for its fingerprint: {}",
                                           engine_core::text::display_path(path),
                                           file.error_text()));
        }
        entries.push_back(FileEntry{path, file_checksum(file.bytes)});
    }
    return Fingerprint::over(std::move(entries));
}

// The components of a path as the platform compares them: separators collapse,
// inner "." components vanish, a leading "." stays.
std::vector<std::string_view> components(const std::string& text) {
    // The views point into the caller's string, which must outlive them. "./a//b/." gives ".",
    // "a", "b", and "/a/" gives "/", "a". A ".." is kept as an ordinary component, and "a" and
    // "./a" stay different.
    const std::string_view s = text;
    std::vector<std::string_view> out;
    if (!s.empty() && s.front() == '/') {
        out.push_back("/");
    } else if (s == "." || s.substr(0, 2) == "./") {
        out.push_back(".");
    }
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t slash = s.find('/', start);
        if (slash == std::string_view::npos) slash = s.size();
        const std::string_view part = s.substr(start, slash - start);
        if (!part.empty() && part != ".") out.push_back(part);
        start = slash + 1;
    }
    return out;
}

}  // namespace

Checksum file_checksum(std::string_view bytes) {
    ChecksumHasher hasher;
    hasher.write_u64(bytes.size());
    hasher.write_bytes(bytes);
    return Checksum{hasher.finish()};
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return components(a.native()) == components(b.native());
}

Result<Fingerprint> Fingerprint::of_candidates(const std::vector<std::filesystem::path>& paths) {
    return read_all(paths, true);
}

Result<Fingerprint> Fingerprint::of_files(const std::vector<std::filesystem::path>& paths) {
    return read_all(paths, false);
}

// Entry order counts: the same files in another order give another total. The length before each
// path keeps neighbouring fields from running together.
Fingerprint Fingerprint::over(std::vector<FileEntry> entries) {
    ChecksumHasher hasher;
    hasher.write_u64(entries.size());
    for (const auto& entry : entries) {
        const std::string shown = engine_core::text::display_path(entry.path);
        hasher.write_u64(shown.size());
        hasher.write_bytes(shown);
        hasher.write_u64(entry.checksum.value);
    }
    Fingerprint out;
    out.files = std::move(entries);
    out.total = Checksum{hasher.finish()};
    return out;
}

// With a and b held earlier, and now a changed b and a new c, the result is b, c, a. Each entry
// searches the other list from the start, so the cost grows with the product of the two sizes.
std::vector<std::filesystem::path> Fingerprint::changed_since(const Fingerprint& earlier) const {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : files) {
        const FileEntry* match = nullptr;
        for (const auto& old : earlier.files) {
            if (same_path(old.path, entry.path)) {
                match = &old;
                break;
            }
        }
        if (!match || match->checksum != entry.checksum) out.push_back(entry.path);
    }
    for (const auto& old : earlier.files) {
        bool present = false;
        for (const auto& entry : files) {
            if (same_path(old.path, entry.path)) {
                present = true;
                break;
            }
        }
        if (!present) out.push_back(old.path);
    }
    return out;
}

Result<Watcher> Watcher::create(std::vector<std::filesystem::path> paths) {
    // The paths are read before they are moved into the watcher. Files that do not exist yet are
    // accepted and show up as changed once they appear.
    ENGINE_TRY_ASSIGN(auto fingerprint, Fingerprint::of_candidates(paths));
    return Watcher(std::move(paths), std::move(fingerprint));
}

Result<std::vector<std::filesystem::path>> Watcher::changed() {
    ENGINE_TRY_ASSIGN(auto now, Fingerprint::of_candidates(paths_));
    // The comparison needs the old fingerprint, so it must run before the assignment below.
    auto changed_paths = now.changed_since(fingerprint_);
    fingerprint_ = std::move(now);
    return changed_paths;
}

}  // namespace engine_assets::fingerprint
