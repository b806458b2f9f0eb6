#pragma once
// The map: a grid of tiles with a ground kind and a morvane amount each, the
// start tile of every player and the blossom tiles the resource grows back from.
// A Terrain is immutable and always valid: from_parts checks every invariant,
// and every other way of making one (text, baked file) goes through it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::terrain {

using engine_core::Result;

/// Ground kind of a tile; the value is its digit in the map text and its nibble
/// in the baked file.
enum class Ground : std::uint8_t {
    Earth = 0,
    Sand = 1,
    Rubble = 2,
    Cliff = 3,
    Water = 4,
    Tree = 5,
    Road = 6,
};

inline constexpr std::uint8_t kGroundKindCount = 7;
inline constexpr std::array<Ground, kGroundKindCount> kAllGrounds{
    Ground::Earth, Ground::Sand, Ground::Rubble, Ground::Cliff,
    Ground::Water, Ground::Tree, Ground::Road};

/// The word tools list the kind under ("earth", "sand", ...).
std::string_view ground_word(Ground ground);

/// Cliff, water and tree stop the flood; the others can be walked.
constexpr bool ground_blocks(Ground ground) {
    return ground == Ground::Cliff || ground == Ground::Water || ground == Ground::Tree;
}

/// Largest accepted edge in tiles.
inline constexpr std::uint32_t kMaxEdge = 1024;
/// Largest accepted morvane amount of one tile.
inline constexpr std::uint8_t kMaxAmount = 12;

class Terrain {
public:
    /// Builds a map from its parts after checking, in order: edges, grid lengths,
    /// players against starts, amounts, the start list, the blossom list, and that
    /// at least one blossom exists. Every refusal is MAP_PARSE_FAILED without file.
    static Result<Terrain> from_parts(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t players, std::uint64_t seed,
                                      std::vector<Ground> ground,
                                      std::vector<std::uint8_t> amounts,
                                      std::vector<std::uint32_t> starts,
                                      std::vector<std::uint32_t> blossoms);

    /// Reads the strict map text; `source` becomes the file of every error
    /// (a path's display text, or "<built in>").
    static Result<Terrain> parse_text(std::string_view text, std::string_view source);
    /// Reads a map text file whole and parses it under the path's display text.
    static Result<Terrain> load_text(const std::filesystem::path& path);
    /// Parses what reading `path` whole with the map's bound gave, with the
    /// messages of load_text: for a reader that needs the bytes themselves too.
    static Result<Terrain> parse_read(const engine_core::files::ReadOutcome& file,
                                      const std::filesystem::path& path);
    /// The canonical text form; parse_text gives this map back.
    std::string to_text() const;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t players() const { return players_; }
    std::uint64_t seed() const { return seed_; }
    /// width × height ground kinds, row by row (index = y × width + x).
    const std::vector<Ground>& ground() const { return ground_; }
    /// width × height morvane amounts 0 to 12, same order as ground().
    const std::vector<std::uint8_t>& amounts() const { return amounts_; }
    /// One tile per player, in player order.
    const std::vector<std::uint32_t>& starts() const { return starts_; }
    /// Strictly ascending blossom tiles, at least one.
    const std::vector<std::uint32_t>& blossoms() const { return blossoms_; }
    /// width × height, at most 1,048,576.
    std::uint32_t tile_count() const { return width_ * height_; }

    /// One flag per tile (1 reached, 0 not): the 4-connected region of walkable
    /// tiles around `start`. A blocked or out-of-range start reaches nothing.
    std::vector<std::uint8_t> flood_from(std::uint32_t start) const;
    /// Tiles reached by the flood from the first start tile.
    std::uint32_t reachable_tiles() const;
    /// True when the flood from the first start tile reaches every start tile.
    bool starts_are_mutually_reachable() const;
    std::uint64_t morvane_total() const;
    std::uint64_t morvane_tile_count() const;

    /// Folds the whole map into a hasher the caller owns.
    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const;
    engine_core::checksum::Checksum checksum() const;

    bool operator==(const Terrain&) const = default;

private:
    Terrain() = default;

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t players_ = 0;
    std::uint64_t seed_ = 0;
    std::vector<Ground> ground_;
    std::vector<std::uint8_t> amounts_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> blossoms_;
};

}  // namespace engine_assets::terrain
