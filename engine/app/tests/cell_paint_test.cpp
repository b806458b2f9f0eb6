/*
 * Checks that painting a baked image into a sprite sheet changes one cell and that a refused image
 * changes nothing. Each test gets its own temporary directory and a blank sheet of 6x4 pixels,
 * made of four cells of 3x2. Pictures of a single fill value are written to disk first, painted
 * from their path, and the sheet's bytes are then compared directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/app/cell_paint.hpp"
#include "engine/assets/bake_common.hpp"
#include "engine/assets/image_bake.hpp"

namespace engine_app::game {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;
using engine_render::sheet::SpriteSheet;

class CellPaint : public ::testing::Test {
protected:
    void SetUp() override {
        // Seed and test name keep the tests of one run apart. The same name can come up again in a
        // later run, so leftovers are removed first.
        dir = fs::temp_directory_path() /
              ("cell-paint-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        sheet = SpriteSheet::create(3, 2, 2, 2).value();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The fill value goes into all four channels, alpha included.
    fs::path baked(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint8_t fill) {
        const Rgba8Image image(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, fill));
        const fs::path path = dir / name;
        EXPECT_TRUE(engine_assets::bake::write_file(path, engine_assets::image_bake::write_baked_image(image)).ok());
        return path;
    }

    fs::path dir;
    SpriteSheet sheet;
};

TEST_F(CellPaint, FittingPictureReplacesExactlyItsCell) {
    // Cells count row by row from 0, so cell 3 is the lower right one and starts at x = 3, y = 2.
    ASSERT_TRUE(paint_cell_from_baked_image(sheet, 3, baked("a.image", 3, 2, 200)).ok());
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 6; ++x) {
            const bool in_cell = x >= 3 && y >= 2;
            // Compares the first channel of each pixel; for x = 3, y = 2 that is byte (2 * 6 + 3)
            // * 4 = 60.
            EXPECT_EQ(sheet.pixels[(y * 6 + x) * 4], in_cell ? 200 : 0) << x << "," << y;
        }
    }
}

TEST_F(CellPaint, FailuresLeaveTheSheetUntouched) {
    const std::vector<std::uint8_t> before = sheet.pixels;
    struct Case {
        fs::path path;
        std::uint32_t cell;
        ErrorCode code;
        std::string message_start;
    };
    fs::path garbage = dir / "garbage.image";
    ASSERT_TRUE(engine_assets::bake::write_file(garbage, std::vector<std::uint8_t>{1, 2, 3}).ok());
    // The last case has the right size, 3 * 2 * 4 = 24 bytes, but index 4 is one past the last
    // cell, which is why its message names 24 twice.
    const Case cases[] = {
        {dir / "missing.image", 0, ErrorCode::IoReadFailed, "cannot read baked image " + (dir / "missing.image").string()},
        {baked("narrow.image", 2, 2, 9), 0, ErrorCode::InvalidArgument, "an image of 2x2 does not fill a cell of 3x2"},
        {baked("fits.image", 3, 2, 9), 4, ErrorCode::InvalidArgument, "cell 4 of 4 takes exactly 24 bytes, got 24"},
    };
    for (const Case& c : cases) {
        auto done = paint_cell_from_baked_image(sheet, c.cell, c.path);
        ASSERT_FALSE(done.ok()) << c.message_start;
        EXPECT_EQ(done.error().code(), c.code);
        // rfind from position 0 matches a prefix only, so the rest of the message is left free.
        EXPECT_EQ(done.error().message().rfind(c.message_start, 0), 0u) << done.error().message();
        EXPECT_EQ(sheet.pixels, before);
    }
    // The three bytes can be read but are no image, so the error must come from a later step than
    // reading.
    auto refused = paint_cell_from_baked_image(sheet, 0, garbage);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(sheet.pixels, before);
}

}  // namespace
}  // namespace engine_app::game
