#pragma once
// The bake manifest ("manifest.ron" in every bake output directory): each baked
// file with its source and both checksums, and loading a baked map through it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::bake {

inline constexpr std::string_view kManifestFileName = "manifest.ron";
inline constexpr std::uint32_t kManifestFormat = 1;

struct BakeManifest {
    std::uint32_t format = kManifestFormat;
    std::vector<BakeEntry> entries;  // sorted by source, byte by byte

    BakeManifest() = default;
    /// Format 1 and the entries stably sorted by `source`.
    explicit BakeManifest(std::vector<BakeEntry> entries);
    static BakeManifest create(std::vector<BakeEntry> entries) {
        return BakeManifest(std::move(entries));
    }

    /// Reads and checks `dir`/manifest.ron.
    static engine_core::Result<BakeManifest> load(const std::filesystem::path& dir);

    /// Parses a manifest text; errors are the RON reader's (INVALID_ARGUMENT "L:C: ...").
    static engine_core::Result<BakeManifest> parse(std::string_view text);

    /// The first entry whose source equals `source` exactly.
    const BakeEntry* entry_for(std::string_view source) const;

    /// The file's text: pretty RON with struct names, CR LF line ends, four-space
    /// indentation, and one bare LF after the closing parenthesis.
    std::string to_text() const;

    /// Writes to_text() to `dir`/manifest.ron, replacing the whole file.
    engine_core::Result<void> write(const std::filesystem::path& dir) const;

    bool operator==(const BakeManifest&) const = default;
};

/// The baked map listed for `source` in `dir`'s manifest. With `source_path` the
/// source's current checksum must equal the recorded one (else BAKED_ASSET_STALE);
/// the baked file's must always equal the recorded one (else BAKED_ASSET_CORRUPT).
engine_core::Result<terrain::Terrain> load_baked_from_manifest(
    const std::filesystem::path& dir, std::string_view source,
    const std::optional<std::filesystem::path>& source_path);

}  // namespace engine_assets::bake
