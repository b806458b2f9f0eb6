/*
 * Checks the baked terrain format: how nibbles are packed, which byte holds what, the order in
 * which the reader refuses damage, and the way from a map source to its baked file. The reader
 * tests take the bytes of one 3x3 map, damage a copy and restamp its checksum, so that the reader
 * gets as far as the check under test. The fixture near the end adds a scratch folder for the
 * tests that need real files. The byte offsets are fixed numbers, so a change to the header moves
 * all of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/bake.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/assets/tests/bake_temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace bake = engine_assets::bake;
using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_core::ErrorCode;
using Bytes = std::vector<std::uint8_t>;

// Nine tiles with starts on 0 and 8 and a blossom on 4. The tile count is odd so that each packed
// grid ends in a half-used byte with a padding nibble. The amounts all differ, so a swapped pair
// shows up, and tile 5 holds 12, the most the reader accepts.
Terrain small_map() {
    std::vector<Ground> ground{Ground::Earth, Ground::Sand,  Ground::Rubble,
                               Ground::Cliff, Ground::Water, Ground::Tree,
                               Ground::Road,  Ground::Earth, Ground::Sand};
    std::vector<std::uint8_t> amounts{0, 1, 2, 3, 4, 12, 6, 7, 8};
    return engine_core::expect(
        Terrain::from_parts(3, 3, 2, 0x1122334455667788ULL, ground, amounts, {0, 8}, {4}),
        "test map");
}

// Recomputes the checksum over everything before the last eight bytes and stores it there, low
// byte first. The file must hold at least eight bytes, since the unsigned subtraction would wrap
// around otherwise.
void restamp(Bytes& file) {
    const std::size_t body = file.size() - 8;
    const std::uint64_t sum = engine_assets::cipher::framed_checksum(std::span(file).first(body));
    for (int i = 0; i < 8; ++i) file[body + i] = static_cast<std::uint8_t>(sum >> (8 * i));
}

// The earlier value goes into the low half of a byte, so 1, 2, 3 become 0x21 and 0x03. The
// unpacker is told the number of values because the bytes alone cannot tell a padding zero from a
// fourth value of zero.
TEST(Nibbles, PackLowNibbleFirstAndPadWithZero) {
    EXPECT_EQ(bake::pack_nibbles(Bytes{1, 2, 3}), (Bytes{0x21, 0x03}));
    EXPECT_EQ(bake::pack_nibbles(Bytes{}), Bytes{});
    auto values = bake::unpack_nibbles(Bytes{0x21, 0x03}, 3, "a", "ground");
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(*values, (Bytes{1, 2, 3}));
    auto size = bake::unpack_nibbles(Bytes{0x21}, 3, "a", "morvane");
    ASSERT_FALSE(size.ok());
    EXPECT_EQ(size.error().message(), "the morvane grid holds 1 bytes, but 3 values need 2");
    // The low half of 0x53 is the third value, 3; the 5 sits in the half that must stay zero.
    auto pad = bake::unpack_nibbles(Bytes{0x21, 0x53}, 3, "a", "ground");
    ASSERT_FALSE(pad.ok());
    EXPECT_EQ(pad.error().message(), "the ground grid's padding nibble is 5 instead of zero");
}

// The 60 bytes are a 30-byte header, five bytes for each of the two grids, four bytes for each of
// the three positions and eight bytes of checksum. The ground grid therefore starts at byte 30 and
// the morvane grid at byte 35.
TEST(BakedTerrain, LayoutAndRoundTrip) {
    const Terrain map = small_map();
    auto bytes = bake::write_baked_terrain(map);
    ASSERT_TRUE(bytes.ok());
    ASSERT_EQ(bytes->size(), 60u);
    EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + 6), (Bytes{'M', 'R', 'V', 'N', 1, 0}));
    EXPECT_EQ((*bytes)[30], 0x10);    // tiles 0 and 1: earth low, sand high
    EXPECT_EQ((*bytes)[34] >> 4, 0);  // ground padding nibble
    EXPECT_EQ((*bytes)[37], 0xc4);    // morvane: tile 4 (4) low, tile 5 (12) high
    EXPECT_EQ((*bytes)[39], 0x08);    // tile 8 alone in the last byte
    auto back = bake::read_baked_terrain(*bytes, "a.terrain");
    ASSERT_TRUE(back.ok()) << back.error().to_text();
    EXPECT_EQ(*back, map);
}

// The message tells which check caught the damage. The truncated file is also one byte shorter
// than its header calls for, yet a checksum message is expected, so the checksum has to be tested
// before the length.
TEST(BakedTerrain, ReaderChecksInOrder) {
    const Bytes good = *bake::write_baked_terrain(small_map());
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    // Changes a copy, so the cases do not affect each other. The magic case keeps the old
    // checksum, which no longer fits, and so shows that the magic is tested first.
    auto edit = [&](auto change, bool stamp = true) {
        Bytes f = good;
        change(f);
        if (stamp) restamp(f);
        return f;
    };
    const std::vector<Case> cases{
        {"short", Bytes(good.begin(), good.begin() + 37),
         "a baked terrain is at least 38 bytes, this one is 37"},
        {"magic", edit([](Bytes& f) { f[0] = 'X'; }, false),
         "the first four bytes are [88, 82, 86, 78], not [77, 82, 86, 78]"},
        {"truncated", Bytes(good.begin(), good.end() - 1), ""},
        {"version", edit([](Bytes& f) { f[4] = 2; }),
         "this file is baked format version 2, this engine reads 1"},
        {"reserved", edit([](Bytes& f) { f[12] = 5; }), "the reserved field is 5 instead of zero"},
        {"length", edit([](Bytes& f) {
             // Four zero bytes, the size of one more position, go in before the checksum. The
             // counts in the header stay as they were, so the expected size is still 60.
             f.insert(f.end() - 8, {0, 0, 0, 0});
         }),
         "a 3x3 map with 2 starts and 1 blossoms is 60 bytes, this file is 64"},
        {"padding", edit([](Bytes& f) { f[34] |= 0x70; }),
         "the ground grid's padding nibble is 7 instead of zero"},
        {"ground", edit([](Bytes& f) { f[31] = 0x77; }),
         "tile 2 holds ground kind 7, which does not exist"},
        {"amount", edit([](Bytes& f) { f[35] = 0xd0; }),
         "tile 1 holds morvane 13, above the maximum 12"},
    };
    for (const auto& c : cases) {
        auto read = bake::read_baked_terrain(c.file, "maps/a.terrain");
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error().code(), ErrorCode::BakedAssetCorrupt) << c.name;
        EXPECT_EQ(read.error().asset(), "maps/a.terrain");
        EXPECT_EQ(read.error().hint(),
                  "run engine bake again; a baked file is never edited by hand");
        // Both checksums in this message depend on the bytes, so only its opening words are
        // compared; rfind from position 0 acts as a test for a prefix.
        if (std::string(c.name) == "truncated") {
            EXPECT_EQ(read.error().message().rfind("the file states checksum ", 0), 0u);
        } else {
            EXPECT_EQ(read.error().message(), c.message) << c.name;
        }
    }
}

// A refusal by the model keeps the model's own message but gets the reader's code and hint, and
// names no file.
TEST(BakedTerrain, ModelRefusalBecomesCorrupt) {
    // A 2000-wide map passes every byte test (grids sized for it) and is refused by the model.
    std::vector<Ground> ground(2000, Ground::Earth);
    // After the magic and version 1 come the width 2000 (0x07d0, stored as 0xd0 0x07), the height
    // 1, one player and the reserved zero.
    Bytes file{'M', 'R', 'V', 'N', 1, 0, 0xd0, 0x07, 1, 0, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) file.push_back(0);
    for (std::uint32_t v : {1u, 1u}) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Each grid packs 2000 nibbles into 1000 bytes, so these zeros fill both: earth everywhere and
    // no morvane.
    file.resize(file.size() + 2000, 0);
    // The start is on tile 0 and the blossom on tile 1, matching the two counts of one written
    // above.
    for (std::uint32_t v : {0u, 1u}) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    file.resize(file.size() + 8, 0);
    restamp(file);
    auto read = bake::read_baked_terrain(file, "wide");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code(), ErrorCode::BakedAssetCorrupt);
    EXPECT_EQ(read.error().message(),
              "a map is 2000x1 tiles, outside the accepted 1..=1024 on each edge");
    EXPECT_EQ(read.error().hint(), "run engine bake again; a baked file is never edited by hand");
    EXPECT_FALSE(read.error().file().has_value());
}

// Gives each test its own folder, named after the test and the process, with a subfolder for
// sources. The output folder is not made here, so the bake has to create it.
class BakeTerrainFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = engine_assets_test::scratch_dir(
            "bake-terrain-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Process ids are reused, so an earlier run may have left a folder of the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "in");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes a source through the bake's own writer and returns its full path. EXPECT is needed
    // here because ASSERT returns without a value, which does not compile in a function that
    // returns one.
    fs::path write_text(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / "in" / name;
        EXPECT_TRUE(
            bake::write_file(
                p, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
                .ok());
        return p;
    }
    fs::path dir_;
};

// The logical name decides where the result goes: maps/ost.map becomes maps/ost.terrain below the
// output folder, although the source itself lies directly in the input folder. A refusal gives the
// real path in its message and the logical name as its asset.
TEST_F(BakeTerrainFiles, BakesAMapAndRefusesABrokenOne) {
    const fs::path source = write_text("ost.map", small_map().to_text());
    auto baked = bake::bake_terrain(source, "maps/ost.map", dir_ / "out");
    ASSERT_TRUE(baked.ok()) << baked.error().to_text();
    EXPECT_EQ(baked->first.source, "maps/ost.map");
    EXPECT_EQ(baked->first.baked, "maps/ost.terrain");
    EXPECT_EQ(baked->first.kind, bake::BakedKind::Terrain);
    EXPECT_EQ(baked->second, dir_ / "out" / "maps/ost.terrain");
    auto bytes = bake::read_file(baked->second);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bake::read_baked_terrain(*bytes, "x"), small_map());

    const fs::path broken = write_text("kaputt.map", "not a map\n");
    auto refused = bake::bake_terrain(broken, "kaputt.map", dir_ / "out");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), ErrorCode::BakeRefused);
    EXPECT_EQ(refused.error().message().rfind("refusing to bake " + broken.string() + ": ", 0), 0u);
    EXPECT_EQ(refused.error().asset(), "kaputt.map");
    EXPECT_EQ(refused.error().hint(),
              "a broken source is refused rather than baked into something unusable");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "kaputt.terrain"));
}

TEST_F(BakeTerrainFiles, RefusesMorePlayersThanSixteenBitsHold) {
    // An edge of 257 gives 66049 tiles: 65536 different starts and still tile 66048 for the
    // blossom. With 256 the starts would fill the whole map. The model accepts this map, so the
    // refusal comes from the baked format, whose 16-bit count ends one below.
    const std::uint32_t edge = 257;
    const std::uint32_t tiles = edge * edge;
    std::vector<std::uint32_t> starts(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) starts[i] = i;
    auto map = Terrain::from_parts(edge, edge, 65536, 1, std::vector<Ground>(tiles, Ground::Earth),
                                   std::vector<std::uint8_t>(tiles, 0), starts, {tiles - 1});
    ASSERT_TRUE(map.ok()) << map.error().to_text();
    auto bytes = bake::write_baked_terrain(*map);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().code(), ErrorCode::BakeRefused);

    const fs::path source = write_text("viele.map", map->to_text());
    auto baked = bake::bake_terrain(source, "viele.map", dir_ / "out");
    ASSERT_FALSE(baked.ok());
    EXPECT_EQ(baked.error().code(), ErrorCode::BakeRefused);
    EXPECT_EQ(baked.error().message(), "refusing to bake " + source.string() +
                                           ": a map with 65536 players does not fit the baked "
                                           "terrain's 16-bit player count (at most 65535)");
    EXPECT_EQ(baked.error().asset(), "viele.map");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "viele.terrain"));
}

}  // namespace
