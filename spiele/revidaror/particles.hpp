#pragma once
// Short-lived coloured squares in image-pixel space (sparks, smoke, dust, tracer
// dots). The field draws its randomness from its own PCG32 generator, so effects
// never touch the simulation's numbers.

#include <cstdint>
#include <vector>

#include "engine/render/sprite.hpp"

namespace revidaror::particles {

/// RGBA8, red in the lowest byte.
using Rgba = std::uint32_t;

struct Particle {
    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    std::uint32_t age = 0;
    /// Removed once `age` reaches it.
    std::uint32_t lifetime = 1;
    Rgba color_start = 0;
    Rgba color_end = 0;
    /// Edge in pixels; 0 is drawn as 1.
    std::uint32_t size = 1;
    std::uint32_t cell = 0;
    /// 0 bright (flash, tracer), 1 and 2 soft (smoke, dust).
    std::uint8_t group = 0;

    /// The colour at the particle's age, running linearly from start to end.
    Rgba color() const;
    engine_render::sprite::SpriteQuad quad(std::uint8_t layer, std::uint32_t tie) const;

    bool operator==(const Particle&) const = default;
};

struct Emission {
    std::uint32_t count = 0;
    float speed_min = 0.0f;
    float speed_max = 0.0f;
    /// Inclusive range in ticks.
    std::uint32_t life_min = 0;
    std::uint32_t life_max = 0;
    Rgba color_start = 0;
    Rgba color_end = 0;
    std::uint32_t size = 1;
    std::uint32_t cell = 0;
    std::uint8_t group = 0;
};

class ParticleField {
public:
    /// An empty field whose generator is seeded with `seed`.
    explicit ParticleField(std::uint64_t seed = 0, float gravity = 0.0f);

    /// Empties the field and seeds its generator afresh.
    void reset(std::uint64_t seed, float gravity);

    /// Appends `count` particles at (x, y), flying in random directions.
    void emit(float x, float y, const Emission& emission);
    /// One tick: gravity, motion, ageing, then the expired particles go.
    void tick();
    void tick_n(std::uint32_t n);
    /// Pass 2: the bright particles (group 0); pass 1: all others. Ties count up from `first_tie`.
    std::vector<engine_render::sprite::SpriteQuad> quads(std::uint8_t pass, std::uint8_t layer,
                                                         std::uint32_t first_tie) const;

    std::vector<Particle> particles;
    std::uint64_t rng_state = 0;
    std::uint64_t rng_increment = 0;
    /// Added to every particle's vertical speed each tick; positive is down the screen.
    float gravity = 0.0f;

private:
    std::uint32_t draw();
    float draw_unit();
};

/// Round to nearest, halves away from zero, saturating into i32.
std::int32_t round_to_i32(float value);
/// One channel of a fade: start + (end - start) * t, rounded and clamped to a byte.
std::uint8_t fade_channel(std::uint8_t start, std::uint8_t end, float t);
/// The fade of two RGBA8 colours at t in 0..1.
Rgba fade_color(Rgba start, Rgba end, float t);
/// age / lifetime as a 32-bit float, 1 for lifetime 0, at most 1.
float life_fraction(std::uint32_t age, std::uint32_t lifetime);

}  // namespace revidaror::particles
