/*
 * Checks the decal field from creation to removal: the ranges of its random sizes and colours, the
 * cap that pushes out the oldest entry, the fade with age and the repeatability of a seed. The
 * tests add tracks and craters, age them with tick_n and read either the stored decals or the
 * quads made from them.
 */
#include <gtest/gtest.h>

#include <array>

#include "spiele/morvane/effekte/decals.hpp"

namespace morvane::decals {
namespace {

// Splits a packed colour into bytes, red lowest and alpha highest.
std::array<std::uint8_t, 4> bytes(Rgba c) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
            static_cast<std::uint8_t>(c >> 24)};
}

TEST(Decals, SizesAndColoursStayInTheirRanges) {
    DecalField field(912545);
    for (int i = 0; i < 48; ++i) {
        field.track(1.0f, 2.0f);
        const Decal& t = field.decals.back();
        EXPECT_TRUE(t.w >= 7 && t.w <= 9);
        EXPECT_EQ(t.h, t.w / 2);
        EXPECT_EQ(t.lifetime, 70u);
        const auto s = bytes(t.color_start);
        EXPECT_TRUE(s[0] >= 42 && s[0] <= 45 && s[1] == s[0] - 4 && s[2] == 34 && s[3] == 90);
        // The end colour has alpha 0, so a track fades out completely.
        EXPECT_EQ(t.color_end, Rgba{26u | 24u << 8 | 22u << 16});

        field.crater(3.0f, 4.0f);
        const Decal& c = field.decals.back();
        EXPECT_TRUE(c.w >= 14 && c.w <= 19);
        EXPECT_EQ(c.h + 3, c.w);
        EXPECT_EQ(c.lifetime, 150u);
        const auto cs = bytes(c.color_start);
        EXPECT_TRUE(cs[1] >= 28 && cs[1] <= 39 && cs[0] - cs[1] >= 3 && cs[0] - cs[1] <= 8 && cs[2] == 24 && cs[3] == 150);
    }
    // The loop adds 96 decals, so this holds only while kMaxDecals is at most 96.
    EXPECT_EQ(field.decals.size(), kMaxDecals);
}

TEST(Decals, FullFieldDropsTheOldest) {
    DecalField field(1);
    for (std::size_t i = 0; i < kMaxDecals; ++i) field.track(static_cast<float>(i), 0.0f);
    field.crater(500.0f, 0.0f);
    ASSERT_EQ(field.decals.size(), kMaxDecals);
    // The track at x = 0 was pushed out by the crater, so the one at x = 1 is now in front.
    EXPECT_EQ(field.decals.front().x, 1.0f);
    EXPECT_EQ(field.decals.back().x, 500.0f);
}

TEST(Decals, AgeingFadesAndRemoves) {
    DecalField field(4);
    field.track(10.0f, 20.0f);
    const Decal fresh = field.decals[0];
    field.tick_n(0);
    EXPECT_EQ(field.decals[0], fresh);
    // Half of the lifetime of 70, so each channel must lie midway between start and end.
    field.tick_n(35);
    const auto q = field.quads(7, 3, 40);
    ASSERT_EQ(q.size(), 1u);
    // The random part of the red channel, 0 to 3, which green shares. The + 1 in the checks below
    // rounds halves up: with k = 3 red is (45 + 26 + 1) / 2 = 36.
    const std::uint8_t k = bytes(fresh.color_start)[0] - 42;
    // Halfway from (42 + k, 38 + k, 34, 90) to (26, 24, 22, 0).
    EXPECT_EQ(q[0].tint[0], static_cast<std::uint8_t>((42 + k + 26 + 1) / 2));
    EXPECT_EQ(q[0].tint[1], static_cast<std::uint8_t>((38 + k + 24 + 1) / 2));
    EXPECT_EQ(q[0].tint[2], 28);
    EXPECT_EQ(q[0].tint[3], 45);
    EXPECT_EQ(q[0].cell, 7u);
    EXPECT_EQ(q[0].key.layer, 3);
    EXPECT_EQ(q[0].key.tie, 40u);
    EXPECT_EQ(q[0].key.row, 20);
    EXPECT_EQ(q[0].key.column, 10);
    EXPECT_EQ(q[0].width, fresh.w);
    field.tick_n(35);
    EXPECT_TRUE(field.decals.empty());
    EXPECT_TRUE(field.quads(7, 3, 0).empty());
}

TEST(Decals, AgeSaturatesAndSameSeedRepeats) {
    DecalField a(99), b(99);
    for (int i = 0; i < 5; ++i) {
        a.crater(0.0f, 0.0f);
        b.crater(0.0f, 0.0f);
    }
    EXPECT_EQ(a.decals, b.decals);
    // With wrapping arithmetic the age would become 0xf0, far below the lifetime, and the decal
    // would stay. It has to stop at 0xffffffff, which reaches the lifetime and removes it.
    a.decals[0].lifetime = 0xffffffffu;
    a.decals[0].age = 0xfffffff0u;
    a.tick_n(0x100);
    EXPECT_TRUE(a.decals.empty());
}

}  // namespace
}  // namespace morvane::decals
