/*
 * The terrain model is tested through its one entry, from_parts, which either yields a map or
 * names the first rule that was broken. Each test starts from a small valid set of parts and
 * changes the fields it is about, so a refusal can be traced to that change. Accepted maps are
 * then asked about reachability, morvane sums and their checksum. Tiles are numbered row by row,
 * so on the 4-wide default map tile 5 is column 1 of row 1.
 */
#include "engine/assets/terrain.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_core::ErrorCode;

// The defaults form a valid 4x3 map: 12 ground values and 12 amounts, one start for each of the
// two players, and one blossom. A test that changes the size, the players or the starts has to
// keep the others in step, unless the mismatch is what it tests.
struct Parts {
    std::uint32_t width = 4;
    std::uint32_t height = 3;
    std::uint32_t players = 2;
    std::uint64_t seed = 9;
    std::vector<Ground> ground = std::vector<Ground>(12, Ground::Earth);
    std::vector<std::uint8_t> amounts = std::vector<std::uint8_t>(12, 0);
    std::vector<std::uint32_t> starts{0, 11};
    std::vector<std::uint32_t> blossoms{5};

    engine_core::Result<Terrain> build() const {
        return Terrain::from_parts(width, height, players, seed, ground, amounts, starts, blossoms);
    }
};

Terrain build_ok(const Parts& parts) {
    return engine_core::expect(parts.build(), "valid parts");
}

TEST(TerrainModel, OneTileMapReachesItselfUnlessBlocked) {
    for (Ground g : engine_assets::terrain::kAllGrounds) {
        Parts p;
        // A single tile has room for one start only, since starts must differ, so the player count
        // drops to 1 as well.
        p.width = p.height = p.players = 1;
        p.ground = {g};
        p.amounts = {0};
        p.starts = {0};
        p.blossoms = {0};
        const Terrain t = build_ok(p);
        const bool blocked = g == Ground::Cliff || g == Ground::Water || g == Ground::Tree;
        // The start tile itself does not count when its ground blocks, so the result is 0 and not
        // 1.
        EXPECT_EQ(t.reachable_tiles(), blocked ? 0u : 1u) << engine_assets::terrain::ground_word(g);
        EXPECT_EQ(t.starts_are_mutually_reachable(), !blocked);
    }
}

TEST(TerrainModel, RefusalsInCheckOrder) {
    struct Case {
        const char* name;
        void (*change)(Parts&);
        std::string message;
        std::optional<std::string> hint;
    };
    const std::string edge_hint = "the game itself generates edges of 48 to 192";
    // Several cases break two rules at once to fix which one is reported. Width 0 also makes the
    // 12 given values too many, yet the edge is named first.
    const std::vector<Case> cases = {
        {"width 0 before lengths", [](Parts& p) { p.width = 0; },
         "a map is 0x3 tiles, outside the accepted 1..=1024 on each edge", edge_hint},
        {"width 1025", [](Parts& p) { p.width = 1025; },
         "a map is 1025x3 tiles, outside the accepted 1..=1024 on each edge", edge_hint},
        {"short ground",
         [](Parts& p) { p.ground.pop_back(); },
         "a 4x3 map holds 12 tiles, but 11 ground and 12 morvane values were given",
         {}},
        {"long amounts",
         [](Parts& p) { p.amounts.push_back(0); },
         "a 4x3 map holds 12 tiles, but 12 ground and 13 morvane values were given",
         {}},
        {"zero players",
         [](Parts& p) {
             // Zero players and zero starts agree with each other, so this reaches the rule that
             // there is at least one player.
             p.players = 0;
             p.starts.clear();
         },
         "the map says 0 players but names 0 start positions",
         "one start position per player, and at least one player"},
        {"players differ", [](Parts& p) { p.players = 3; },
         "the map says 3 players but names 2 start positions",
         "one start position per player, and at least one player"},
        {"amount 13",
         [](Parts& p) {
             // Two amounts are too high; the one at the lower index is reported, not the larger
             // one.
             p.amounts[4] = 13;
             p.amounts[7] = 20;
         },
         "a morvane amount of 13 is above the maximum of 12",
         {}},
        {"start out of range",
         [](Parts& p) {
             p.starts = {12, 0};
         },
         "a start position names tile 12, but the map holds only 12 tiles",
         {}},
        {"duplicate start",
         [](Parts& p) {
             // Four players for four starts, so the count check passes and the repeated tile is
             // what remains.
             p.players = 4;
             p.starts = {5, 3, 4, 3};
         },
         "tile 3 is named twice as a start position",
         {}},
        {"first repeat in list order",
         [](Parts& p) {
             // The walk stops at the first entry already seen: 1, 2, then 2 again at index 2,
             // before the second 1 at index 3. Looking up repeats tile by tile would name tile 1
             // instead.
             p.players = 5;
             p.starts = {1, 2, 2, 1, 1};
         },
         "tile 2 is named twice as a start position",
         {}},
        {"range test covers the list first",
         [](Parts& p) {
             // The repeated 3 comes earlier in the list, yet tile 99999 is reported, so the whole
             // list is tested for range before repeats are looked for.
             p.players = 3;
             p.starts = {3, 3, 99999};
         },
         "a start position names tile 99999, but the map holds only 12 tiles",
         {}},
        {"blossom repeat",
         [](Parts& p) {
             // Equal neighbours break the strict order, so a repeated blossom gets the same
             // message as a descending pair.
             p.blossoms = {7, 7};
         },
         "the morvane blossom list is not strictly ascending: 7 then 7",
         "a canonical order means one map has exactly one text form"},
        {"blossom descending",
         [](Parts& p) {
             p.blossoms = {9, 4};
         },
         "the morvane blossom list is not strictly ascending: 9 then 4",
         "a canonical order means one map has exactly one text form"},
        {"blossom range before order",
         [](Parts& p) {
             p.blossoms = {9, 12};
         },
         "a morvane blossom names tile 12, but the map holds only 12 tiles",
         {}},
        {"no blossoms", [](Parts& p) { p.blossoms.clear(); },
         "a map names no morvane blossoms at all",
         "blossoms are the growth centres; a map without any has no economy"},
    };
    for (const auto& c : cases) {
        Parts p;
        c.change(p);
        auto result = p.build();
        ASSERT_FALSE(result.ok()) << c.name;
        const auto& e = result.error();
        EXPECT_EQ(e.code(), ErrorCode::MapParseFailed) << c.name;
        EXPECT_EQ(e.message(), c.message) << c.name;
        EXPECT_EQ(e.hint(), c.hint) << c.name;
        // The parts come from memory and not from a map text, so the error has no file or line to
        // point at.
        EXPECT_FALSE(e.file().has_value()) << c.name;
        EXPECT_FALSE(e.line().has_value()) << c.name;
    }
}

