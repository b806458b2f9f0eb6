/*
 * Emits, moves and draws short-lived particles kept in one vector. The emit method appends
 * particles whose angle, speed and lifetime come from the field's PCG32 state, tick advances them
 * and drops the expired ones, and quads turns the survivors into sprite quads coloured by age. The
 * order and number of draws shape the result: only emit draws, so the same seed and the same emit
 * calls give the same particles whatever ticks run between them.
 */
#include "spiele/revidaror/particles.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"
#include "engine/core/pcg32.hpp"

namespace revidaror::particles {

namespace {
constexpr float kTwoPi = 6.2831855f;
}  // namespace

std::int32_t round_to_i32(float value) { return engine_core::saturating_cast<std::int32_t>(std::round(value)); }

std::uint8_t fade_channel(std::uint8_t start, std::uint8_t end, float t) {
    const float s = static_cast<float>(start);
    const float e = static_cast<float>(end);
    // Working in float lets a channel fall as well as rise: 255 to 0 at t = 0.5 gives 127.5,
    // stored as 128.
    const float v = std::round(s + (e - s) * t);
    return static_cast<std::uint8_t>(std::clamp(engine_core::saturating_cast<std::int32_t>(v), 0, 255));
}

Rgba fade_color(Rgba start, Rgba end, float t) {
    Rgba out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const auto s = static_cast<std::uint8_t>(start >> shift);
        const auto e = static_cast<std::uint8_t>(end >> shift);
        out |= static_cast<Rgba>(fade_channel(s, e, t)) << shift;
    }
    return out;
}

float life_fraction(std::uint32_t age, std::uint32_t lifetime) {
    if (lifetime == 0) return 1.0f;
    return std::min(static_cast<float>(age) / static_cast<float>(lifetime), 1.0f);
}

Rgba Particle::color() const { return fade_color(color_start, color_end, life_fraction(age, lifetime)); }

engine_render::sprite::SpriteQuad Particle::quad(std::uint8_t layer, std::uint32_t tie) const {
    const std::uint32_t s = std::max(size, 1u);
    const float half = static_cast<float>(s) / 2.0f;
    engine_render::sprite::SpriteQuad q;
    // The particle's position is its centre, so the corner lies half an edge up and left, while
    // the key below uses the centre itself.
    q.x = round_to_i32(x - half);
    q.y = round_to_i32(y - half);
    q.width = s;
    q.height = s;
    q.cell = cell;
    const Rgba c = color();
    q.tint = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
              static_cast<std::uint8_t>(c >> 24)};
    q.key.row = round_to_i32(y);
    q.key.column = round_to_i32(x);
    q.key.layer = layer;
    q.key.tie = tie;
    q.sheet = 0;
    return q;
}

ParticleField::ParticleField(std::uint64_t seed, float gravity_) { reset(seed, gravity_); }

void ParticleField::reset(std::uint64_t seed, float gravity_) {
    particles.clear();
    rng_increment = engine_core::pcg32::kIncrement;
    // The increment must be set first, because the seeding takes it as an argument.
    rng_state = engine_core::pcg32::seed_state(seed, rng_increment);
    gravity = gravity_;
}

std::uint32_t ParticleField::draw() { return engine_core::pcg32::next_u32(rng_state, rng_increment); }
float ParticleField::draw_unit() { return engine_core::pcg32::next_f32(rng_state, rng_increment); }

void ParticleField::emit(float x, float y, const Emission& e) {
    for (std::uint32_t i = 0; i < e.count; ++i) {
        const float angle = std::min(draw_unit() * kTwoPi, kTwoPi);

        const float range = e.speed_max - e.speed_min;
        float speed = 0.0f;
        // A speed is drawn only for a finite, positive range. Equal, reversed or non-finite limits
        // fall back to speed_min, or to 0 if that is not finite, and leave the generator
        // untouched.
        if (std::isfinite(range) && range > 0.0f && std::isfinite(e.speed_min)) {
            speed = std::min(e.speed_min + draw_unit() * range, e.speed_max);
        } else {
            speed = std::isfinite(e.speed_min) ? e.speed_min : 0.0f;
        }

        std::uint32_t lifetime = 0;
        if (e.life_max > e.life_min) {
            // In 64 bits: the full range spans 2^32 values.
            const std::uint64_t span = std::uint64_t{e.life_max} - e.life_min + 1;
            // The largest multiple of span within 2^32; draws at or above it are repeated, since
            // their remainders would favour the low lifetimes. For 4..9 the span is 6 and 2^32 % 6
            // is 4, so the top four values are rejected.
            const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
            std::uint64_t out = draw();
            while (out >= limit) out = draw();
            lifetime = e.life_min + static_cast<std::uint32_t>(out % span);
        } else {
            lifetime = e.life_min == 0 ? 1 : e.life_min;
        }

        Particle p;
        p.x = x;
        p.y = y;
        p.vx = speed * std::cos(angle);
        p.vy = speed * std::sin(angle);
        p.age = 0;
        p.lifetime = lifetime;
        p.color_start = e.color_start;
        p.color_end = e.color_end;
        p.size = e.size;
        p.cell = e.cell;
        p.group = e.group;
        particles.push_back(p);
    }
}

void ParticleField::tick() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        Particle p = particles[i];
        // Gravity acts before the move, so a particle at rest already falls by gravity in its
        // first tick.
        p.vy += gravity;
        p.x += p.vx;
        p.y += p.vy;
        p.age += 1;
        // The write index never passes i, so survivors close up in place and keep their emission
        // order.
        if (p.age < p.lifetime) particles[kept++] = p;
    }
    particles.resize(kept);
}

void ParticleField::tick_n(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n && !particles.empty(); ++i) tick();
}

std::vector<engine_render::sprite::SpriteQuad> ParticleField::quads(std::uint8_t pass, std::uint8_t layer,
                                                                    std::uint32_t first_tie) const {
    std::vector<engine_render::sprite::SpriteQuad> out;
    std::uint32_t tie = first_tie;
    for (const Particle& p : particles) {
        const bool bright = p.group == 0;
        // Skipped particles use up no tie, so the ties within one pass are consecutive.
        if ((pass == 2) != bright) continue;
        out.push_back(p.quad(layer, tie));
        tie += 1;
    }
    return out;
}

}  // namespace revidaror::particles
