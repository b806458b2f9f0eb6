/*
 * Pins the built-in map and the props scattered on it. The map text is compared byte for byte with
 * its file, parsed, written back, and then checked for the properties that make it fair for two
 * players: symmetry, equal surroundings of the starts and reachable crystals. The working scene
 * must load the same terrain. The prop tests check placement rules tile by tile and then fix the
 * whole result with a checksum, so a change to the map or to the scattering shows up here. Tiles
 * are addressed as row * width + column throughout.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets/terrain.hpp"
#include "engine/core/checksum.hpp"
#include "engine/scene/handle.hpp"
#include "spiele/morvane/game/builtin_map.hpp"
#include "spiele/morvane/look/prop_scatter.hpp"

namespace morvane {
namespace {

using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;

// Binary mode keeps line endings as they are on disk, which the byte comparison needs. A file that
// cannot be opened yields an empty string, so the comparison fails rather than this function.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Terrain builtin() { return engine_core::expect(Terrain::parse_text(karten::builtin_map_text(), "<built in>"), "map"); }

TEST(BuiltinMap, IsTheCommittedFileAndPlayable) {
    const std::string_view text = karten::builtin_map_text();
    EXPECT_EQ(text, read_file(MORVANE_BUILTIN_MAP_FILE));
    EXPECT_EQ(text.size(), 18841u);
    // The 36 characters include the newline, so a carriage return in front of it would fail too.
    EXPECT_EQ(text.substr(0, 36), "# operation-morvane kartenformat v1\n");

    const Terrain map = builtin();
    // Parsing and writing must lose nothing, neither the comment line at the top nor the spacing.
    EXPECT_EQ(map.to_text(), text);
    EXPECT_EQ(map.width(), 96u);
    EXPECT_EQ(map.height(), 96u);
    EXPECT_EQ(map.players(), 2u);
    EXPECT_EQ(map.seed(), 481516u);
    // The starts are column 61, row 24 and column 24, row 61, that is tiles 2365 and 5880.
    EXPECT_EQ(map.starts(), (std::vector<std::uint32_t>{24 * 96 + 61, 61 * 96 + 24}));
    EXPECT_EQ(map.blossoms().size(), 18u);
    EXPECT_TRUE(map.starts_are_mutually_reachable());

    // Symmetric under transposition, the starts each other's transpose: the rules' searches
    // favour the north-west and the south-east alike from both starts.
    const std::uint32_t n = map.tile_count();
    for (std::uint32_t y = 0; y < 96; ++y) {
        for (std::uint32_t x = 0; x < 96; ++x) {
            ASSERT_EQ(map.ground()[y * 96 + x], map.ground()[x * 96 + y]) << x << "," << y;
            ASSERT_EQ(map.amounts()[y * 96 + x], map.amounts()[x * 96 + y]) << x << "," << y;
        }
    }
    // Around the starts the ground and the fields are the same tile for tile (sand and earth
    // cost the same), so both bases place, harvest and dock alike.
    const std::uint32_t a = map.starts()[0], b = map.starts()[1];
    // Swaps column and row of the second start: 5880 % 96 = 24 becomes the row and 5880 / 96 = 61
    // the column, which gives 2365.
    EXPECT_EQ(b % 96 * 96 + b / 96, a);
    const auto cost = [](Ground g) { return g == Ground::Sand ? Ground::Earth : g; };
    for (int dy = -12; dy <= 12; ++dy) {
        for (int dx = -12; dx <= 12; ++dx) {
            // A negative dy turns into a large unsigned number, but the sum wraps back to the
            // right tile. With starts at 24 and 61, offsets up to 12 stay within the 96 columns
            // and rows, so no row runs over into the next.
            const auto at = [&](std::uint32_t start) { return static_cast<std::uint32_t>(start + dy * 96 + dx); };
            ASSERT_EQ(cost(map.ground()[at(a)]), cost(map.ground()[at(b)])) << dx << "," << dy;
            ASSERT_EQ(map.amounts()[at(a)], map.amounts()[at(b)]) << dx << "," << dy;
        }
    }
    // Each base's 3 x 3 footprint and its surroundings are buildable ground.
    for (std::uint32_t start : map.starts()) {
        const std::uint32_t c = start % 96, r = start / 96;
        // The unsigned r - 3 and c - 3 need a start at least three tiles from the edge; a smaller
        // value would wrap and the loop would not run.
        for (std::uint32_t y = r - 3; y <= r + 3; ++y) {
            for (std::uint32_t x = c - 3; x <= c + 3; ++x) {
                const Ground g = map.ground()[y * 96 + x];
                EXPECT_TRUE(g == Ground::Earth || g == Ground::Sand || g == Ground::Road) << x << "," << y;
            }
        }
    }
    // Every crystal tile can be reached from the starts.
    const auto reached = map.flood_from(map.starts()[0]);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (map.amounts()[i] != 0) {
            EXPECT_EQ(reached[i], 1) << i;
        }
    }
}

TEST(BuiltinMap, WorkingSceneNamesIt) {
    auto loaded = engine_scene::handle::load(MORVANE_SCENE_FILE, {});
    // The asserts stop the test here, because the lines after them read through the result and its
    // optionals.
    ASSERT_TRUE(loaded.ok()) << loaded.error().to_text();
    ASSERT_TRUE(loaded->scene.simulation.has_value());
    EXPECT_EQ(loaded->scene.simulation->game, "Operation Morvane");
    ASSERT_TRUE(loaded->terrain.has_value());
    EXPECT_EQ(*loaded->terrain, builtin());
}

TEST(PropScatter, BuiltinMapIsPinned) {
    const Terrain map = builtin();
    const auto props = look::prop_field(map);
    // Two runs on the same map must agree, otherwise the checksum below could not be pinned.
    EXPECT_EQ(props, look::prop_field(map));
    engine_core::checksum::ChecksumHasher hasher;
    // The digest depends on the order and the width of these writes as well as on the values, so
    // changing either means a new expected value.
    hasher.write_u64(props.size());
    for (std::size_t i = 0; i < props.size(); ++i) {
        const auto& p = props[i];
        hasher.write_u32(p.column);
        hasher.write_u32(p.row);
        hasher.write_u32(p.tie);
        hasher.write_u16(p.prop);
        // Ties count up from 2^30 without gaps, which makes them unique and keeps them in list
        // order.
        ASSERT_EQ(p.tie, (1u << 30) + i);
        const std::uint32_t index = p.row * 96 + p.column;
        EXPECT_NE(map.ground()[index], Ground::Water);
        EXPECT_EQ(map.amounts()[index], 0);
        // The outermost ring of tiles stays free of props.
        EXPECT_TRUE(p.column >= 1 && p.column <= 94 && p.row >= 1 && p.row <= 94);
        for (std::uint32_t start : map.starts()) {
            // Signed before subtracting, since a prop left of or above the start would wrap in
            // unsigned arithmetic. The square kept free is 13 x 13 tiles with the start in the
            // middle.
            const int dx = static_cast<int>(p.column) - static_cast<int>(start % 96);
            const int dy = static_cast<int>(p.row) - static_cast<int>(start / 96);
            EXPECT_FALSE(std::abs(dx) <= 6 && std::abs(dy) <= 6);
        }
        EXPECT_LT(p.prop, 52);
    }
    EXPECT_EQ(props.size(), 1045u);
    EXPECT_EQ(engine_core::checksum::to_hex64(hasher.finish()), "0x23e73d748d1cdfda");
}

TEST(PropScatter, SmallMaps) {
    // A forest one tile wide inside its border, its start at the far end: only the
    // middle column can hold props, and only beyond six rows of the start.
    auto strip = Terrain::from_parts(3, 20, 1, 0, std::vector<Ground>(60, Ground::Tree),
                                     std::vector<std::uint8_t>(60, 0), {19 * 3 + 1}, {0});
    ASSERT_TRUE(strip.ok());
    const auto props = look::prop_field(*strip);
    EXPECT_FALSE(props.empty());
    for (const auto& p : props) {
        EXPECT_EQ(p.column, 1u);
        EXPECT_TRUE(p.row >= 1 && p.row <= 12) << p.row;
    }
    // With two columns both belong to the border, so no inner column is left and the result must
    // be empty rather than a failure.
    auto thin = Terrain::from_parts(2, 5, 1, 0, std::vector<Ground>(10, Ground::Tree),
                                    std::vector<std::uint8_t>(10, 0), {0}, {0});
    ASSERT_TRUE(thin.ok());
    EXPECT_TRUE(look::prop_field(*thin).empty());
}

}  // namespace
}  // namespace morvane
