#pragma once
// Fingerprints sum up the exact bytes of a set of files in one checksum; a
// watcher keeps the fingerprint of its last look and reports what changed.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::fingerprint {

using engine_core::Result;
using engine_core::checksum::Checksum;

struct FileEntry {
    std::filesystem::path path;
    Checksum checksum;

    bool operator==(const FileEntry&) const = default;
};

/// The checksum of one file's bytes: its length as a u64, then the bytes.
Checksum file_checksum(std::string_view bytes);

/// True when the two paths name the same components (a doubled separator or an
/// inner "." does not make a path different); bytes are not compared.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

struct Fingerprint {
    /// One entry per file that was read, in the order of the input paths.
    std::vector<FileEntry> files;
    /// Checksum over the entry count and every entry's path text and checksum.
    Checksum total;

    /// Fingerprint of those paths whose files exist; a missing one (also a
    /// directory, or a path under a file) is left out. Other read failures are
    /// IO_READ_FAILED.
    static Result<Fingerprint> of_candidates(const std::vector<std::filesystem::path>& paths);
    /// Fingerprint of files that must all be readable.
    static Result<Fingerprint> of_files(const std::vector<std::filesystem::path>& paths);
    /// The fingerprint with these entries and their total.
    static Fingerprint over(std::vector<FileEntry> entries);

    /// Paths new or changed in this fingerprint (in its order), then paths the
    /// earlier one held that are gone (in the earlier order).
    std::vector<std::filesystem::path> changed_since(const Fingerprint& earlier) const;

    /// The total as "0x" and 16 lower-case hex digits.
    std::string to_hex() const { return total.to_hex(); }

    bool operator==(const Fingerprint&) const = default;
};

class Watcher {
public:
    /// Fingerprints the paths now (as of_candidates) and keeps both.
    static Result<Watcher> create(std::vector<std::filesystem::path> paths);

    /// Looks again: the paths that changed since the last look (empty when none).
    /// A failed look leaves the kept fingerprint as it was.
    Result<std::vector<std::filesystem::path>> changed();

    /// Replaces the kept fingerprint, so that a change whose handling failed is
    /// reported again at the next look.
    void restore(Fingerprint earlier) { fingerprint_ = std::move(earlier); }

    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    const Fingerprint& fingerprint() const { return fingerprint_; }

private:
    Watcher(std::vector<std::filesystem::path> paths, Fingerprint fingerprint)
        : paths_(std::move(paths)), fingerprint_(std::move(fingerprint)) {}

    std::vector<std::filesystem::path> paths_;
    Fingerprint fingerprint_;
};

}  // namespace engine_assets::fingerprint
