/*
 * Checks the frame lights and the ambient quads by counting what a small world yields under a
 * fixed view. The world is filled by hand, the light or quad functions are called with a chosen
 * tick, and the tests compare list lengths, sides, tints and order keys. Since the functions
 * append to the caller's list, some tests fill it beforehand to reach a cap or to see where the
 * order keys start.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <variant>
#include <vector>

#include "engine/render/lighting.hpp"
#include "spiele/morvane/effekte/leben.hpp"
#include "spiele/morvane/effekte/licht.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"

namespace morvane::leben {
namespace {

using engine_render::lighting::PointLight;
using engine_render::sprite::SpriteQuad;
using testing::empty_world;
using testing::spawn;

// Builds the view with a valid 16 by 8 grid and then overwrites the tile size, which lets the
// tests try widths such as 0. The height stays half the width.
engine_render::iso::IsoView wide_view(std::uint32_t tile_width = 16) {
    // Tile sizes the grid rules refuse are set on the view afterwards.
    auto view = engine_render::iso::IsoView::with_zoom(engine_render::iso::IsoGrid::create(16, 8), 640, 400, 8, 8, 1);
    view.grid.tile_width = tile_width;
    view.grid.tile_height = tile_width / 2;
    return view;
}

// Takes the point lights out of the variants in their original order. Another kind of light would
// make std::get throw and fail the test.
std::vector<PointLight> points(const engine_app::game::Lighting& lighting) {
    std::vector<PointLight> out;
    for (const auto& light : lighting.lights) out.push_back(std::get<PointLight>(light));
    return out;
}

TEST(Licht, FieldGlowSamplesAtMostTwelveTiles) {
    struct Case {
        std::size_t rich;
        std::size_t lights;
    };
    const auto view = wide_view();
    EXPECT_TRUE(licht::lighting(empty_world(), view).lights.empty());
    // The step is the tile count divided by twelve, rounded up. 24 tiles give step 2 and 12
    // lights, 25 give step 3 and only 9, and 100 give step 9 and 12.
    for (const Case& c : std::vector<Case>{{0, 0}, {5, 5}, {13, 7}, {24, 12}, {25, 9}, {100, 12}}) {
        auto world = empty_world();
        parts::Field field;
        field.width = 10;
        field.amounts.assign(120, 0);
        // The offset of 3 leaves empty tiles on both sides, so the lights have to come from
        // amounts and not from the first indices.
        for (std::size_t i = 0; i < c.rich; ++i) field.amounts[i + 3] = 5;
        spawn(world, std::move(field));
        const auto lighting = licht::lighting(world, view);
        EXPECT_EQ(lighting.lights.size(), c.lights) << c.rich;
        EXPECT_TRUE(lighting.occluders.empty());
        EXPECT_EQ(lighting.ambient, (std::array<float, 3>{0.97f, 0.97f, 1.0f}));
    }
}

TEST(Licht, ShotsAndExplosionsLight) {
    auto world = empty_world();
    const auto gunner = testing::unit(world, 0, 4, 4);
    const auto gone = testing::unit(world, 0, 6, 6);
    spawn(world, parts::Shot{gunner, gunner, 0, 1, 0.0f, 3});
    spawn(world, parts::Shot{gunner, gunner, 0, 1, 0.0f, 3});
    spawn(world, parts::Shot{gone, gunner, 0, 1, 0.0f, 3});
    // The third shot keeps its source, but the source has no position any more, so that shot must
    // give no light.
    ASSERT_TRUE(world.ecs.remove<parts::Position>(gone).ok());
    world.tick = 20;
    testing::explosion(world, 20, 5, 5);
    testing::explosion(world, 8, 5, 5);
    testing::explosion(world, 2, 5, 5);  // its clip has run out
    const auto view = wide_view();
    const auto lights = points(licht::lighting(world, view));
    // Two shots and two explosions; the shot without a source position and the finished explosion
    // are missing.
    ASSERT_EQ(lights.size(), 4u);
    const auto [gx, gy] = view.point_on_image(4, 4);
    EXPECT_EQ(lights[0], lights[1]) << "a salvo lights the same point twice";
    EXPECT_EQ(lights[0].center, (std::array<float, 2>{float(gx), float(gy)}));
    EXPECT_EQ(lights[0].range, 44.0f);
    // Lights 2 and 3 are the explosions of age 0 and 12: 2.4 + 1.1 = 3.5 and 0.5 * 2.4 + 1.1 =
    // 2.3.
    EXPECT_FLOAT_EQ(lights[2].color[3], 3.5f);
    EXPECT_FLOAT_EQ(lights[3].color[3], 2.3f);
    EXPECT_EQ(lights[3].range, 92.0f);
}

TEST(Leben, TenBuildingsLitEveryOneGlows) {
    auto world = empty_world();
    for (int i = 0; i < 11; ++i) testing::building(world, 0, 4.0f + i % 4, 4.0f + i / 4, parts::BuildingKind::Kaserne);
    testing::building(world, 0, 500, 500, parts::BuildingKind::Kaserne);  // far off screen
    const auto view = wide_view();
    std::vector<engine_app::game::Light> lights;
    gebaeude_lichter(world, view, 0, lights);
    EXPECT_EQ(lights.size(), 10u);
    // Five quads already in the list show that new ones are appended and that the order key
    // continues from the list's length.
    std::vector<SpriteQuad> quads(5);
    gebaeude_glow(world, view, 113, 2, 0, {}, quads);
    // Five old quads plus one for each of the eleven buildings on screen. The limit of ten applies
    // to lights, not to glow quads.
    ASSERT_EQ(quads.size(), 16u);
    EXPECT_EQ(quads[5].key.tie, 5u);
    EXPECT_EQ(quads[15].key.tie, 15u);
    EXPECT_EQ(quads[5].cell, 113u);
    EXPECT_GE(quads[5].tint[3], 40);
    EXPECT_LE(quads[5].tint[3], 110);
}

TEST(Leben, BeaconsPulsesAndFlashes) {
    // Index 0 has no shift: lit for ticks 0 to 17, dark for 18 to 69, lit again at 70.
    for (std::uint64_t t : {0u, 17u, 18u, 69u, 70u}) EXPECT_EQ(beacon_lit(0, t), t % 70 <= 17) << t;
    // Index 2 runs four ticks ahead of index 0, so its light ends after tick 13 and returns at 66
    // instead of 70.
    EXPECT_TRUE(beacon_lit(2, 13));
    EXPECT_FALSE(beacon_lit(2, 14));
    EXPECT_TRUE(beacon_lit(2, 66));

    auto world = empty_world();
    const auto base = testing::building(world, 0, 5, 5, parts::BuildingKind::Basis);
    testing::building(world, 0, 7, 5, parts::BuildingKind::Kraftwerk);
    const auto view = wide_view();
    // The beacon timing and the glow entries below both count on the base having index 0.
    ASSERT_EQ(base.index, 0u);
    std::vector<engine_app::game::Light> lights;
    gebaeude_lichter(world, view, 5, lights);
    EXPECT_EQ(lights.size(), 4u) << "window and beacon, window and pulse";
    lights.clear();
    gebaeude_lichter(world, view, 30, lights);
    EXPECT_EQ(lights.size(), 3u) << "the beacon is dark";

    // Index 9 matches no building here. Of the two entries for index 0, one ends at the current
    // tick 30 and the other at 31, and together they must give just one flash.
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> glow{{9, 100}, {0, 30}, {0, 31}};
    std::vector<SpriteQuad> quads;
    gebaeude_glow(world, view, 1, 0, 30, glow, quads);
    ASSERT_EQ(quads.size(), 4u) << "window and flash, window and pulse";
    // The base's beacon is dark at tick 30, so its flash follows the window directly. The power
    // plant's window and pulse come after it.
    EXPECT_EQ(quads[1].tint[0], 255);
    EXPECT_GE(quads[1].tint[3], 170);
    EXPECT_EQ(quads[3].tint[0], 110);
}

TEST(Leben, SidesFollowTheTileWidth) {
    struct Case {
        std::uint32_t tile_width;
        std::uint32_t window, beacon, water, trees, sway;
    };
    // No side drops below 2, even for tile width 0. At 64 the window is a full tile wide, beacon
    // and water glint half a tile, and tree glint and crown 35.
    for (const Case& c : std::vector<Case>{{0, 2, 2, 2, 2, 2}, {4, 4, 2, 2, 2, 2}, {64, 64, 32, 32, 35, 35}}) {
        auto world = empty_world();
        testing::building(world, 0, 8, 8, parts::BuildingKind::Basis);
        const auto view = wide_view(c.tile_width);
        std::vector<SpriteQuad> quads;
        gebaeude_glow(world, view, 1, 0, 0, {}, quads);
        // Tick 0 lies in the lit part of the beacon of index 0, so there is a window quad and a
        // beacon quad.
        ASSERT_EQ(quads.size(), 2u) << c.tile_width;
        EXPECT_EQ(quads[0].width, c.window);
        EXPECT_EQ(quads[1].width, c.beacon);

        // Ground 4 and 5 everywhere near the camera: some tiles of each kind shimmer.
        std::vector<std::uint8_t> ground(16 * 16, 4);
        for (std::size_t i = 0; i < ground.size(); i += 2) ground[i] = 5;
        quads.clear();
        wasser_baum_schimmer(ground, 16, view, 1, 0, 0, quads);
        bool water = false, trees = false;
        for (const auto& q : quads) {
            // A blue of 255 marks a water glint; the other quads are tree glints, and the two
            // kinds differ in side.
            if (q.tint[2] == 255) water = water || q.width == c.water;
            else trees = trees || q.width == c.trees;
            EXPECT_TRUE(q.width == (q.tint[2] == 255 ? c.water : c.trees));
        }
        // Both kinds must occur, or the width checks in the loop could pass without testing one of
        // them.
        EXPECT_TRUE(water && trees) << c.tile_width;

        quads.clear();
        baum_wiegen(std::vector<look::PropInstance>{{8, 8, 0, 1}}, view, 1, 0, 0, quads);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].width, c.sway);
    }
}

TEST(Leben, ShimmerAndSwayRespectCapsAndKinds) {
    const auto view = wide_view();
    std::vector<std::uint8_t> water(16 * 16, 4);
    std::vector<SpriteQuad> quads(900);
    wasser_baum_schimmer(water, 16, view, 1, 0, 0, quads);
    EXPECT_EQ(quads.size(), 900u);
    // One place below the cap: exactly one glint fits, although many water tiles are on screen.
    quads.resize(899);
    wasser_baum_schimmer(water, 16, view, 1, 0, 0, quads);
    EXPECT_EQ(quads.size(), 900u);
    quads.clear();
    wasser_baum_schimmer(std::vector<std::uint8_t>(256, 0), 16, view, 1, 0, 0, quads);
    // An empty ground map is accepted and adds nothing.
    wasser_baum_schimmer({}, 16, view, 1, 0, 0, quads);
    EXPECT_TRUE(quads.empty());

    std::vector<look::PropInstance> props;
    // All twelve props share a tile in view, so only their kind decides which of them sway.
    for (std::uint16_t p = 0; p < 12; ++p) props.push_back({8, 8, p, p});
    quads.clear();
    baum_wiegen(props, view, 1, 0, 0, quads);
    EXPECT_EQ(quads.size(), 6u) << "props 6 and above never sway";
    // The sway cap is a "more than 599" test, so 600 quads block everything, while 599 still let
    // one crown in before the loop stops.
    quads.assign(600, SpriteQuad{});
    baum_wiegen(props, view, 1, 0, 0, quads);
    EXPECT_EQ(quads.size(), 600u);
    quads.resize(599);
    baum_wiegen(props, view, 1, 0, 0, quads);
    EXPECT_EQ(quads.size(), 600u);
}

TEST(Leben, SameTickSameQuads) {
    std::vector<std::uint8_t> ground(16 * 16, 4);
    std::vector<SpriteQuad> a, b, c;
    const auto view = wide_view();
    wasser_baum_schimmer(ground, 16, view, 1, 0, 77, a);
    wasser_baum_schimmer(ground, 16, view, 1, 0, 77, b);
    wasser_baum_schimmer(ground, 16, view, 1, 0, 99, c);
    ASSERT_EQ(a.size(), b.size());
    bool moved = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].tint, b[i].tint);
        // One differing quad is enough, since the test asks for motion somewhere between ticks 77
        // and 99 and not in each quad.
        moved = moved || a[i].tint != c[i].tint || a[i].x != c[i].x;
    }
    EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace morvane::leben
