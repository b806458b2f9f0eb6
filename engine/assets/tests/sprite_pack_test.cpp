/*
 * Sprite atlases are tested from packing to reloading. Frames of one flat value make it visible in
 * the packed sheet which frame landed where, and frames without pixels drive the size checks to
 * their limits at no cost in memory. The last test works on real image files and follows a handle
 * through an unchanged, a broken and a repaired source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/sprite_pack.hpp"
#include "engine/assets/tests/bake_temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::sprite_pack::SpriteAtlas;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;

// Fills all four channels with `v`, so a single byte is enough to recognise the frame.
Rgba8Image solid(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    return Rgba8Image(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, v));
}
// A frame that only states its size: enough for checks that fail before any copy.
Rgba8Image shape(std::uint32_t w, std::uint32_t h) {
    Rgba8Image img;
    img.width = w;
    img.height = h;
    return img;
}
// Reads the first channel only; the row offset uses the width of the whole sheet, not that of a
// frame.
std::uint8_t at(const Rgba8Image& img, std::uint32_t x, std::uint32_t y) {
    return img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
}

TEST(SpriteAtlas, LaysFramesOutInRows) {
    std::vector<Rgba8Image> frames{solid(16, 16, 1), solid(16, 16, 2), solid(16, 16, 3)};
    // Three frames in two columns need two rows, so the sheet is 32x32 and its fourth cell stays
    // zero in every channel.
    auto atlas = SpriteAtlas::pack(frames, 2);
    ASSERT_TRUE(atlas.ok());
    EXPECT_EQ(atlas->image.width, 32u);
    EXPECT_EQ(atlas->image.height, 32u);
    EXPECT_EQ(atlas->rows, 2u);
    EXPECT_EQ(atlas->frames, 3u);
    EXPECT_EQ(at(atlas->image, 0, 0), 1);
    EXPECT_EQ(at(atlas->image, 31, 15), 2);
    EXPECT_EQ(at(atlas->image, 0, 16), 3);
    EXPECT_EQ(at(atlas->image, 15, 31), 3);
    EXPECT_EQ(at(atlas->image, 16, 16), 0);
    EXPECT_EQ(at(atlas->image, 31, 31), 0);

    std::vector<Rgba8Image> four{solid(4, 2, 9), solid(4, 2, 9), solid(4, 2, 9), solid(4, 2, 9)};
    // The sheet keeps all 8 columns although only 4 are filled: 8 * 4 = 32 pixels wide, with
    // frames up to x = 15 and zeros from x = 16.
    auto wide = SpriteAtlas::pack(four, 8);
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(wide->image.width, 32u);
    EXPECT_EQ(wide->image.height, 2u);
    EXPECT_EQ(at(wide->image, 15, 1), 9);
    EXPECT_EQ(at(wide->image, 16, 0), 0);

    // Eight different bytes, so a swapped channel or pixel would show, both in the sheet and after
    // the trip through the baked form.
    Rgba8Image one(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    auto single = SpriteAtlas::pack(std::vector<Rgba8Image>{one}, 1);
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(single->image.pixels, one.pixels);
    auto back = engine_assets::image_bake::read_baked_image(single->baked_bytes(), "atlas");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->pixels, one.pixels);
}

TEST(SpriteAtlas, GermanRefusalsInOrder) {
    struct Case {
        std::vector<Rgba8Image> frames;
        std::uint32_t columns;
        std::string message;
    };
    // The first case breaks two rules, no frames and no columns, and the missing frames are
    // reported. Frames are numbered from 0, so the third one is "Einzelbild 2". The overflow cases
    // stand just past their limits: 65536 * 65536 is 2^32, one more than a u32 holds. In the last
    // one both edges still fit a u32, and only the byte count, width * height * 4, exceeds 64
    // bits.
    const std::vector<Case> cases{
        {{}, 0, "ein Sprite-Atlas braucht mindestens ein Einzelbild"},
        {{solid(1, 1, 0)}, 0, "ein Sprite-Atlas braucht mindestens eine Spalte"},
        {{solid(0, 5, 0)}, 1, "ein Einzelbild von 0x5 hat keine Fläche"},
        {{solid(16, 16, 0), solid(16, 16, 0), solid(16, 15, 0)},
         2,
         "Einzelbild 2 ist 16x15, aber die erste Kachel gibt die Zellgröße 16x16 vor; alle Kacheln "
         "müssen gleich groß sein"},
        {{shape(65536, 1)}, 65536, "65536 Spalten zu je 65536 Pixeln überlaufen ein u32"},
        {std::vector<Rgba8Image>(65536, shape(1, 65536)), 1,
         "65536 Zeilen zu je 65536 Pixeln überlaufen ein u32"},
        {{shape(65535, 4294967295u)},
         65535,
         "ein 4294836225x4294967295-Blatt überläuft eine usize"},
    };
    for (const auto& c : cases) {
        auto atlas = SpriteAtlas::pack(c.frames, c.columns);
        ASSERT_FALSE(atlas.ok()) << c.message;
        EXPECT_EQ(atlas.error().code(), ErrorCode::InvalidArgument);
        EXPECT_EQ(atlas.error().message(), c.message);
        EXPECT_FALSE(atlas.error().hint().has_value());
    }
}

TEST(SpriteAtlas, RefusesSheetOverByteLimitBeforeAllocating) {
    // 65535 columns of 65535-pixel frames fit u32 but would need ~16 GiB.
    std::vector<Rgba8Image> frames{shape(65535, 1)};
    auto atlas = SpriteAtlas::pack(frames, 65535);
    ASSERT_FALSE(atlas.ok());
    EXPECT_EQ(atlas.error().message(),
              "ein 4294836225x1-Blatt braucht 17179344900 Bytes, mehr als die Grenze von "
              "1073741824 Bytes");
}

TEST(SpriteAtlasHandle, ReloadsOnlyOnChangeAndRetriesAFailedRepack) {
    const fs::path dir = engine_assets_test::scratch_dir("sprite-pack-handle-test");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> paths{dir / "a.png", dir / "b.png"};
    ASSERT_TRUE(solid(2, 2, 1).save(paths[0]).ok());
    ASSERT_TRUE(solid(2, 2, 2).save(paths[1]).ok());
    auto handle = engine_assets::sprite_pack::SpriteAtlasHandle::open(paths, 2);
    ASSERT_TRUE(handle.ok()) << handle.error().to_text();
    auto none = handle->reload_if_changed();
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());

    ASSERT_TRUE(engine_assets::bake::write_file(paths[1], std::vector<std::uint8_t>{1, 2, 3}).ok());
    // The file does not change between the two attempts, so the second failure shows that a failed
    // repack does not mark the change as seen. The old atlas stays in use meanwhile: x = 2 is the
    // first pixel of the second frame and still reads 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto failed = handle->reload_if_changed();
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().code(), ErrorCode::ImageDecodeFailed);
        EXPECT_EQ(at(handle->atlas().image, 2, 0), 2);
    }
    ASSERT_TRUE(solid(2, 2, 7).save(paths[1]).ok());
    auto changed = handle->reload_if_changed();
    ASSERT_TRUE(changed.ok());
    // Only the file that was rewritten is reported, not every source of the atlas.
    EXPECT_EQ(*changed, std::vector<fs::path>{paths[1]});
    EXPECT_EQ(at(handle->atlas().image, 2, 0), 7);
    fs::remove_all(dir);
}

}  // namespace
