/*
 * Checks how prerendered pictures are numbered, named, picked and loaded. A Thing with an owner
 * and a direction leads to a slot, and the slot leads both to a file stem and to a cell in one of
 * several sheets. The lookup tables hold without pictures on disk, while presence and sheet
 * numbers are tested against whichever state the disk is in. Loading runs on a temporary folder
 * that the test fills itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/assets/bake_common.hpp"
#include "engine/assets/image_bake.hpp"
#include "spiele/morvane/look/baked_sheets.hpp"

namespace morvane::look {
namespace {

namespace fs = std::filesystem;

// A stem carries the owner, and for turning vehicles also the stored direction: slot 139 is owner
// 3 in direction 7.
TEST(BakedSheets, FileStemsFollowTheSlotTable) {
    struct Case {
        std::uint32_t slot;
        const char* stem;
    };
    const Case cases[] = {{0, "bauhof-0"},       {31, "raketenturm-3"},        {37, "raketensoldat-1"},
                          {42, "panzer-2-d0"},   {77, "panzer-schwer-1-d7"},   {139, "mcv-3-d7"},
                          {140, "morvane-feld-l0-v0"}, {151, "morvane-feld-l3-v2"}};
    for (const Case& c : cases) EXPECT_EQ(baked_file(c.slot), c.stem) << c.slot;
    EXPECT_EQ(kPropNames[0], "baum-kiefer");
    EXPECT_EQ(kPropNames[51], "ziviles-auto");
}

// A sheet holds 20 pictures and sheet 0 is the main one, so slot s becomes sheet s / 20 + 1 and
// cell s % 20. Slot 77 gives 77 / 20 + 1 = 4 and 77 % 20 = 17.
TEST(BakedSheets, SlotsDirectionsAndMirroring) {
    struct Case {
        Thing thing;
        std::uint8_t owner;
        std::uint32_t direction;
        std::optional<BakedCell> cell;
    };
    // Field variants wrap at three: field(3, 5) uses variant 5 % 3 = 2 and lands on 140 + 3 · 3 +
    // 2 = 151.
    const Case cases[] = {
        {Thing::unit(1), 2, 6, BakedCell{3, 2, true}},       // slot 42
        {Thing::unit(5), 1, 7, BakedCell{4, 17, false}},     // slot 77
        {Thing::unit(1), 0, 10, BakedCell{3, 12, true}},  // as direction 2: picture of 4 (slot 52)
        {Thing::field(3, 5), 7, 3, BakedCell{8, 11, false}},  // slot 151
        {Thing::building(2), 6, 0, BakedCell{1, 14, false}},  // owner 6 counts as 2: slot 14
        {Thing::unit(0), 3, 5, BakedCell{2, 15, false}},      // slot 35
        {Thing::unit(3), 0, 2, BakedCell{2, 16, false}},      // slot 36
        {Thing::unit(6), 3, 7, BakedCell{7, 19, false}},      // slot 40 + 4 * 24 + 3 = 139
        {Thing::building(4), 0, 0, std::nullopt},
        {Thing::building(9), 0, 0, std::nullopt},
        {Thing::unit(7), 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prerendered_slot(c.thing, c.owner, c.direction), c.cell)
            << int(c.thing.tag()) << " " << int(c.thing.kind()) << " " << c.direction;
        if (!baked_available()) {
            EXPECT_EQ(baked_slot(c.thing, c.owner, c.direction), std::nullopt);
        }
    }
    // Directions are reduced modulo 8, then d and 6 − d share one picture: 10 becomes 2 and
    // borrows picture 4 mirrored. Direction 7 is its own partner, so it stays unmirrored.
    EXPECT_EQ(baked_direction(10), (std::pair<std::uint32_t, bool>{4, true}));
    EXPECT_EQ(baked_direction(5), (std::pair<std::uint32_t, bool>{1, true}));
    EXPECT_EQ(baked_direction(6), (std::pair<std::uint32_t, bool>{0, true}));
    EXPECT_EQ(baked_direction(7), (std::pair<std::uint32_t, bool>{7, false}));
}

TEST(BakedSheets, PresenceIsTheProbeFileAndDecidesTheSheetNumbers) {
    std::error_code ec;
    EXPECT_EQ(baked_available(), fs::is_regular_file(baked_dir() / "bauhof-0.image", ec));
    EXPECT_EQ(props_available(), fs::is_regular_file(baked_dir() / "prop-baum-kiefer.image", ec));
    EXPECT_EQ(prop_sheet_index(), baked_available() ? 10 : 2);
    // Absent pictures are no error: loading succeeds with an empty list.
    if (!baked_available()) {
        auto none = baked_sheets();
        ASSERT_TRUE(none.ok());
        EXPECT_TRUE(none.value().empty());
    }
}

TEST(BakedSheets, LoadingStopsAtTheFirstMissingPicture) {
    const fs::path dir = fs::temp_directory_path() /
                         ("baked-sheets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // A leftover bauhof-1.image from a run with the same seed would move the first missing
    // picture, so the folder is emptied first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto write = [&](const std::string& name, std::uint32_t w, std::uint32_t h) {
        const engine_core::image::Rgba8Image image(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 7));
        ASSERT_TRUE(engine_assets::bake::write_file(dir / name, engine_assets::image_bake::write_baked_image(image)).ok());
    };
    write("bauhof-0.image", kBakedCellWidth, kBakedCellHeight);
    write("prop-baum-kiefer.image", kPropCellWidth, kPropCellHeight);
    // One pixel too narrow: this prop has to be refused for its size, before the absence of the
    // other props is reported.
    write("prop-baum-laub.image", kPropCellWidth - 1, kPropCellHeight);

    auto sheets = baked_sheets_from(dir);
    ASSERT_FALSE(sheets.ok());
    EXPECT_EQ(sheets.error().code(), engine_core::ErrorCode::IoReadFailed);
    EXPECT_NE(sheets.error().message().find("bauhof-1.image"), std::string::npos) << sheets.error().message();

    auto props = prop_sheet_from(dir);
    ASSERT_FALSE(props.ok());
    EXPECT_EQ(props.error().message(), "an image of 251x288 does not fill a cell of 252x288");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace morvane::look
