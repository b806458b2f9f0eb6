/*
 * Follows the path from the world to the list of sprite quads. Units, buildings and explosions go
 * through sprites_impl, while props and resource fields have emitters of their own. The tests look
 * at position, size, cell, sheet, sort key and tint of the quads. Fog, missing owners and missing
 * pictures remove quads, and a caller-owned list of headings carries directions from one walk to
 * the next. The availability of pictures is passed in, so the results do not depend on files on
 * disk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <vector>

#include "spiele/morvane/game/tests/presentation_fixture.hpp"
#include "spiele/morvane/look/baked_sheets.hpp"
#include "spiele/morvane/look/look_hash.hpp"
#include "spiele/morvane/look/painted_sheet.hpp"
#include "spiele/morvane/look/sprite_feed.hpp"

namespace morvane::look {
namespace {

using engine_render::sprite::SpriteQuad;
using testing::empty_world;
using testing::spawn;
using testing::view_on;

constexpr std::uint32_t kBase = 48;
// The first flag stands for prerendered pictures of things and fields, the second for props. With
// both off, cells come from the main sheet.
constexpr Pictures kPainted{false, false};

// A null headings list means that no motion is remembered, so two such walks do not influence each
// other. Layer 3 is fixed here and returns in the expected keys.
std::vector<SpriteQuad> walk(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                             std::optional<FogGrid> fog = std::nullopt, std::vector<Heading>* headings = nullptr,
                             bool shadows = false) {
    std::vector<SpriteQuad> out;
    sprites_impl(world, view, 3, kBase, fog, headings, shadows, kPainted, out);
    return out;
}

// One line of text per quad lets a test compare all these fields at once and shows the differing
// one when it fails.
std::string describe(const SpriteQuad& q) {
    return fmt::format("{},{} {}x{} cell {} sheet {} key {}/{}/{}/{:#x} tint {},{},{},{} flip {}", q.x, q.y, q.width,
                       q.height, q.cell, q.sheet, q.key.row, q.key.column, q.key.layer, q.key.tie, q.tint[0],
                       q.tint[1], q.tint[2], q.tint[3], q.transform.flip_x);
}

// Direction 0 points along +x, 2 along +y, in steps of 45 degrees. The border is at 22.5 degrees:
// 0.41 is about 22.3 and stays 0, 0.42 is about 22.8 and becomes 1. An angle just short of −180
// degrees must wrap to 4, and no movement at all counts as 0.
TEST(SpriteFeed, DirectionsRoundToEighths) {
    struct Case {
        float dx, dy;
        std::uint32_t want;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0},
                                           {1, 0, 0},
                                           {1, 1, 1},
                                           {0, 1, 2},
                                           {-1, 0, 4},
                                           {-1, -0.0001f, 4},
                                           {0, -1, 6},
                                           {1, -1, 7},
                                           {1, 0.41f, 0},
                                           {1, 0.42f, 1}}) {
        EXPECT_EQ(direction_of(c.dx, c.dy), c.want) << c.dx << "," << c.dy;
    }
}

TEST(SpriteFeed, RiflemanShadowBodyAndBarFollowTheTileSize) {
    auto world = empty_world();
    const auto id = spawn(world, parts::Unit{parts::UnitKind::Schuetze}, parts::Owner{1}, parts::Position{5, 6},
                          parts::Health{50, 100});
    const auto view = view_on(5, 6);
    const auto [px, py] = view.point_on_image(5, 6);
    const auto quads = walk(world, view, std::nullopt, nullptr, true);
    ASSERT_EQ(quads.size(), 4u);
    // The entity index breaks ties between quads with equal keys. The shadow sets the top bit of
    // it, which keeps the two ties apart.
    const std::uint32_t t = id.index;
    // 16 × 8 tiles, plain cells 12 high: the rifleman is 30 × 22, its foot 4 below the point.
    const std::vector<std::string> want{
        fmt::format("{},{} 6x4 cell {} sheet 0 key {}/{}/3/{:#x} tint 0,0,0,115 flip false", px - 2, py + 2,
                    kBase + 114, py + 8, px, t | 0x80000000u),
        fmt::format("{},{} 30x22 cell {} sheet 0 key {}/{}/3/{:#x} tint 255,255,255,255 flip false", px - 15,
                    py - 18, kBase + 16, py + 9, px, t),
        fmt::format("{},{} 11x4 cell {} sheet 0 key 1048576/{}/3/{:#x} tint 18,20,26,255 flip false", px - 5,
                    py - 7, kBase + 64, px, t),
        fmt::format("{},{} 4x2 cell {} sheet 0 key 1048577/{}/3/{:#x} tint 224,196,52,255 flip false", px - 4,
                    py - 6, kBase + 64, px, t),
    };
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(describe(quads[i]), want[i]) << i;
}

// The fill is at most 9 wide, the bar's 11 less a border of one on each side, and is cut to whole
// pixels: 50 of 100 gives 4.5 and so 4, 24 gives 2. Points above the maximum are capped, zero or
// less leaves the background alone, and a maximum of 0 draws no bar at all.
TEST(SpriteFeed, HealthBarsByHitPoints) {
    struct Case {
        std::int32_t hp, max;
        std::size_t quads;
        std::uint32_t fill;
        std::uint8_t green;
    };
    const auto view = view_on(5, 6);
    for (const Case& c : std::vector<Case>{{10, 0, 1, 0, 0},
                                           {150, 100, 3, 9, 174},
                                           {100, 100, 3, 9, 174},
                                           {50, 100, 3, 4, 196},
                                           {24, 100, 3, 2, 58},
                                           {0, 100, 2, 0, 0},
                                           {-5, 100, 2, 0, 0}}) {
        auto world = empty_world();
        spawn(world, parts::Unit{parts::UnitKind::Schuetze}, parts::Owner{0}, parts::Position{5, 6},
              parts::Health{c.hp, c.max});
        const auto quads = walk(world, view);
        ASSERT_EQ(quads.size(), c.quads) << c.hp << "/" << c.max;
        if (c.quads == 3) {
            // Without a shadow the order is body, background, fill, so the fill is entry 2.
            EXPECT_EQ(quads[2].width, c.fill);
            EXPECT_EQ(quads[2].tint[1], c.green);
        }
    }
}

TEST(SpriteFeed, OwnerlessThingsAndFogHideQuads) {
    // Neither of these two has an owner, and without one there is no colour to pick, so nothing is
    // drawn even without fog.
    auto world = empty_world();
    parts::Building lone;
    spawn(world, std::move(lone), parts::Position{2, 2});
    spawn(world, parts::Unit{parts::UnitKind::Panzer}, parts::Position{3, 3});
    const auto view = view_on(4, 4);
    EXPECT_TRUE(walk(world, view).empty());

    testing::unit(world, 0, 1, 1);
    testing::unit(world, 1, 2, 1.4f);
    testing::building(world, 1, 0, 2, parts::BuildingKind::Geschuetzturm);
    std::vector<std::uint8_t> grid(4 * 4, 0);
    // The fog refers to the grid and does not copy it: the writes below take effect in later walks
    // without building it again.
    const FogGrid fog{grid, 4, 4};
    EXPECT_EQ(walk(world, view, fog).size(), 1u) << "only player 0's own unit";
    // The enemy at (2, 1.4) is looked up on the rounded tile (2, 1).
    grid[1 * 4 + 2] = 1;
    EXPECT_EQ(walk(world, view, fog).size(), 2u);
    grid[2 * 4 + 0] = 2;
    EXPECT_EQ(walk(world, view, fog).size(), 2u) << "only the byte 1 counts as visible";
    grid[2 * 4 + 0] = 1;
    EXPECT_EQ(walk(world, view, fog).size(), 3u);
    std::fill(grid.begin(), grid.end(), 0);
    // 16 bytes do not fit 4 × 3, so the all-zero grid is ignored and everything is drawn.
    EXPECT_EQ(walk(world, view, FogGrid{grid, 4, 3}).size(), 3u) << "a mis-sized grid counts as absent";
}

TEST(SpriteFeed, SmallBuildingsSpanTwoTiles) {
    const auto view = view_on(4, 4);
    const auto [px, py] = view.point_on_image(3, 3);
    // The last number of a box is the row of its foot, used for sorting, and need not be the lower
    // edge of the picture.
    const SpriteBox box = building_sprite_box(view, parts::byte_of(parts::BuildingKind::Geschuetzturm), 0, 3, 3,
                                              kPainted);
    EXPECT_EQ(box, (SpriteBox{px - 8, py - 8, 16, 12, py + 4}));
    // With the same origin (3, 3), this larger building is anchored one tile further on both axes.
    const auto [bx, by] = view.point_on_image(4, 4);
    const SpriteBox basis = building_sprite_box(view, parts::byte_of(parts::BuildingKind::Basis), 0, 3, 3, kPainted);
    EXPECT_EQ(basis, (SpriteBox{bx - 24, by + 12 - 36, 48, 36, by + 12}));
    const SpriteBox baked = building_sprite_box(view, parts::byte_of(parts::BuildingKind::Basis), 0, 3, 3,
                                                Pictures{true, true});
    // The prerendered box is wider, 72 instead of 48, but keeps its middle at bx and its foot row
    // at by + 12, so switching pictures does not change the drawing order.
    EXPECT_EQ(baked, (SpriteBox{bx - 24 - 12, by + 12 - 36 - 1, 72, 40, by + 12}));
}

// The walks share one list and each compares the unit's position with the stored one, so the steps
// below build on each other and cannot be reordered.
TEST(SpriteFeed, HeadingsRememberTheLastMove) {
    auto world = empty_world();
    const auto tank = testing::unit(world, 0, 5, 5, parts::UnitKind::Panzer);
    testing::unit(world, 1, 5, 8, parts::UnitKind::Schuetze);  // in range, straight down: direction 2
    const auto view = view_on(5, 5);
    // The list is indexed by entity index and has to grow by itself when an index lies past its
    // end.
    std::vector<Heading> headings(1);  // one free slot grows to the unit's index
    const auto cell_of = [&] { return walk(world, view, std::nullopt, &headings)[0]; };

    const SpriteQuad first = cell_of();
    ASSERT_GT(headings.size(), tank.index);
    EXPECT_EQ(headings[tank.index].state, Heading::kSeen);
    EXPECT_EQ(first.cell, own_cell(kBase, 0, Thing::unit(1), 2));
    EXPECT_TRUE(first.transform.flip_x) << "direction 2 is drawn mirrored";

    world.ecs.get_mut<parts::Position>(tank)->x = 5.01f;
    EXPECT_EQ(cell_of().cell, own_cell(kBase, 0, Thing::unit(1), 2)) << "a small shift is no move";
    EXPECT_EQ(headings[tank.index].state, Heading::kSeen);

    world.ecs.get_mut<parts::Position>(tank)->x = 4.0f;
    EXPECT_EQ(cell_of().cell, own_cell(kBase, 0, Thing::unit(1), 4));
    EXPECT_EQ(headings[tank.index], (Heading{4.0f, 5.0f, Heading::kMoving, 4}));
    // The enemy is still there, but once a unit has moved, its last heading wins over facing a
    // target.
    EXPECT_EQ(cell_of().cell, own_cell(kBase, 0, Thing::unit(1), 4)) << "standing keeps the last heading";
}

// The picture flips when dx − dy is positive, which is movement to the right on the diamond map:
// (0.7, −0.7) gives 1.4 and flips, (0, 1) gives −1 and does not.
TEST(SpriteFeed, RiflemenMirrorAfterMovingRight) {
    struct Case {
        float dx, dy;
        bool flip;
    };
    for (const Case& c : std::vector<Case>{{1, 0, true}, {0.7f, -0.7f, true}, {0, -1, true}, {-1, 0, false},
                                           {0, 1, false}, {0, 0, false}}) {
        auto world = empty_world();
        const auto man = testing::unit(world, 0, 5, 5);
        std::vector<Heading> headings;
        const auto view = view_on(5, 5);
        // The first walk only stores the position; without it the second would have nothing to
        // measure the move against.
        walk(world, view, std::nullopt, &headings);
        auto* pos = world.ecs.get_mut<parts::Position>(man);
        pos->x += c.dx;
        pos->y += c.dy;
        const auto quads = walk(world, view, std::nullopt, &headings);
        EXPECT_EQ(quads[0].transform.flip_x, c.flip) << c.dx << "," << c.dy;
        EXPECT_EQ(quads[0].cell, kBase) << "riflemen always show direction 0";
    }
}

// A unit without a remembered move turns towards its order's target. On the 8 wide grid, 2 · 8 + 0
// is tile (0, 2), straight west of (2, 2), hence direction 4.
TEST(SpriteFeed, IdleTanksFaceTheirMoveTargetUnlessHolding) {
    auto world = empty_world();
    world.nav = *engine_sim::nav::NavGrid::filled(8, 8, 1);
    const auto harvester = testing::unit(world, 0, 2, 2, parts::UnitKind::Ernter);
    ASSERT_TRUE(world.ecs.insert(harvester, parts::Order::move_to(2 * 8 + 0)).ok());  // tile (0, 2): west
    const auto view = view_on(2, 2);
    EXPECT_EQ(walk(world, view)[0].cell, own_cell(kBase, 0, Thing::unit(2), 4));
    // 64 is one past the last tile, 63, so the order gives no target and the direction falls back
    // to 0.
    ASSERT_TRUE(world.ecs.insert(harvester, parts::Order::move_to(64)).ok());
    EXPECT_EQ(walk(world, view)[0].cell, own_cell(kBase, 0, Thing::unit(2), 0)) << "a tile off the map";
    ASSERT_TRUE(world.ecs.insert(harvester, parts::Order::move_to(2 * 8 + 0)).ok());
    // The same order that gave direction 4 now counts for nothing, because the holding stance
    // rules out facing the target.
    ASSERT_TRUE(world.ecs.insert(harvester, parts::Stance{parts::kHalten}).ok());
    EXPECT_EQ(walk(world, view)[0].cell, own_cell(kBase, 0, Thing::unit(2), 0));
}

TEST(SpriteFeed, ExplosionsPropsAndFields) {
    auto world = empty_world();
    world.tick = 3;
    testing::explosion(world, 0, 2, 2);
    testing::explosion(world, 0, 2, 2);
    // At tick 40 the two explosions given 0 have run out, while the one given 39 still shows.
    world.tick = 40;
    testing::explosion(world, 39, 2, 2);
    const auto view = view_on(2, 2);
    const auto booms = walk(world, view);
    ASSERT_EQ(booms.size(), 1u) << "run-out clips draw nothing";
    const auto [px, py] = view.point_on_image(2, 2);
    EXPECT_EQ(booms[0].x, px - 8);
    EXPECT_EQ(booms[0].y, py + 4 - 12);
    EXPECT_EQ(booms[0].key.row, py + 9);

    // Tile, tie and cell of one prop. The tie starts at 2^30, which keeps it apart from the small
    // tile indices that fields use.
    const std::vector<PropInstance> props{{2, 2, (1u << 30) + 0, 7}};
    std::vector<SpriteQuad> out;
    emit_props(view, props, 1, kPainted, out);
    EXPECT_TRUE(out.empty());
    emit_props(view, props, 1, Pictures{false, true}, out);
    // 99 · √2 is about 140, so the scale is about 0.114: 252 becomes 28.8 and 288 becomes 32.9,
    // rounded to 29 × 33. Sheet 2 follows from the flags passed in, which say that there are no
    // prerendered sheets before it.
    ASSERT_EQ(out.size(), 1u);
    // 16 px tiles: the 252 × 288 prop cell scaled by 16 / (99·√2).
    EXPECT_EQ(describe(out[0]), fmt::format("{},{} 29x33 cell 7 sheet 2 key {}/{}/1/0x40000000 tint "
                                            "255,255,255,255 flip false",
                                            px - 14, py - 26, py + 9, px));

    parts::Field field;
    field.width = 4;
    // The index is row · 4 + column and becomes the tie. Amount 12 is drawn at level 3, the
    // highest, while the entry 13 next to it gives no quad, so the ties are 1, 2 and 4.
    field.amounts = {0, 1, 12, 13, 4, 0, 0, 0};
    spawn(world, std::move(field));
    out.clear();
    emit_morvane(world, view, 1, kPainted, out);
    EXPECT_TRUE(out.empty());
    emit_morvane(world, view, 1, Pictures{true, false}, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].key.tie, 1u);
    EXPECT_EQ(out[1].key.tie, 2u);
    EXPECT_EQ(out[2].key.tie, 4u);
    // Index 2 is column 2, row 0; the variant is worked out from the tile, so it stays the same
    // from one frame to the next.
    const auto slot = prerendered_slot(Thing::field(3, field_variant(2, 0)), 0, 0);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(out[1].cell, slot->cell);
    EXPECT_EQ(out[1].sheet, slot->sheet);
    EXPECT_EQ(out[1].width, 24u);
    EXPECT_EQ(out[1].height, 13u);
}

}  // namespace
}  // namespace morvane::look
