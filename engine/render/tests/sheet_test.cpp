/*
 * Sprite sheets are RGBA8 pixel buffers divided into equal cells, numbered row by row from the top
 * left, and these tests cover creating, filling and extending them. create checks the dimensions
 * and returns zeroed pixels; cells are then painted from bytes or an image, or a whole image is
 * taken over at once, and append adds the rows of another sheet below. Bad input comes back as an
 * error with an exact message, not as a crash. The checkerboard texture is tested here as well.
 */
#include "engine/render/sheet.hpp"
#include "engine/render/texture.hpp"

#include <gtest/gtest.h>

namespace {

using engine_core::error::ErrorCode;
using engine_render::sheet::SpriteSheet;

TEST(SpriteSheet, SizeLimitsAndMessages) {
    struct Case {
        std::uint32_t cw, ch, cols, rows;
        bool ok;
        const char* message;
    };
    // 8192 x 8192 x 4 is exactly 268435456 bytes and still allowed; 8192 x 8200 is the smallest
    // step beyond it with these cells. The last case needs 2^66 bytes, which wraps to 0 in 64
    // bits, so a plain product compared with the limit would let it through.
    const Case cases[] = {
        {256, 384, 8, 6, true, ""},
        {8192, 8192, 1, 1, true, ""},
        {1024, 1025, 8, 8, false, "a sheet of 8x8 cells of 1024x1025 is larger than the 268435456 byte limit"},
        {0, 4, 2, 3, false, "a sprite sheet needs at least one cell of at least one pixel, got 2x3 cells of 0x4"},
        {4, 4, 2, 0, false, "a sprite sheet needs at least one cell of at least one pixel, got 2x0 cells of 4x4"},
        {65536, 65536, 65536, 65536, false,
         "a sheet of 65536x65536 cells of 65536x65536 is larger than the 268435456 byte limit"},
    };
    for (const Case& c : cases) {
        auto s = SpriteSheet::create(c.cw, c.ch, c.cols, c.rows);
        ASSERT_EQ(s.ok(), c.ok) << c.message;
        if (!c.ok) {
            EXPECT_EQ(s.error().code(), ErrorCode::InvalidDimensions);
            EXPECT_EQ(s.error().message(), c.message);
        }
    }
    auto big = SpriteSheet::create(256, 384, 8, 6);
    // 2048 x 2304 pixels of 4 bytes, all of which start at zero and so fully transparent.
    EXPECT_EQ(big->pixels.size(), 18874368u);
    EXPECT_EQ(std::count(big->pixels.begin(), big->pixels.end(), 0), 18874368);
    EXPECT_EQ(SpriteSheet::create(1024, 1025, 8, 8).error().hint(),
              "this is a limit, not an overflow: such a sheet fits in a usize and not in a machine");
}

TEST(SpriteSheet, PaintsCellsRowByRow) {
    auto s = SpriteSheet::create(2, 2, 4, 2).value();
    const std::vector<std::uint8_t> cell(16, 9);
    // Cell 5 of 4 columns is column 1, row 1, so it covers x 2 to 3 and y 2 to 3. A cell takes 2 *
    // 2 * 4 = 16 bytes.
    ASSERT_TRUE(s.paint_cell(5, cell).ok());
    const std::size_t row_bytes = 8 * 4;
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 8; ++x) {
            const bool inside = (y == 2 || y == 3) && (x == 2 || x == 3);
            // Checking the pixels around the cell as well catches a wrong row stride, which would
            // spill into neighbouring cells.
            EXPECT_EQ(s.pixels[y * row_bytes + x * 4], inside ? 9 : 0) << x << "," << y;
        }
    }
    // The rejected calls below must leave the sheet untouched, so the length and index are checked
    // before any byte is written.
    const auto before = s.pixels;
    for (std::size_t len : {15u, 17u}) {
        auto r = s.paint_cell(1, std::vector<std::uint8_t>(len, 1));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code(), ErrorCode::InvalidArgument);
    }
    // Cells count from 0, so 8 is one too many. A bad index and a bad length share one message,
    // which is why it reads as if 16 bytes were wrong.
    EXPECT_EQ(s.paint_cell(8, cell).error().message(), "cell 8 of 8 takes exactly 16 bytes, got 16");
    EXPECT_EQ(s.pixels, before);
    engine_core::image::Rgba8Image wrong(3, 2, std::vector<std::uint8_t>(24, 1));
    EXPECT_EQ(s.paint_cell_from_image(0, wrong).error().message(), "an image of 3x2 does not fill a cell of 2x2");
}

TEST(SpriteSheet, FromFullImageAndAppend) {
    engine_core::image::Rgba8Image image(8, 4, std::vector<std::uint8_t>(128, 7));
    auto s = SpriteSheet::from_full_image(2, 2, 4, 2, image);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->pixels, image.pixels);
    EXPECT_EQ(SpriteSheet::from_full_image(2, 2, 3, 2, image).error().message(),
              "an image of 8x4 does not fill a sheet of 3x2 cells of 2x2");
    auto base = SpriteSheet::create(2, 2, 4, 6).value();
    auto more = SpriteSheet::create(2, 2, 4, 2).value();
    // The result is the cell count before the append, 4 * 6 = 24, which is also the index of the
    // first added cell. Existing indices stay valid because the column count does not change; a
    // sheet of 3 columns is refused for that reason.
    EXPECT_EQ(base.append(more).value(), 24u);
    EXPECT_EQ(base.rows, 8u);
    auto narrow = SpriteSheet::create(2, 2, 3, 2).value();
    EXPECT_EQ(base.append(narrow).error().message(),
              "a sheet of 3x2 cells of 2x2 cannot be appended to one of 4 columns of 2x2");
}

TEST(Checkerboard, SquareSizes) {
    const auto px = [](const std::vector<std::uint8_t>& img, std::uint32_t size, std::uint32_t x, std::uint32_t y) {
        return img[(static_cast<std::size_t>(y) * size + x) * 4];
    };
    // The second argument counts squares per side, so 4 on 8 pixels gives squares of 2: (1, 1) is
    // still in the first, (2, 0) in the next.
    auto four = engine_render::texture::checkerboard_rgba8(8, 4);
    EXPECT_EQ(px(four, 8, 0, 0), 235);
    EXPECT_EQ(px(four, 8, 1, 1), 235);
    EXPECT_EQ(px(four, 8, 2, 0), 35);
    EXPECT_EQ(px(four, 8, 2, 2), 235);
    // Zero squares act as one, so the far corner has the colour of the first pixel.
    auto one = engine_render::texture::checkerboard_rgba8(8, 0);
    EXPECT_EQ(px(one, 8, 7, 7), 235);
    // With more squares than pixels the square size would round down to 0; it stays at one pixel,
    // and neighbours alternate.
    auto fine = engine_render::texture::checkerboard_rgba8(4, 100);
    EXPECT_EQ(px(fine, 4, 1, 0), 35);
    EXPECT_EQ(fine[3], 255);
}

}  // namespace
