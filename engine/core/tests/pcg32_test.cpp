/*
 * Pins the seeded state and first output for seed 0, and checks that 1000 floats from seed 42 lie
 * in [0, 1).
 */
#include "engine/core/pcg32.hpp"

#include <gtest/gtest.h>

namespace pcg32 = engine_core::pcg32;

TEST(Pcg32, SeedZero) {
    std::uint64_t state = pcg32::seed_state(0);
    EXPECT_EQ(state, 0x1a08ee1184ba6d32ULL);
    EXPECT_EQ(pcg32::next_u32(state), 0xe823a24eu);
}

TEST(Pcg32, FloatsLieInUnitInterval) {
    pcg32::Pcg32 rng(42);
    for (int i = 0; i < 1000; ++i) {
        float f = rng.next_f32();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
}
