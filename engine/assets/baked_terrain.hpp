#pragma once
// The baked terrain file: a map in a compact little-endian form ("MRVN", version 1,
// nibble-packed grids, trailing checksum) that loads without parsing text. It is
// not sealed; the reader tests every field before the map model sees it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::bake {

/// Header, counts and checksum: a baked terrain is never shorter.
inline constexpr std::size_t kBakedTerrainMinBytes = 38;
inline constexpr std::uint16_t kBakedTerrainVersion = 1;

/// The file's bytes. BAKE_REFUSED for a map whose player count does not fit the
/// file's 16-bit field (the model's edges always fit).
engine_core::Result<std::vector<std::uint8_t>> write_baked_terrain(const terrain::Terrain& map);

/// Reads and tests a baked terrain; every refusal is BAKED_ASSET_CORRUPT naming `asset`.
engine_core::Result<terrain::Terrain> read_baked_terrain(std::span<const std::uint8_t> bytes,
                                                         std::string_view asset);

/// Two values a byte, the even tile in the low nibble; a value above 15 panics.
std::vector<std::uint8_t> pack_nibbles(std::span<const std::uint8_t> values);

/// One value per tile; refuses a wrong byte count or a non-zero padding nibble.
engine_core::Result<std::vector<std::uint8_t>> unpack_nibbles(std::span<const std::uint8_t> grid,
                                                              std::uint32_t tiles,
                                                              std::string_view asset,
                                                              std::string_view grid_name);

/// The baked bytes of one map text file, not yet written.
engine_core::Result<BakedBytes> prepare_terrain(const std::filesystem::path& source,
                                                std::string_view relative);

/// Bakes one map text file into `out_dir`.
engine_core::Result<BakeResult> bake_terrain(const std::filesystem::path& source,
                                             std::string_view relative,
                                             const std::filesystem::path& out_dir);

}  // namespace engine_assets::bake