TEST(TerrainModel, AcceptsLimits) {
    Parts p;
    // Starts may stand in any order, unlike blossoms, and tile 5 may be both a start and the
    // default blossom.
    p.starts = {5, 3};
    p.amounts[0] = 12;
    EXPECT_TRUE(p.build().ok());
    Parts big;
    // The largest accepted map. All of it is open sand, so the flood from the first start has to
    // cover all 1048576 tiles.
    big.width = big.height = 1024;
    big.ground.assign(1024 * 1024, Ground::Sand);
    big.amounts.assign(1024 * 1024, 1);
    const Terrain t = build_ok(big);
    EXPECT_EQ(t.reachable_tiles(), 1024u * 1024u);
    EXPECT_EQ(t.morvane_total(), 1024u * 1024u);
}

TEST(TerrainModel, FloodIsFourConnectedAndStopsAtBlockingGround) {
    // 4x3, a wall of cliff, water and tree in column 1; a diagonal gap does not connect.
    Parts p;
    p.ground = {Ground::Road,  Ground::Cliff, Ground::Earth,  Ground::Earth,
                Ground::Sand,  Ground::Water, Ground::Rubble, Ground::Earth,
                Ground::Earth, Ground::Tree,  Ground::Earth,  Ground::Cliff};
    p.starts = {0, 3};
    const Terrain t = build_ok(p);
    const std::vector<std::uint8_t> left{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(t.flood_from(0), left);
    // Counts the region of the first start only: tiles 0, 4 and 8. The region around the second
    // start has five tiles and does not add to it.
    EXPECT_EQ(t.reachable_tiles(), 3u);
    EXPECT_FALSE(t.starts_are_mutually_reachable());
    EXPECT_EQ(t.flood_from(2), (std::vector<std::uint8_t>{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    // A flood from blocking ground marks nothing, and neither does one from tile 12, the first
    // index past the map; both still return a full-size mask.
    EXPECT_EQ(t.flood_from(1), std::vector<std::uint8_t>(12, 0));
    EXPECT_EQ(t.flood_from(12), std::vector<std::uint8_t>(12, 0));

    // The first start blocked: false even though the others connect.
    Parts q;
    q.players = 3;
    q.ground[0] = Ground::Water;
    q.starts = {0, 5, 6};
    EXPECT_FALSE(build_ok(q).starts_are_mutually_reachable());
    q.starts = {5, 6, 11};
    // Tiles 5, 6 and 11 are joined by open ground, for example through 7, and the water on tile 0
    // no longer matters once no start stands on it.
    EXPECT_TRUE(build_ok(q).starts_are_mutually_reachable());
}

TEST(TerrainModel, AmountsAndChecksum) {
    Parts p;
    p.amounts[1] = 12;
    p.amounts[7] = 3;
    const Terrain t = build_ok(p);
    EXPECT_EQ(t.morvane_total(), 15u);
    EXPECT_EQ(t.morvane_tile_count(), 2u);

    engine_core::checksum::ChecksumHasher h;
    t.write_checksum(h);
    // One write for each of the 12 ground values, 12 amounts, 2 starts and 1 blossom, plus 8 more:
    // 35 in all. A field added to the checksum changes this number.
    EXPECT_EQ(h.writes(), 8u + 2u * 12u + 2u + 1u);
    EXPECT_EQ(engine_core::checksum::Checksum{h.finish()}, t.checksum());

    EXPECT_EQ(build_ok(p).checksum(), t.checksum());
    Parts other_seed = p;
    other_seed.seed = 10;
    EXPECT_NE(build_ok(other_seed).checksum(), t.checksum());
    Parts other_start_order = p;
    // The same two tiles in another order are another map to the checksum, so the starts must not
    // be sorted before hashing.
    other_start_order.starts = {11, 0};
    EXPECT_NE(build_ok(other_start_order).checksum(), t.checksum());
}

TEST(TerrainModel, GroundWords) {
    std::vector<std::string> words;
    for (Ground g : engine_assets::terrain::kAllGrounds) {
        words.emplace_back(engine_assets::terrain::ground_word(g));
    }
    // Compares the words as a list, so the order of kAllGrounds is fixed here along with the
    // spelling.
    EXPECT_EQ(words, (std::vector<std::string>{"earth", "sand", "rubble", "cliff", "water", "tree",
                                               "road"}));
}

}  // namespace
