/*
 * Paints small hand-made worlds onto an 8 × 6 map and checks single pixels of the resulting RGBA
 * picture, one pixel per tile. The layers are ground, resources, buildings and units, and the two
 * fog grids then decide what is darkened, black or hidden. Player 0 is the viewer, so its own
 * pieces show through fog that hides those of player 1. A last test pins the picture of the
 * built-in match with and without fog.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "spiele/morvane/game/sicht.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"
#include "spiele/morvane/look/minimap.hpp"

namespace morvane::testing {
namespace {

using Px = std::array<std::uint8_t, 4>;

constexpr Px kEarth{120, 92, 58, 255};
constexpr Px kSand{196, 176, 118, 255};
constexpr Px kBlack{0, 0, 0, 255};
constexpr Px kResource{140, 214, 92, 255};
constexpr Px kOwner0{214, 196, 64, 255};
constexpr Px kOwner1{72, 132, 220, 255};

// The bytes run row by row with four per pixel; at() throws on an index past the end instead of
// reading beyond it.
struct Picture {
    std::uint32_t width;
    std::vector<std::uint8_t> bytes;
    Px at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {bytes.at(i), bytes.at(i + 1), bytes.at(i + 2), bytes.at(i + 3)};
    }
};

// An 8 × 6 map of earth with a sand column 7 and a tile of every kind on row 5.
game::GroundCopy ground() {
    game::GroundCopy g{std::vector<std::uint8_t>(48, 0), 8, 6};
    for (std::uint32_t y = 0; y < 6; ++y) g.kinds[y * 8 + 7] = 1;
    // Row 5 starts at index 40 and is written after the sand column, so its last tile has kind 7
    // and not sand.
    for (std::uint8_t k = 0; k < 8; ++k) g.kinds[40 + k] = k == 1 ? 9 : k;  // 9 wraps to sand
    return g;
}

// Without grids the picture is drawn as if everything were visible.
Picture paint(const World& world, const std::vector<std::uint8_t>& visible = {},
              const std::vector<std::uint8_t>& explored = {}) {
    return {8, look::minimap_pixels(ground(), world, visible, explored)};
}

TEST(Minimap, GroundResourcesAndPiecesWithoutFog) {
    World world = empty_world();
    std::vector<std::uint8_t> amounts(48, 0);
    // Index 9 is tile (1, 1) at width 8. Index 10 holds amount 0 and has to keep the ground
    // colour.
    amounts[9] = 3;
    amounts[10] = 0;
    spawn(world, parts::Field{8, amounts});
    building(world, 1, 7.0f, 2.0f);             // last column: two pixels on the map
    building(world, 0, 2.0f, 2.0f);             // block 2..3 × 2..3
    unit(world, 1, 2.5f, 2.5f);                 // rounds to (3, 3), over the block
    unit(world, 9, 0.49f, 0.49f);               // owner 9 wears owner 1's colour
    unit(world, 0, 20.0f, 20.0f);               // off the map
    const Picture p = paint(world, {1, 2, 3});  // fog grids of the wrong length: no fog

    ASSERT_EQ(p.bytes.size(), 48u * 4u);
    for (std::uint8_t k = 0; k < 8; ++k) {
        const auto& c = look::kMinimapGround[k];
        EXPECT_EQ(p.at(k, 5), (Px{c[0], c[1], c[2], 255})) << int(k);
    }
    EXPECT_EQ(p.at(1, 1), kResource);
    EXPECT_EQ(p.at(2, 1), kEarth);
    EXPECT_EQ(p.at(6, 4), kEarth);
    EXPECT_EQ(p.at(7, 2), kOwner1);
    EXPECT_EQ(p.at(7, 3), kOwner1);
    EXPECT_EQ(p.at(6, 2), kEarth);
    EXPECT_EQ(p.at(2, 2), kOwner0);
    EXPECT_EQ(p.at(3, 2), kOwner0);
    EXPECT_EQ(p.at(2, 3), kOwner0);
    EXPECT_EQ(p.at(3, 3), kOwner1);
    EXPECT_EQ(p.at(0, 0), kOwner1);
    EXPECT_EQ(p.at(1, 0), kEarth);
}

// Three states per tile are covered: visible keeps the full colour, explored but not visible is
// darkened, and unexplored is black. An enemy building is shown or hidden as a whole, so one
// visible tile in its block is not enough.
TEST(Minimap, FogDarkensAndHidesEnemiesByTheirTopLeftTile) {
    World world = empty_world();
    building(world, 1, 1.0f, 1.0f);  // top-left tile visible: drawn whole, over dark tiles
    building(world, 1, 4.0f, 1.0f);  // top-left tile hidden, (5, 1) visible: not drawn
    unit(world, 1, 6.0f, 4.0f);      // hidden
    unit(world, 0, 6.0f, 3.0f);      // own: drawn on a black tile
    std::vector<std::uint8_t> visible(48, 0);
    std::vector<std::uint8_t> explored(48, 1);
    visible[1 * 8 + 1] = 1;
    visible[1 * 8 + 5] = 1;
    visible[0] = 1;
    explored[3 * 8 + 6] = 0;
    explored[4 * 8 + 6] = 0;
    explored[4 * 8 + 7] = 0;
    const Picture p = paint(world, visible, explored);

    EXPECT_EQ(p.at(0, 0), kEarth);
    EXPECT_EQ(p.at(7, 0), (Px{78, 70, 47, 255}));  // sand at about 0.4
    // 92 · 0.4 = 36.8 comes out as 36: the darkened channel is cut off, not rounded.
    EXPECT_EQ(p.at(0, 1), (Px{48, 36, 23, 255}));  // earth at about 0.4
    EXPECT_EQ(p.at(7, 4), kBlack);
    for (auto [x, y] : {std::pair{1u, 1u}, {2u, 1u}, {1u, 2u}, {2u, 2u}})
        EXPECT_EQ(p.at(x, y), kOwner1);
    EXPECT_EQ(p.at(4, 1), (Px{48, 36, 23, 255}));
    EXPECT_EQ(p.at(5, 1), kEarth);
    EXPECT_EQ(p.at(6, 4), kBlack);
    EXPECT_EQ(p.at(6, 3), kOwner0);
}

TEST(Minimap, EmptyMapAndUnitRounding) {
    World world = empty_world();
    // Width 0 with height 5 holds no tiles, so the result is an empty buffer.
    EXPECT_TRUE(look::minimap_pixels(game::GroundCopy{{}, 0, 5}, world, {}, {}).empty());
    // Halves round up: 2.5 goes to 3 and 3.5 to 4. Rounding halves to the even number would put
    // the first at 2.
    unit(world, 0, 2.5f, 3.5f);
    unit(world, 1, 2.49f, 3.49f);
    const Picture p = paint(world);
    EXPECT_EQ(p.at(3, 4), kOwner0);
    EXPECT_EQ(p.at(2, 3), kOwner1);
}

TEST(Minimap, BuiltInMatchPictureIsPinned) {
    game::Morvane& game = shared_game();
    World world = builtin_match();
    // The riflemen walk off twice: what they saw on the way stays explored but darkens.
    for (std::uint64_t tick = 1; tick <= 3; ++tick) {
        // Sight is updated before the move of the same pass, so it is given the starting places
        // and those after one and two moves. The third move changes only where the units
        // themselves are drawn.
        world.tick = tick;
        game::sicht_pflegen(game, world);
        for (auto& [id, u, pos] : world.ecs.collect2<parts::Unit, parts::Position>()) {
            if (world.ecs.get<parts::Owner>(id)->player == 0) {
                *world.ecs.get_mut<parts::Position>(id) =
                    parts::Position{pos.x - 12.0f, pos.y + 20.0f};
            }
        }
    }
    // The fog grids belong to the game object and were filled by the loop above, so this call has
    // to come after it.
    const std::vector<std::uint8_t> fogged =
        look::minimap_pixels(*game.match_ground, world, game.visible, game.explored);
    const std::vector<std::uint8_t> open = look::minimap_pixels(*game.match_ground, world, {}, {});
    ASSERT_EQ(fogged.size(), 96u * 96u * 4u);
    EXPECT_EQ(digest(fogged), "0xfee5540eabffbb0f");
    EXPECT_EQ(digest(open), "0xcdcf521903e2a0c1");
}

}  // namespace
}  // namespace morvane::testing
