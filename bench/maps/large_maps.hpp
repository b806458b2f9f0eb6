#pragma once
// Two legal 1024 x 1024 maps for two players, for timing whole matches where the
// map's area is far larger than the work a match does on it: one with morvane on
// every tile, one with sparse fields between lakes and cliff ridges.

#include <cstdint>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/pcg32.hpp"
#include "engine/core/result.hpp"

namespace bench_maps {

inline constexpr std::uint32_t kEdge = 1024;

struct Parts {
    std::vector<engine_assets::terrain::Ground> ground =
        std::vector<engine_assets::terrain::Ground>(kEdge * kEdge,
                                                    engine_assets::terrain::Ground::Earth);
    std::vector<std::uint8_t> amounts = std::vector<std::uint8_t>(kEdge * kEdge, 0);
};

inline std::uint32_t tile(std::uint32_t x, std::uint32_t y) {
    return y * kEdge + x;
}

/// Starts a fifth of the way in from opposite corners.
inline std::vector<std::uint32_t> starts() {
    return {tile(200, 200), tile(823, 823)};
}

/// Fills the disc of `radius` around (cx, cy) with `ground` and, unless 0, `amount`.
inline void disc(Parts& parts, std::int64_t cx, std::int64_t cy, std::int64_t radius,
                 engine_assets::terrain::Ground ground, std::uint8_t amount) {
    for (std::int64_t y = cy - radius; y <= cy + radius; ++y) {
        for (std::int64_t x = cx - radius; x <= cx + radius; ++x) {
            if (x < 0 || y < 0 || x >= kEdge || y >= kEdge) continue;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
            const auto t = static_cast<std::size_t>(y * kEdge + x);
            parts.ground[t] = ground;
            if (amount != 0) parts.amounts[t] = amount;
        }
    }
}

inline engine_assets::terrain::Terrain finish(Parts parts, std::uint64_t seed) {
    // A blossom every 4099 tiles, strictly ascending.
    std::vector<std::uint32_t> blossoms;
    for (std::uint32_t t = 2049; t < kEdge * kEdge; t += 4099) blossoms.push_back(t);
    return engine_core::expect(engine_assets::terrain::Terrain::from_parts(
                                   kEdge, kEdge, 2, seed, std::move(parts.ground),
                                   std::move(parts.amounts), starts(), std::move(blossoms)),
                               "the large benchmark map is valid");
}

/// Open earth with morvane on every tile, 1 to 12 in a diagonal pattern.
inline engine_assets::terrain::Terrain rich_map() {
    Parts parts;
    for (std::uint32_t y = 0; y < kEdge; ++y) {
        for (std::uint32_t x = 0; x < kEdge; ++x) {
            parts.amounts[tile(x, y)] = static_cast<std::uint8_t>(1 + (x * 5 + y * 3) % 12);
        }
    }
    return finish(std::move(parts), 1024001);
}

/// Open earth and sand with scattered lakes, tree stands and cliff spots, a field
/// beside each base and a few hundred small fields over the whole map.
inline engine_assets::terrain::Terrain sparse_map() {
    using engine_assets::terrain::Ground;
    Parts parts;
    engine_core::pcg32::Pcg32 rng(1024002);
    const auto coordinate = [&] { return static_cast<std::int64_t>(rng.next_u32() % kEdge); };
    for (int i = 0; i < 1500; ++i) {
        const std::int64_t x = coordinate();
        const std::int64_t y = coordinate();
        const std::uint32_t kind = rng.next_u32() % 4;
        const Ground ground = kind == 0   ? Ground::Water
                              : kind == 1 ? Ground::Tree
                              : kind == 2 ? Ground::Cliff
                                          : Ground::Sand;
        disc(parts, x, y, 1 + static_cast<std::int64_t>(rng.next_u32() % 6), ground, 0);
    }
    for (int i = 0; i < 300; ++i) {
        disc(parts, coordinate(), coordinate(), 2 + static_cast<std::int64_t>(rng.next_u32() % 4),
             Ground::Earth, static_cast<std::uint8_t>(4 + rng.next_u32() % 9));
    }
    // Clear ground around each base with a home field a short haul away.
    for (const std::uint32_t s : starts()) {
        const std::int64_t sx = s % kEdge;
        const std::int64_t sy = s / kEdge;
        disc(parts, sx, sy, 14, Ground::Earth, 0);
        for (std::int64_t y = sy - 14; y <= sy + 14; ++y) {
            for (std::int64_t x = sx - 14; x <= sx + 14; ++x)
                parts.amounts[static_cast<std::size_t>(y * kEdge + x)] = 0;
        }
        disc(parts, sx + 9, sy + 6, 4, Ground::Earth, 10);
    }
    return finish(std::move(parts), 1024002);
}

}  // namespace bench_maps
