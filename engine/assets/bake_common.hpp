#pragma once
// What every bake step shares: the record of one baked file, the checksum of a
// source, the rule that names a baked file and writing a baked file to disk.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::bake {

enum class BakedKind : std::uint8_t { Terrain = 0, Image = 1, Sound = 2 };

/// "Terrain", "Image" or "Sound": the manifest's bare identifier.
std::string_view baked_kind_name(BakedKind kind);

/// The record of one baked file, as the manifest lists it.
struct BakeEntry {
    std::string source;  // relative to the bake input, "/" between directories
    std::string baked;   // relative to the bake output
    BakedKind kind = BakedKind::Terrain;
    std::string source_checksum;  // "0x" and 16 lower-case hex digits
    std::string baked_checksum;

    bool operator==(const BakeEntry&) const = default;
};

/// A baked entry together with the full path of the file written.
using BakeResult = std::pair<BakeEntry, std::filesystem::path>;

/// A baked file before it is written: its name below the bake output, its kind,
/// its bytes, and the checksum of the source bytes it was baked from. Each source
/// is read once, so the checksum a manifest lists is that of the bytes baked, even
/// when the source is replaced meanwhile.
struct BakedBytes {
    std::string baked_name;
    BakedKind kind = BakedKind::Terrain;
    std::vector<std::uint8_t> bytes;
    std::uint64_t source_checksum = 0;
    std::uint64_t source_size = 0;
};

/// The checksum of a whole file (its length, then its bytes), or IO_READ_FAILED.
engine_core::Result<std::uint64_t> file_checksum(const std::filesystem::path& path);
/// The same checksum of bytes already read.
std::uint64_t bytes_checksum(std::string_view bytes);

/// `relative` with its last extension replaced by `extension`; a leading dot of the
/// last component does not start an extension (maps/.map gives maps/.map.terrain).
std::string replace_extension(std::string_view relative, std::string_view extension);

/// The baked name of a map source: the naming rule with "terrain".
std::string baked_relative_name(std::string_view relative);

/// BAKED_ASSET_CORRUPT with the asset name and the re-bake hint.
engine_core::EngineError corrupt(std::string_view asset, std::string message);

/// The operating system's text for an errno value, as every file message words it.
std::string os_error_text(int err);

/// Why the writer refused or failed a write: its own account where that says more
/// than the system's text (a write past the limit on file size, which names the
/// limit), else the system's text.
std::string write_failure_text(const engine_core::files::WriteFailure& failed);

/// Reads a whole file; IO_READ_FAILED "cannot read {}: {}" on failure.
engine_core::Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);
/// The same, as the bytes themselves.
engine_core::Result<std::string> read_bytes(const std::filesystem::path& path);

/// Writes a whole file, replacing it; IO_WRITE_FAILED "cannot write {}: {}" on failure.
engine_core::Result<void> write_file(const std::filesystem::path& path,
                                     std::span<const std::uint8_t> bytes);

/// The manifest entry of `baked` from the source `relative`, both checksums filled in.
BakeEntry entry_of(std::string_view relative, const BakedBytes& baked);

/// Writes the bytes to `out_dir / baked.baked_name`, creating missing parent
/// directories, and returns the entry and the path written.
engine_core::Result<BakeResult> write_baked(std::string_view relative, const BakedBytes& baked,
                                            const std::filesystem::path& out_dir);

}  // namespace engine_assets::bake
