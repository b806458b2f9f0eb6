/*
 * Checks particle emission, motion and quad output with fixed seeds. The generator is observed
 * from outside: draws_since replays it from the seed until its state matches the field's, so the
 * tests can pin down how many numbers emit takes as well as what it produces.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/core/pcg32.hpp"
#include "spiele/revidaror/particles.hpp"

namespace revidaror::particles {
namespace {

/// Draws made since seeding: counts generator steps by replaying from the seed state.
std::uint32_t draws_since(const ParticleField& field, std::uint64_t seed) {
    // The replay leaves the increment at its default, so it can match only if the field was seeded
    // with the same one. A result of 1000 means no match was found.
    std::uint64_t state = engine_core::pcg32::seed_state(seed);
    for (std::uint32_t n = 0; n < 1000; ++n) {
        if (state == field.rng_state) return n;
        engine_core::pcg32::next_u32(state);
    }
    return 1000;
}

// Opaque red fading to transparent green; speeds and lifetimes stay 0 unless the test sets them.
Emission burst(std::uint32_t count) {
    Emission e;
    e.count = count;
    e.color_start = 0xff0000ffu;
    e.color_end = 0x0000ff00u;
    return e;
}

TEST(Particles, DrawsPerParticleFollowTheRanges) {
    struct Case {
        float speed_min, speed_max;
        std::uint32_t life_min, life_max, count, draws;
    };
    const Case cases[] = {
        {0, 0, 5, 5, 0, 0},    // nothing emitted, nothing drawn
        {0, 0, 5, 5, 3, 3},    // angle only
        {1, 2, 5, 5, 3, 6},    // angle and speed
        {0, 0, 4, 9, 2, 4},    // angle and lifetime
        {1, 1, 0, 0, 1, 1},    // equal speeds draw no speed
    };
    for (const Case& c : cases) {
        ParticleField field(5, 0.0f);
        Emission e = burst(c.count);
        e.speed_min = c.speed_min;
        e.speed_max = c.speed_max;
        e.life_min = c.life_min;
        e.life_max = c.life_max;
        field.emit(1.0f, 2.0f, e);
        EXPECT_EQ(field.particles.size(), c.count);
        EXPECT_EQ(draws_since(field, 5), c.draws) << c.count << " " << c.life_min << ".." << c.life_max;
        for (const Particle& p : field.particles) {
            // Fixed limits of 0 give a lifetime of 1, so both bounds are raised to 1 here.
            EXPECT_GE(p.lifetime, std::max(c.life_min, 1u));
            EXPECT_LE(p.lifetime, std::max(c.life_max, 1u));
        }
    }
}

TEST(Particles, FullLifetimeRangeNeitherOverflowsNorDividesByZero) {
    ParticleField field(9, 0.0f);
    Emission e = burst(8);
    e.life_min = 0;
    // The range holds 2^32 lifetimes, a count that would wrap to 0 in 32 bits and then serve as a
    // divisor.
    e.life_max = std::numeric_limits<std::uint32_t>::max();
    field.emit(0.0f, 0.0f, e);
    ASSERT_EQ(field.particles.size(), 8u);
    EXPECT_EQ(draws_since(field, 9), 16u);  // one angle and one lifetime draw each, never rejected
}

TEST(Particles, GravityAgeAndRemoval) {
    ParticleField field(1, 0.1f);
    Emission e = burst(1);
    e.life_min = e.life_max = 10;
    field.emit(0.0f, 0.0f, e);
    field.tick_n(0);
    EXPECT_EQ(field.particles[0].y, 0.0f);
    // The burst starts at rest and gains 0.1 of speed per tick, so the steps are 0.1, 0.2 and 0.3.
    const float falls[] = {0.1f, 0.3f, 0.6f};
    for (float fall : falls) {
        field.tick();
        EXPECT_NEAR(field.particles[0].y, fall, 1e-6f);
    }
    field.tick_n(2);
    EXPECT_EQ(field.particles[0].age, 5u);
    // Red, green and alpha each stand at 128, while blue is 0 at both ends.
    EXPECT_EQ(field.particles[0].color(), 0x80008080u);  // halfway: 127.5 rounds up
    // Age 9 is still below the lifetime of 10; the single tick after it reaches 10 and removes the
    // particle.
    field.tick_n(4);
    EXPECT_EQ(field.particles.size(), 1u);
    field.tick();
    EXPECT_TRUE(field.particles.empty());
}

TEST(Particles, QuadsSelectTheirPassAndCountTies) {
    ParticleField field(3, 0.0f);
    Emission e = burst(1);
    e.size = 0;
    e.cell = 12;
    for (std::uint8_t group : {0, 1, 2, 0}) {
        e.group = group;
        field.emit(10.0f, 20.5f, e);
    }
    const auto bright = field.quads(2, 4, 100);
    ASSERT_EQ(bright.size(), 2u);
    EXPECT_EQ(bright[0].key.tie, 100u);
    EXPECT_EQ(bright[1].key.tie, 101u);
    const auto soft = field.quads(1, 4, 7);
    ASSERT_EQ(soft.size(), 2u);
    EXPECT_EQ(soft[1].key.tie, 8u);

    const auto& q = bright[0];
    EXPECT_EQ(q.width, 1u);
    EXPECT_EQ(q.height, 1u);
    EXPECT_EQ(q.x, 10);  // 9.5 rounds away from zero
    // The corner is 20.5 - 0.5 = 20, while the row rounds the centre, 20.5, to 21.
    EXPECT_EQ(q.y, 20);
    EXPECT_EQ(q.key.row, 21);
    EXPECT_EQ(q.key.column, 10);
    EXPECT_EQ(q.key.layer, 4);
    EXPECT_EQ(q.cell, 12u);
    EXPECT_EQ(q.tint, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace revidaror::particles
