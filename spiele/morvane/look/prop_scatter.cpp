/*
 * Turns a terrain into a fixed list of decorative props by hashing tile coordinates, so equal
 * terrains give equal lists. prop_field walks the inner tiles row by row, passes over those that
 * must stay free, and hashes each remaining tile into a roll and its 3 × 3 block into a density.
 * pick_list turns ground, roll and density into a list of prop indices, from which a second tile
 * hash takes one.
 */
#include "spiele/morvane/look/prop_scatter.hpp"

#include <array>
#include <bit>
#include <cstdlib>
#include <span>
#include <utility>

namespace morvane::look {

namespace {

constexpr std::uint64_t kRowMul = 0xc2b2ae3d27d4eb4fULL;
constexpr std::uint64_t kColumnMul = 0x9e3779b97f4a7c15ULL;
// The salts keep the three hashes apart; without them the pick within a list would follow from the
// same value that decided whether the tile gets a prop.
constexpr std::uint64_t kBlockSalt = 0x150a854e98c8bb9cULL;
constexpr std::uint64_t kTileSalt = 0x6c709e9c36ec880eULL;
constexpr std::uint64_t kPickSalt = 0xb9a6802d61a08d28ULL;
constexpr std::uint32_t kTieBase = 1u << 30;
/// A start keeps this many tiles clear around it in both axes.
constexpr std::int64_t kStartClearance = 6;

constexpr std::uint64_t mix(std::uint64_t z) {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ULL;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return z;
}

// An index listed more than once is drawn more often: 1 fills two of the 13 places here, 0 only
// one.
constexpr std::array<std::uint16_t, 13> kNature{0, 1, 1, 2, 3, 4, 4, 5, 5, 6, 7, 8, 9};
constexpr std::array<std::uint16_t, 14> kForest{0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 3, 4, 4, 5};
constexpr std::array<std::uint16_t, 12> kBuildings{10, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr std::array<std::uint16_t, 10> kClutter{38, 39, 40, 41, 42, 43, 44, 45, 46, 49};
constexpr std::array<std::uint16_t, 10> kRoadside{27, 28, 29, 21, 22, 23, 24, 25, 26, 51};
constexpr std::array<std::uint16_t, 8> kWreckage{47, 48, 50, 50, 44, 45, 41, 12};
constexpr std::array<std::uint16_t, 4> kRocks{7, 8, 8, 50};
constexpr std::array<std::uint16_t, 8> kStreet{30, 31, 32, 33, 34, 37, 35, 36};

using List = std::span<const std::uint16_t>;

/// The list a tile draws from, or an empty one for no prop.
List pick_list(std::uint8_t ground, std::uint64_t o, std::uint64_t t) {
    // o runs from 0 to 999 and t from 0 to 99; the first threshold above o wins. On ground 0 with
    // t = 20, rolls below 60 give nature, below 68 buildings, below 83 clutter, below 89 roadside,
    // and the rest nothing, so a higher t adds nature only.
    switch (ground) {
        case 0:
            if (o < t + 40) return kNature;
            if (o < t + 48) return kBuildings;
            if (o < t + 63) return kClutter;
            if (o < t + 69) return kRoadside;
            return {};
        case 1: {
            const std::uint64_t v = t / 2;
            if (o < v + 25) return kNature;
            if (o < v + 43) return kClutter;
            if (o < v + 47) return kBuildings;
            return {};
        }
        case 2:
            if (o < 200) return kWreckage;
            if (o < 230) return kClutter;
            return {};
        case 3:
            if (o < 140) return kRocks;
            return {};
        case 5:
            if (o <= 719) return t >= 41 ? List(kForest) : List(kNature);
            return {};
        case 6:
            if (o < 90) return kStreet;
            return {};
        default:
            return {};
    }
}

}  // namespace

std::vector<PropInstance> prop_field(const engine_assets::terrain::Terrain& terrain) {
    std::vector<PropInstance> props;
    const std::uint32_t width = terrain.width();
    const std::uint32_t height = terrain.height();
    if (width < 3 || height < 3) return props;

    std::vector<std::pair<std::int64_t, std::int64_t>> starts;
    for (std::uint32_t t : terrain.starts()) {
        if (t < terrain.tile_count()) starts.emplace_back(t % width, t / width);
    }
    const auto& ground = terrain.ground();
    const auto& amounts = terrain.amounts();

    for (std::uint32_t y = 1; y + 1 < height; ++y) {
        const std::uint64_t rowseed = std::rotl(std::uint64_t{y} * kRowMul, 32);
        const std::uint64_t blockseed = std::rotl(std::uint64_t{y / 3} * kRowMul, 32) ^ kBlockSalt;
        for (std::uint32_t x = 1; x + 1 < width; ++x) {
            const std::size_t index = std::size_t{y} * width + x;
            const auto kind = static_cast<std::uint8_t>(ground[index]);
            if (kind == 4 || amounts[index] != 0) continue;
            bool near_start = false;
            for (const auto& [sx, sy] : starts) {
                // Both axes must be within reach, so the cleared area is a square: a start at
                // column 10, row 10 clears columns and rows 4 to 16.
                if (std::llabs(std::int64_t{x} - sx) <= kStartClearance &&
                    std::llabs(std::int64_t{y} - sy) <= kStartClearance) {
                    near_start = true;
                    break;
                }
            }
            if (near_start) continue;

            const std::uint64_t m = std::uint64_t{x} * kColumnMul ^ rowseed;
            const std::uint64_t o = mix(m ^ kTileSalt) % 1000;
            // Dividing by 3 gives the tiles of one block the same t, which makes dense and sparse
            // patches instead of even noise.
            const std::uint64_t t = mix(std::uint64_t{x / 3} * kColumnMul ^ blockseed) % 100;
            const List list = pick_list(kind, o, t);
            if (list.empty()) continue;
            const std::uint16_t prop = list[mix(m ^ kPickSalt) % list.size()];
            // The size is read before the push, so the first prop gets exactly kTieBase.
            props.push_back(PropInstance{x, y, kTieBase + static_cast<std::uint32_t>(props.size()), prop});
        }
    }
    return props;
}

}  // namespace morvane::look
