/*
 * Turns a terrain map into a checksummed little-endian byte layout and back. When baking, the
 * source is read and parsed, its ground kinds and amounts are packed two to a byte, and the
 * encoded bytes go on to be written together with the checksum and size of the source. The reader
 * takes the opposite path and returns no terrain until the framing, the stated sizes, the tile
 * values and the final assembly have all passed. Writer and reader share fixed offsets, so a
 * layout change has to be made in both, along with the version number.
 */
#include "engine/assets/baked_terrain.hpp"

#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "engine/assets/cipher.hpp"
#include "engine/assets/le_bytes.hpp"
#include "engine/assets/whole_file.hpp"
#include "engine/core/panic.hpp"
#include "engine/core/text.hpp"

namespace engine_assets::bake {

using engine_core::EngineError;
using engine_core::ErrorCode;
using terrain::Ground;
using terrain::Terrain;
using Bytes = std::span<const std::uint8_t>;

namespace {

constexpr std::uint8_t kMagic[4] = {'M', 'R', 'V', 'N'};
constexpr std::string_view kRefusedHint =
    "a broken source is refused rather than baked into something unusable";

// Indexes four elements without looking at the length, so the caller must pass at least four
// bytes; the reader checks the file's size first.
std::string byte_list(Bytes four) {
    return fmt::format("[{}, {}, {}, {}]", four[0], four[1], four[2], four[3]);
}

// Puts the full source path in the message and the relative name in the asset field, so the error
// identifies the source both ways.
EngineError refused(const std::filesystem::path& source, std::string_view relative,
                    std::string_view reason) {
    return EngineError(ErrorCode::BakeRefused,
                       fmt::format("refusing to bake {}: {}",
                                   engine_core::text::display_path(source), reason))
        .with_asset(std::string(relative))
        .with_hint(std::string(kRefusedHint));
}

}  // namespace

// The even-indexed value goes into the low half of a byte and the next one into the high half: {3,
// 5, 7} becomes 0x53, 0x07. An odd count leaves the last high half zero, which unpack_nibbles
// insists on.
std::vector<std::uint8_t> pack_nibbles(Bytes values) {
    std::vector<std::uint8_t> out((values.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint8_t v = values[i];
        // A larger value would spill into its neighbour's half or lose bits in the shift, so it
        // stops the program instead of returning an error.
        if (v > 15) engine_core::panic(fmt::format("a nibble holds 0..=15, not {}", v));
        out[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? v : v << 4);
    }
    return out;
}

engine_core::Result<std::vector<std::uint8_t>> unpack_nibbles(Bytes grid, std::uint32_t tiles,
                                                              std::string_view asset,
                                                              std::string_view grid_name) {
    // Rounds up, so 9 tiles need 5 bytes and 0 tiles need none. Widening before the addition keeps
    // the largest 32-bit count from wrapping to zero.
    const std::size_t needed = (static_cast<std::size_t>(tiles) + 1) / 2;
    if (grid.size() != needed) {
        return corrupt(asset, fmt::format("the {} grid holds {} bytes, but {} values need {}",
                                          grid_name, grid.size(), tiles, needed));
    }
    // An odd count means at least one byte is present, so the index cannot underflow. Requiring
    // zero padding leaves one valid packing for each set of values.
    if (tiles % 2 == 1 && (grid[needed - 1] >> 4) != 0) {
        return corrupt(asset, fmt::format("the {} grid's padding nibble is {} instead of zero",
                                          grid_name, grid[needed - 1] >> 4));
    }
    std::vector<std::uint8_t> values(tiles);
    for (std::uint32_t i = 0; i < tiles; ++i) {
        const std::uint8_t b = grid[i / 2];
        values[i] = i % 2 == 0 ? (b & 0x0f) : (b >> 4);
    }
    return values;
}

engine_core::Result<std::vector<std::uint8_t>> write_baked_terrain(const Terrain& map) {
    // Checked before the cast to 16 bits below, which would otherwise silently wrap 65536 players
    // to 0.
    if (map.players() > std::numeric_limits<std::uint16_t>::max()) {
        return EngineError(ErrorCode::BakeRefused,
                           fmt::format("a map with {} players does not fit the baked terrain's "
                                       "16-bit player count (at most {})",
                                       map.players(), std::numeric_limits<std::uint16_t>::max()));
    }
    const std::uint32_t tiles = map.tile_count();
    std::vector<std::uint8_t> ground(tiles);
    for (std::uint32_t i = 0; i < tiles; ++i)
        ground[i] = static_cast<std::uint8_t>(map.ground()[i]);
    const auto ground_grid = pack_nibbles(ground);
    const auto amount_grid = pack_nibbles(map.amounts());

    std::vector<std::uint8_t> out;
    out.reserve(kBakedTerrainMinBytes + 2 * ground_grid.size() +
                4 * (map.starts().size() + map.blossoms().size()));
    // The order and widths here fix the reader's offsets: version at 4, width at 6, height at 8,
    // players at 10, reserved at 12, seed at 14, the two counts at 22 and 26, and the grids from
    // 30.
    out.insert(out.end(), kMagic, kMagic + 4);
    le::put_u16(out, kBakedTerrainVersion);
    le::put_u16(out, static_cast<std::uint16_t>(map.width()));
    le::put_u16(out, static_cast<std::uint16_t>(map.height()));
    le::put_u16(out, static_cast<std::uint16_t>(map.players()));
    le::put_u16(out, 0);
    le::put_u64(out, map.seed());
    le::put_u32(out, static_cast<std::uint32_t>(map.starts().size()));
    le::put_u32(out, static_cast<std::uint32_t>(map.blossoms().size()));
    out.insert(out.end(), ground_grid.begin(), ground_grid.end());
    out.insert(out.end(), amount_grid.begin(), amount_grid.end());
    for (std::uint32_t tile : map.starts()) le::put_u32(out, tile);
    for (std::uint32_t tile : map.blossoms()) le::put_u32(out, tile);
    // The argument is evaluated before the append, so the checksum covers everything written so
    // far but not itself.
    le::put_u64(out, cipher::framed_checksum(out));
    return out;
}

engine_core::Result<Terrain> read_baked_terrain(Bytes bytes, std::string_view asset) {
    if (bytes.size() < kBakedTerrainMinBytes) {
        return corrupt(asset, fmt::format("a baked terrain is at least {} bytes, this one is {}",
                                          kBakedTerrainMinBytes, bytes.size()));
    }
    // Tested ahead of the checksum so that a file of another kind is reported as such and not as a
    // damaged one.
    if (std::memcmp(bytes.data(), kMagic, 4) != 0) {
        return corrupt(asset, fmt::format("the first four bytes are {}, not {}",
                                          byte_list(bytes.first(4)), byte_list(Bytes(kMagic, 4))));
    }
    // The last 8 bytes hold the checksum. It is verified before any header field is used, so a
    // damaged count or version is reported as a checksum mismatch.
    const std::size_t body = bytes.size() - 8;
    const std::uint64_t stated = le::get_u64(bytes, body);
    const std::uint64_t actual = cipher::framed_checksum(bytes.first(body));
    if (stated != actual) {
        return corrupt(asset,
                       fmt::format("the file states checksum {:016x} but its bytes give {:016x}",
                                   stated, actual));
    }
    const std::uint16_t version = le::get_u16(bytes, 4);
    if (version != kBakedTerrainVersion) {
        return corrupt(asset,
                       fmt::format("this file is baked format version {}, this engine reads {}",
                                   version, kBakedTerrainVersion));
    }
    const std::uint16_t reserved = le::get_u16(bytes, 12);
    if (reserved != 0) {
        return corrupt(asset, fmt::format("the reserved field is {} instead of zero", reserved));
    }
    const std::uint32_t width = le::get_u16(bytes, 6);
    const std::uint32_t height = le::get_u16(bytes, 8);
    const std::uint32_t players = le::get_u16(bytes, 10);
    const std::uint64_t seed = le::get_u64(bytes, 14);
    const std::uint32_t starts = le::get_u32(bytes, 22);
    const std::uint32_t blossoms = le::get_u32(bytes, 26);
    const std::uint32_t tiles = width * height;  // at most 65535², fits
    const std::uint64_t grid = (static_cast<std::uint64_t>(tiles) + 1) / 2;
    // Computed in 64 bits because two 32-bit counts times four can exceed 32 bits. A 3x3 map with
    // 2 starts and 1 blossom adds 2 * 5 + 4 * 3 = 22 bytes to the minimum. Demanding an exact
    // match here keeps later reads in bounds and stops a false count from causing a huge
    // allocation.
    const std::uint64_t expected =
        kBakedTerrainMinBytes + 2 * grid + 4 * (static_cast<std::uint64_t>(starts) + blossoms);
    if (expected != bytes.size()) {
        return corrupt(asset,
                       fmt::format("a {}x{} map with {} starts and {} blossoms is {} bytes, this "
                                   "file is {}",
                                   width, height, starts, blossoms, expected, bytes.size()));
    }
    const std::size_t g = static_cast<std::size_t>(grid);
    ENGINE_TRY_ASSIGN(auto ground_values,
                      unpack_nibbles(bytes.subspan(30, g), tiles, asset, "ground"));
    ENGINE_TRY_ASSIGN(auto amounts,
                      unpack_nibbles(bytes.subspan(30 + g, g), tiles, asset, "morvane"));
    // A nibble can hold up to 15 whatever the number of ground kinds, so each value is checked
    // before it is cast to the enum further down.
    for (std::uint32_t i = 0; i < tiles; ++i) {
        if (ground_values[i] >= terrain::kGroundKindCount) {
            return corrupt(asset, fmt::format("tile {} holds ground kind {}, which does not exist",
                                              i, ground_values[i]));
        }
    }
    for (std::uint32_t i = 0; i < tiles; ++i) {
        if (amounts[i] > terrain::kMaxAmount) {
            return corrupt(asset, fmt::format("tile {} holds morvane {}, above the maximum {}", i,
                                              amounts[i], terrain::kMaxAmount));
        }
    }
    // The tile lists follow both grids; for a 3x3 map, g is 5 and the starts begin at byte 40. The
    // blossoms carry on from wherever the starts end.
    std::size_t at = 30 + 2 * g;
    std::vector<std::uint32_t> start_tiles(starts);
    for (auto& tile : start_tiles) {
        tile = le::get_u32(bytes, at);
        at += 4;
    }
    std::vector<std::uint32_t> blossom_tiles(blossoms);
    for (auto& tile : blossom_tiles) {
        tile = le::get_u32(bytes, at);
        at += 4;
    }
    std::vector<Ground> ground(tiles);
    for (std::uint32_t i = 0; i < tiles; ++i) ground[i] = static_cast<Ground>(ground_values[i]);
    auto map =
        Terrain::from_parts(width, height, players, seed, std::move(ground), std::move(amounts),
                            std::move(start_tiles), std::move(blossom_tiles));
    // Parts that from_parts rejects are reported as a corrupt asset, keeping its message.
    if (!map.ok()) return corrupt(asset, map.error().message());
    return std::move(map).value();
}

// Parsing, the source checksum and the source size all use this one read, so they describe the
// same bytes even if the file changes on disk meanwhile.
engine_core::Result<BakedBytes> prepare_terrain(const std::filesystem::path& source,
                                                std::string_view relative) {
    const auto file = whole_file::read(source, engine_core::files::bounds::kMap);
    auto map = Terrain::parse_read(file, source);
    if (!map.ok()) {
        // A map that does not parse becomes a refusal naming the source; an error with any other
        // code is passed on unchanged.
        if (map.error().code() == ErrorCode::MapParseFailed) {
            return refused(source, relative, map.error().message());
        }
        return std::move(map).error();
    }
    auto bytes = write_baked_terrain(*map);
    // The writer knows nothing of the source, so its message is wrapped here to add the path and
    // the relative name.
    if (!bytes.ok()) return refused(source, relative, bytes.error().message());
    return BakedBytes{baked_relative_name(relative), BakedKind::Terrain, std::move(bytes).value(),
                      bytes_checksum(file.bytes), file.bytes.size()};
}

// An error from preparation returns before write_baked is called, so a refused source writes no
// output.
engine_core::Result<BakeResult> bake_terrain(const std::filesystem::path& source,
                                             std::string_view relative,
                                             const std::filesystem::path& out_dir) {
    ENGINE_TRY_ASSIGN(BakedBytes baked, prepare_terrain(source, relative));
    return write_baked(relative, baked, out_dir);
}

}  // namespace engine_assets::bake
