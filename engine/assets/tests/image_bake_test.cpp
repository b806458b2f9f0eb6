/*
 * Builds sealed baked images by hand and through the writer, then holds the reader to exact bytes,
 * error codes and messages. A body made by `payload` goes through `seal` into `read_baked_image`,
 * so a test can pair any header with any pixel length. The bake test goes the whole way instead,
 * from a PNG on disk to the baked file and back to pixels. The last test fixes how baked names
 * follow from source names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/sound_bake.hpp"
#include "engine/assets/tests/bake_temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ib = engine_assets::image_bake;
using Bytes = std::vector<std::uint8_t>;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;

// Puts width and height first, four bytes each with the lowest byte first, then zeroed pixels;
// 65536 becomes 0, 0, 1, 0. `pixel_bytes` is not derived from the size, so a case can make the two
// disagree.
Bytes payload(std::uint32_t w, std::uint32_t h, std::size_t pixel_bytes) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(h >> (8 * i)));
    b.resize(8 + pixel_bytes, 0);
    return b;
}
// The array reference takes exactly four letters and the closing null, so a literal of another
// length does not compile.
Bytes seal(std::uint16_t version, const Bytes& p, const char (&magic)[5] = "IMG0") {
    return engine_assets::cipher::write_sealed(engine_assets::cipher::magic_of(magic), version, p);
}

// The body is 8 + 1 * 4 = 12 bytes, so sealing accounts for the other 14 of the 26.
TEST(BakedImage, OnePixelIs26BytesAndRoundTrips) {
    Rgba8Image image(1, 1, {1, 2, 3, 4});
    const auto bytes = ib::write_baked_image(image);
    EXPECT_EQ(bytes.size(), 26u);
    auto back = ib::read_baked_image(bytes, "a.image");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->width, 1u);
    EXPECT_EQ(back->height, 1u);
    EXPECT_EQ(back->pixels, image.pixels);
}

TEST(BakedImage, ReaderRefusalsInOrder) {
    struct Case {
        Bytes file;
        ErrorCode code;
        std::string message;
    };
    // The sizes probe the arithmetic before any pixels are needed. An edge of 0x80000000 gives
    // 2^62 pixels, and times 4 that is 2^64, one more than 64 bits hold. An edge of 65536 gives
    // 2^34 + 8 = 17179869192, which fits and so fails only against the real length. The 2x2 case
    // wants 8 + 16 = 24 bytes and has 8 + 9 = 17.
    const std::vector<Case> cases{
        {seal(2, payload(1, 1, 4)), ErrorCode::BakedAssetCorrupt,
         "this file is baked image format version 2, this engine reads 1"},
        {seal(1, Bytes(7, 0)), ErrorCode::BakedAssetCorrupt,
         "a baked image body is at least 8 bytes, this one is 7"},
        {seal(1, payload(0x80000000u, 0x80000000u, 0)), ErrorCode::BakedAssetCorrupt,
         "a 2147483648x2147483648 image overflows a usize"},
        {seal(1, payload(65536, 65536, 0)), ErrorCode::BakedAssetCorrupt,
         "a 65536x65536 image body is 17179869192 bytes, this file's body is 8"},
        {seal(1, payload(2, 2, 9)), ErrorCode::BakedAssetCorrupt,
         "a 2x2 image body is 24 bytes, this file's body is 17"},
        {seal(1, payload(1, 1, 4), "SND0"), ErrorCode::ImageDecryptFailed,
         "the deciphered bytes do not begin with the expected magic; the key is wrong or the file "
         "is not this kind of baked asset"},
    };
    for (const auto& c : cases) {
        auto read = ib::read_baked_image(c.file, "b.image");
        ASSERT_FALSE(read.ok()) << c.message;
        EXPECT_EQ(read.error().code(), c.code);
        EXPECT_EQ(read.error().message(), c.message);
        EXPECT_EQ(read.error().asset(), "b.image");
    }
}

TEST(BakedImage, BakesPngAndPassesDecodeErrorsOn) {
    const fs::path dir = engine_assets_test::scratch_dir("image-bake-test");
    fs::remove_all(dir);
    fs::create_directories(dir / "in");
    // The second pixel is fully transparent yet coloured, so the comparison below fails if baking
    // drops or scales colour by alpha.
    Rgba8Image image(2, 1, {10, 20, 30, 255, 40, 50, 60, 0});
    ASSERT_TRUE(image.save(dir / "in" / "a.png").ok());
    auto baked = ib::bake_image(dir / "in" / "a.png", "sprites/a.png", dir / "out");
    ASSERT_TRUE(baked.ok()) << baked.error().to_text();
    EXPECT_EQ(baked->first.baked, "sprites/a.image");
    EXPECT_EQ(baked->first.kind, engine_assets::bake::BakedKind::Image);
    auto bytes = engine_assets::bake::read_file(baked->second);
    ASSERT_TRUE(bytes.ok());
    auto back = ib::read_baked_image(*bytes, "a");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->pixels, image.pixels);

    // Three bytes cannot be a PNG; the decoder's own code must come through the bake unchanged.
    ASSERT_TRUE(engine_assets::bake::write_file(dir / "in" / "bad.png", Bytes{1, 2, 3}).ok());
    auto bad = ib::bake_image(dir / "in" / "bad.png", "bad.png", dir / "out");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code(), ErrorCode::ImageDecodeFailed);
    fs::remove_all(dir);
}

// Only the last extension is replaced. A name that merely starts with a dot has none, so `.map`
// gains a suffix, and a dot in a directory name does not count.
TEST(BakedName, NamingRule) {
    using engine_assets::bake::baked_relative_name;
    EXPECT_EQ(baked_relative_name("maps/ost.map"), "maps/ost.terrain");
    EXPECT_EQ(baked_relative_name("maps/.map"), "maps/.map.terrain");
    EXPECT_EQ(baked_relative_name("karte"), "karte.terrain");
    EXPECT_EQ(baked_relative_name("maps.alt/karte"), "maps.alt/karte.terrain");
    EXPECT_EQ(baked_relative_name("x.tar.map"), "x.tar.terrain");
    EXPECT_EQ(ib::baked_image_relative_name("a.png"), "a.image");
    EXPECT_EQ(engine_assets::sound_bake::baked_sound_relative_name("a.wav"), "a.sound");
}

}  // namespace
