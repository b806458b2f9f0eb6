#include "spiele/morvane/effekte/decals.hpp"

#include <algorithm>
#include <limits>

#include "engine/core/pcg32.hpp"
#include "spiele/revidaror/particles.hpp"

namespace morvane::decals {

namespace {

constexpr Rgba rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

}  // namespace

DecalField::DecalField(std::uint64_t seed) { reset(seed); }

void DecalField::reset(std::uint64_t seed) {
    decals.clear();
    rng_increment = engine_core::pcg32::kIncrement;
    rng_state = engine_core::pcg32::seed_state(seed, rng_increment);
}

std::uint32_t DecalField::draw() { return engine_core::pcg32::next_u32(rng_state, rng_increment); }

std::uint32_t DecalField::draw_below(std::uint32_t limit) {
    std::uint32_t out = draw();
    while (out >= limit) out = draw();
    return out;
}

void DecalField::push(const Decal& decal) {
    if (decals.size() >= kMaxDecals) decals.erase(decals.begin());
    decals.push_back(decal);
}

void DecalField::track(float x, float y) {
    const std::uint32_t k = draw() % 4;
    const std::uint32_t v = draw_below(std::numeric_limits<std::uint32_t>::max()) % 3;
    const std::uint32_t w = 7 + v;
    push(Decal{x, y, w, w / 2, 0, kTrackLifetime, rgba(42 + k, 38 + k, 34, 90), rgba(26, 24, 22, 0)});
}

void DecalField::crater(float x, float y) {
    constexpr std::uint32_t kLimit = 4294967292u;  // 2^32 - 4: whole cycles of 6 and 12
    const std::uint32_t a = draw_below(kLimit) % 6;
    const std::uint32_t b = draw_below(kLimit) % 6;
    const std::uint32_t c = draw_below(kLimit) % 12;
    push(Decal{x, y, 14 + b, 11 + b, 0, kCraterLifetime, rgba(31 + a + c, 28 + c, 24, 150), rgba(18, 16, 15, 0)});
}

void DecalField::tick_n(std::uint32_t n) {
    if (n == 0) return;
    for (Decal& d : decals) {
        d.age = d.age > std::numeric_limits<std::uint32_t>::max() - n ? std::numeric_limits<std::uint32_t>::max()
                                                                       : d.age + n;
    }
    std::erase_if(decals, [](const Decal& d) { return d.age >= d.lifetime; });
}

std::vector<engine_render::sprite::SpriteQuad> DecalField::quads(std::uint32_t cell, std::uint8_t layer,
                                                                 std::uint32_t first_tie) const {
    using revidaror::particles::round_to_i32;
    std::vector<engine_render::sprite::SpriteQuad> out;
    out.reserve(decals.size());
    std::uint32_t tie = first_tie;
    for (const Decal& d : decals) {
        const std::uint32_t w = std::max(d.w, 1u);
        const std::uint32_t h = std::max(d.h, 1u);
        engine_render::sprite::SpriteQuad q;
        q.x = round_to_i32(d.x - static_cast<float>(w) / 2.0f);
        q.y = round_to_i32(d.y - static_cast<float>(h) / 2.0f);
        q.width = w;
        q.height = h;
        q.cell = cell;
        const Rgba c = revidaror::particles::fade_color(d.color_start, d.color_end,
                                                        revidaror::particles::life_fraction(d.age, d.lifetime));
        q.tint = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                  static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
        q.key.row = round_to_i32(d.y);
        q.key.column = round_to_i32(d.x);
        q.key.layer = layer;
        q.key.tie = tie++;
        q.sheet = 0;
        out.push_back(q);
    }
    return out;
}

}  // namespace morvane::decals
