#pragma once
// Marks drawn flat on the ground under the sprites: short vehicle tracks and
// blast craters that fade out. At most 96 at a time, the oldest dropped first.

#include <cstdint>
#include <vector>

#include "engine/render/sprite.hpp"

namespace morvane::decals {

/// RGBA8, red in the lowest byte.
using Rgba = std::uint32_t;

inline constexpr std::size_t kMaxDecals = 96;
inline constexpr std::uint32_t kTrackLifetime = 70;
inline constexpr std::uint32_t kCraterLifetime = 150;

struct Decal {
    float x = 0.0f;
    float y = 0.0f;
    /// 0 is drawn as 1.
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t age = 0;
    std::uint32_t lifetime = 0;
    Rgba color_start = 0;
    Rgba color_end = 0;

    bool operator==(const Decal&) const = default;
};

class DecalField {
public:
    /// An empty field whose generator is seeded with `seed`.
    explicit DecalField(std::uint64_t seed = 0);

    /// Empties the field and seeds its generator afresh.
    void reset(std::uint64_t seed);

    /// A track 7 to 9 pixels wide, half as high, centred at (x, y).
    void track(float x, float y);
    /// A crater 14 to 19 pixels wide, 3 less high, centred at (x, y).
    void crater(float x, float y);
    /// Ages every decal by n ticks (saturating) and drops the expired ones.
    void tick_n(std::uint32_t n);
    /// One quad per decal in list order, ties counting up from `first_tie`.
    std::vector<engine_render::sprite::SpriteQuad> quads(std::uint32_t cell, std::uint8_t layer,
                                                         std::uint32_t first_tie) const;

    std::vector<Decal> decals;
    std::uint64_t rng_state = 0;
    std::uint64_t rng_increment = 0;

private:
    std::uint32_t draw();
    /// Draws until the output is below `limit`.
    std::uint32_t draw_below(std::uint32_t limit);
    void push(const Decal& decal);
};

}  // namespace morvane::decals
