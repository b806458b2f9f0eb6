/*
 * Checks the generated font and nine-slice sheets by reading single pixels or whole cells back.
 * The bitmap and TrueType sheets are both addressed through glyph_for and kBoxGlyph, so the two
 * must keep the same cell numbering for glyphs. Exact shapes are pinned for the bitmap font, while
 * the TrueType glyphs are only tested for having ink or none.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/render/text.hpp"
#include "engine/render/ttf_font.hpp"

namespace {

using namespace engine_render::text;
using engine_render::sheet::SpriteSheet;

// Cells are numbered row by row. On the bitmap sheet, 96 pixels wide with 6x8 cells and so 16
// columns, cell 105 is column 9 of row 6 and starts at pixel (54, 48). The row offset is widened
// before it is multiplied.
std::uint32_t pixel(const SpriteSheet& s, std::uint32_t cell, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t px = (cell % s.columns) * s.cell_width + x;
    const std::uint32_t py = (cell / s.columns) * s.cell_height + y;
    const std::size_t at = (static_cast<std::size_t>(py) * s.pixel_width() + px) * 4;
    return rgba(s.pixels[at], s.pixels[at + 1], s.pixels[at + 2], s.pixels[at + 3]);
}

/// The cell as rows of '#' (opaque) and '.' (transparent).
std::vector<std::string> picture(const SpriteSheet& s, std::uint32_t cell) {
    std::vector<std::string> rows;
    for (std::uint32_t y = 0; y < s.cell_height; ++y) {
        std::string row;
        for (std::uint32_t x = 0; x < s.cell_width; ++x) row += (pixel(s, cell, x, y) >> 24) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(FontSheets, BitmapFont) {
    const SpriteSheet s = font_sheet();
    EXPECT_EQ(s.pixel_width(), 96u);
    EXPECT_EQ(s.pixel_height(), 56u);
    EXPECT_EQ(picture(s, glyph_for(U'A')),
              (std::vector<std::string>{".###..", "#...#.", "#...#.", "#####.", "#...#.", "#...#.", "#...#.",
                                        "......"}));
    EXPECT_EQ(picture(s, glyph_for(U'\u00df')),
              (std::vector<std::string>{".##...", "#..#..", "#..#..", "#.##..", "#..#..", "#..#..", "#.#...",
                                        "......"}));
    EXPECT_EQ(picture(s, kBoxGlyph),
              (std::vector<std::string>{"######", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#",
                                        "######"}));
    EXPECT_EQ(pixel(s, glyph_for(U'A'), 2, 0), kWhite);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(pixel(s, kBarCell, x, y), rgba(12, 14, 20, 255));
            EXPECT_EQ(pixel(s, kWhiteCell, x, y), kWhite);
            // These cells follow the glyphs and the two solid cells and must stay fully
            // transparent.
            for (std::uint32_t cell = 105; cell < 112; ++cell) EXPECT_EQ(pixel(s, cell, x, y), 0u);
            // Every glyph pixel is opaque white or transparent black.
            for (std::uint32_t g = 0; g <= kBoxGlyph; ++g) {
                const std::uint32_t p = pixel(s, g, x, y);
                EXPECT_TRUE(p == 0 || p == kWhite) << g;
            }
        }
    }
}

TEST(FontSheets, PaintBitmapReadsBitFiveAsTheLeftmostPixel) {
    std::array<std::uint8_t, 192> cell;
    // Filling with 7 first shows that paint_bitmap also writes the pixels it leaves clear: an
    // untouched one would still read 7 instead of 0.
    cell.fill(7);
    // One byte a row: 0x20 sets just bit 5, the left pixel, 0x01 the right one, and 0x3f all six.
    // 0xc0 sets only bits that have no pixel.
    const std::array<std::uint8_t, 8> rows = {0x20, 0x01, 0xc0, 0, 0, 0, 0, 0x3f};
    paint_bitmap(cell, rows);
    auto at = [&](std::size_t x, std::size_t y) { return cell[(y * 6 + x) * 4 + 3]; };
    EXPECT_EQ(at(0, 0), 255);
    EXPECT_EQ(at(1, 0), 0);
    EXPECT_EQ(at(5, 1), 255);
    for (std::size_t x = 0; x < 6; ++x) {
        EXPECT_EQ(at(x, 2), 0) << "bits 6 and 7 are outside the cell";
        EXPECT_EQ(at(x, 7), 255);
    }
}

TEST(FontSheets, NineSliceSheet) {
    // A cell size of 0 is treated as 1, so the three columns make a sheet 3 pixels wide.
    const SpriteSheet s = nine_slice_sheet(0);
    EXPECT_EQ(s.pixel_width(), 3u);
    const std::uint32_t corner = rgba(206, 184, 96, 255), edge = rgba(150, 134, 72, 255);
    // Cells run row by row, so the corners are 0, 2, 6 and 8, the edges are the odd numbers, and
    // the centre is 4.
    const std::array<std::uint32_t, 9> want = {corner, edge, corner, edge, rgba(38, 42, 52, 255),
                                               edge,   corner, edge, corner};
    for (std::uint32_t c = 0; c < 9; ++c) EXPECT_EQ(pixel(s, c, 0, 0), want[c]) << c;
    const SpriteSheet big = nine_slice_sheet(4);
    EXPECT_EQ(big.pixel_width(), 12u);
    // (3, 3) is the last pixel of a 4x4 cell, so the colour must reach the far corner.
    EXPECT_EQ(pixel(big, 4, 3, 3), want[4]);
}

TEST(FontSheets, TrueTypeSheet) {
    auto sheet = engine_render::ttf_font::ttf_font_sheet();
    ASSERT_TRUE(sheet.ok()) << sheet.error().to_text();
    EXPECT_EQ(sheet->pixel_width(), 192u);
    EXPECT_EQ(sheet->pixel_height(), 126u);
    EXPECT_EQ(sheet->cell_width, 12u);
    // picture marks any alpha above zero with '#', so faint pixels at a glyph's edge are counted
    // too.
    auto opaque = [&](std::uint32_t cell) {
        std::uint32_t n = 0;
        for (const std::string& row : picture(*sheet, cell)) n += std::count(row.begin(), row.end(), '#');
        return n;
    };
    EXPECT_EQ(opaque(glyph_for(U' ')), 0u);
    // The bound is loose on purpose of shape: it proves that a glyph was drawn, not how it looks.
    for (char32_t c : {U'A', U'g', U'\u00dc', U'\u00df'}) EXPECT_GT(opaque(glyph_for(c)), 5u);
    EXPECT_GT(opaque(kBoxGlyph), 5u);
    // The empty tail starts two cells earlier than the one checked on the bitmap sheet.
    for (std::uint32_t cell = 103; cell < 112; ++cell) EXPECT_EQ(opaque(cell), 0u) << cell;
}

}  // namespace
