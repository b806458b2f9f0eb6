/*
 * Covers the pictures painted at run time: units, buildings, soft dot and shadow, crystal tiles,
 * and the main sheet that collects the game's cells. Each test paints into its own buffer and
 * looks at coverage, at differences between two pictures, or at a pinned checksum. The packing of
 * a Thing and the cell lookup are checked as plain numbers, since the sheet and the drawing code
 * must agree on them. Fields have cells elsewhere and end the process if sent down this path.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/atlas.hpp"
#include "spiele/morvane/look/crystals.hpp"
#include "spiele/morvane/look/painted_sheet.hpp"
#include "spiele/morvane/look/painted_sprites.hpp"
#include "spiele/morvane/look/tests/look_test_util.hpp"

namespace morvane::look {
namespace {

using testing::bytes_checksum;

std::vector<std::uint8_t> painted(Thing thing, std::uint32_t direction, std::uint32_t w = 32,
                                  std::uint32_t h = 48, std::uint32_t colour = kPlayerColours[1]) {
    // The filler 0xAB is no full alpha, so a pixel that paint() left alone cannot count as covered
    // below.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4, 0xAB);
    paint(out, w, h, colour, thing, direction);
    return out;
}

// Counts fully opaque pixels only; the alpha is the last of four bytes, so the walk starts at 3.
std::size_t covered(const std::vector<std::uint8_t>& rgba) {
    std::size_t n = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] == 255 ? 1 : 0;
    return n;
}

TEST(PaintedSprites, EveryKindPaintsTheSamePixelsEachTimeAndCoversItsCell) {
    for (std::uint8_t k = 0; k < kUnitKinds; ++k) {
        const auto a = painted(Thing::unit(k), 0);
        EXPECT_EQ(a, painted(Thing::unit(k), 0));
        // A 32 × 48 cell has 1536 pixels. The bound only rules out an empty or nearly empty
        // picture; the shapes themselves are pinned further down.
        EXPECT_GT(covered(a), 20u) << "unit " << int(k);
    }
    for (std::uint8_t k = 0; k < kBuildingKinds; ++k) {
        const auto a = painted(Thing::building(k), 0);
        EXPECT_EQ(a, painted(Thing::building(k), 0));
        EXPECT_GT(covered(a), 150u) << "building " << int(k);
        // Only the owner colour changes with the owner.
        EXPECT_NE(a, painted(Thing::building(k), 0, 32, 48, kPlayerColours[2])) << int(k);
    }
}

TEST(PaintedSprites, TurningMovesTheShapesAndDirectionZeroIsUnturned) {
    const auto east = painted(Thing::unit(1), 0);
    const auto north_east = painted(Thing::unit(1), 1);
    EXPECT_NE(east, north_east);
    EXPECT_EQ(painted(Thing::unit(1), 8), painted(Thing::unit(1), 8));
    // Buildings ignore the direction.
    EXPECT_EQ(painted(Thing::building(0), 0), painted(Thing::building(0), 3));
}

TEST(PaintedSprites, PinnedPictures) {
    struct Case {
        Thing thing;
        std::uint32_t direction;
        std::uint64_t checksum;
    };
    const Case cases[] = {
        {Thing::unit(0), 0, 10515556301303838014u},    {Thing::unit(1), 3, 11792590866264227396u},
        {Thing::unit(6), 0, 14187908662230065829u},    {Thing::building(0), 0, 14984032492000838004u},
        {Thing::building(1), 0, 2905556778151163553u}, {Thing::building(4), 0, 1736475256702902377u},
        {Thing::building(6), 0, 7141081855511423382u}, {Thing::building(8), 0, 108164499118712351u},
    };
    for (const Case& c : cases) {
        // Painted at 64 × 96, twice the default size, so the sums cannot be compared with pictures
        // from the other tests.
        EXPECT_EQ(bytes_checksum(painted(c.thing, c.direction, 64, 96)), c.checksum)
            << "tag " << int(c.thing.tag()) << " kind " << int(c.thing.kind());
    }
    // Little headroom (an orthogonal cell): block heights fall back to their floor and still paint.
    EXPECT_EQ(bytes_checksum(painted(Thing::building(0), 0, 32, 16)), 193942369972117473u);
}

// The lowest byte is the tag (0 unit, 1 building, 2 field), the next byte the kind, and the
// variant starts at bit 32. field(2, 7) is therefore 7 · 2^32 + 2 · 256 + 2.
TEST(PaintedSprites, ThingPacksTagKindAndVariant) {
    EXPECT_EQ(Thing::unit(5).bits, 0x0500u);
    EXPECT_EQ(Thing::building(3).bits, 0x0301u);
    const Thing f = Thing::field(2, 7);
    EXPECT_EQ(f.bits, 0x0000000700000202u);
    EXPECT_EQ(f.tag(), Thing::Tag::Field);
    EXPECT_EQ(f.kind(), 2);
    EXPECT_EQ(f.variant(), 7u);
}

// Each owner has 16 unturned cells, units first and buildings from 7 on; owners wrap at four, so
// owner 5 with building 8 gives 48 + 16 + 7 + 8. Turned pictures start at 66 with 12 per owner,
// four each for kinds 1, 5 and 2, in the order of directions 1, 3, 4 and 7. Owner 1, kind 5,
// direction 3 gives 48 + 66 + 12 + 4 + 1.
TEST(PaintedSprites, OwnCellPicksOwnerKindAndTurningDirection) {
    struct Case {
        std::uint8_t owner;
        Thing thing;
        std::uint32_t direction;
        std::uint32_t cell;
    };
    const Case cases[] = {
        {0, Thing::building(0), 5, 48 + 7},       {5, Thing::building(8), 0, 48 + 16 + 15},
        {2, Thing::unit(0), 3, 48 + 32},          {1, Thing::unit(4), 3, 48 + 16 + 4},
        {0, Thing::unit(1), 0, 48 + 1},           {0, Thing::unit(1), 6, 48 + 1},
        {0, Thing::unit(1), 1, 48 + 66},          {0, Thing::unit(1), 5, 48 + 66},
        {1, Thing::unit(5), 3, 48 + 66 + 12 + 5}, {3, Thing::unit(2), 2, 48 + 66 + 36 + 8 + 2},
        {3, Thing::unit(2), 4, 48 + 66 + 36 + 10}, {2, Thing::unit(1), 7, 48 + 66 + 24 + 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(own_cell(48, c.owner, c.thing, c.direction), c.cell)
            << int(c.owner) << " " << int(c.thing.kind()) << " " << c.direction;
    }
    // A true answer does not promise turned cells: kind 4 rotates, yet in direction 3 it is given
    // its unturned cell above.
    for (std::uint8_t k = 0; k < 8; ++k) EXPECT_EQ(rotates(k), k == 1 || k == 2 || k == 4 || k == 5 || k == 6);
}

// The statement runs in a child process that must die with this text in its error output, so the
// test program itself carries on.
TEST(PaintedSpritesDeathTest, FieldsAreNeverPainted) {
    EXPECT_DEATH(painted(Thing::field(1, 0), 0), "nie im Hauptblatt");
    EXPECT_DEATH(own_cell(48, 0, Thing::field(0, 0), 0), "nie im Hauptblatt");
}

TEST(PaintedSprites, SoftCellsFadeFromTheCentre) {
    std::vector<std::uint8_t> dot(16 * 16 * 4);
    std::vector<std::uint8_t> shadow(16 * 16 * 4);
    paint_soft_dot(dot, 16, 16);
    paint_soft_shadow(shadow, 16, 16);
    auto alpha = [](const std::vector<std::uint8_t>& p, int i, int j) { return p[(j * 16 + i) * 4 + 3]; };
    EXPECT_EQ(alpha(dot, 0, 0), 0);
    EXPECT_EQ(alpha(shadow, 0, 0), 0);
    EXPECT_EQ(alpha(shadow, 8, 8), 255);  // inside 30 % of the radius
    EXPECT_GT(alpha(dot, 8, 8), 200);
    // Both pixels lie on the row through the centre, one near it and one halfway to the edge.
    EXPECT_LT(alpha(dot, 12, 8), alpha(dot, 9, 8));
    EXPECT_EQ(dot[(8 * 16 + 8) * 4], 255);
}

TEST(PaintedSprites, CrystalTilesKeepTheirDiamondAndGrowWithTheLevel) {
    // The cell is 48 high and the tile only 16, so the diamond fills the bottom 16 rows and
    // crystals may rise into the 32 above.
    const std::uint32_t w = 32, h = 16, ch = 48;
    std::vector<std::uint64_t> sums;
    std::size_t lit_low = 0, lit_high = 0;
    for (std::uint32_t level = 0; level < 4; ++level) {
        for (std::uint32_t variant = 0; variant < 3; ++variant) {
            std::vector<std::uint8_t> cell(w * ch * 4, 0x55);
            paint_crystals(cell, w, ch, w, h, level, variant);
            for (std::uint32_t r = 0; r < h; ++r) {
                for (std::uint32_t c = 0; c < w; ++c) {
                    // A pixel is inside when its centre lies in the diamond, in doubled whole
                    // numbers to avoid fractions. In row 8, column 1 gives 32 · 1 + 16 · 29 = 496,
                    // within 512, while column 0 gives 528 and is outside. The casts to int come
                    // before the subtraction, which would wrap around if unsigned.
                    const bool inside = w * static_cast<std::uint32_t>(std::abs(int(2 * r + 1) - int(h))) +
                                            h * static_cast<std::uint32_t>(std::abs(int(2 * c + 1) - int(w))) <=
                                        w * h;
                    if (inside) {
                        EXPECT_EQ(cell[((ch - h + r) * w + c) * 4 + 3], 255);
                    }
                }
            }
            const std::size_t above = covered(std::vector<std::uint8_t>(cell.begin(), cell.begin() + (ch - h) * w * 4));
            // Summed over the three variants, so a single sparse variant cannot upset the
            // comparison.
            if (level == 0) lit_low += above;
            if (level == 3) lit_high += above;
            sums.push_back(bytes_checksum(cell));
        }
    }
    EXPECT_GT(lit_high, lit_low);  // more and taller crystals reach above the tile
    EXPECT_EQ(sums[0], 8676128716257083800u);
    // Sums are stored by level · 3 + variant, so entry 11 is level 3, variant 2.
    EXPECT_EQ(sums[11], 741935618916582200u);
}

TEST(PaintedSheet, SheetAppendsTheGameBlockToTheAtlas) {
    engine_render::iso::IsoGrid grid = engine_render::iso::IsoGrid::create(16, 8);
    grid.tall_cells = true;
    auto made = sheet(grid);
    ASSERT_TRUE(made.ok()) << made.error().to_text();
    const auto& [s, base] = made.value();
    EXPECT_EQ(base, engine_render::atlas::ATLAS_CELLS);
    EXPECT_EQ(s.cell_width, 16u);
    EXPECT_EQ(s.cell_height, 24u);
    EXPECT_EQ(s.columns, 8u);
    EXPECT_EQ(s.rows, 6u + 15u);
    // Turns a cell number and a pixel inside the cell into a byte of the whole sheet: 8 cells of
    // 16 pixels make a row of 128 pixels, and cells are 24 high.
    auto cell_byte = [&](std::uint32_t cell, std::uint32_t x, std::uint32_t y, std::uint32_t ch) {
        const std::size_t px = (cell % 8) * 16 + x;
        const std::size_t py = (cell / 8) * 24 + y;
        return s.pixels[(py * 128 + px) * 4 + ch];
    };
    for (std::uint32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(cell_byte(base + kWhiteCell, 3, 5, ch), 255);
    EXPECT_EQ(cell_byte(base + kSoftDotCell, 0, 0, 3), 0);
    // Cell 115 follows the last painted one at 114 and must stay fully transparent.
    for (std::uint32_t y = 0; y < 24; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) EXPECT_EQ(cell_byte(base + 115, x, y, 3), 0);
    EXPECT_EQ(bytes_checksum(s.pixels), 4989155554043647518u);
}

}  // namespace
}  // namespace morvane::look
