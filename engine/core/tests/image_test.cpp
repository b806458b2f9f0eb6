/*
 * Checks loading and saving of RGBA pictures against real files in a scratch directory. The PNG
 * inputs are built in memory with libspng from a small description, and some are then altered byte
 * by byte to reach one particular failure. Loads are compared with the raw rows that went into the
 * encoder, saves by reading the file back. The failure tests pin error codes, message texts and
 * hints, and count directory entries to show that a save leaves nothing extra behind.
 */
#include "engine/core/image.hpp"

#include <gtest/gtest.h>
#include <spng.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaults describe a 2x2 picture of 8-bit RGBA, not interlaced; tests override leading
// members in declaration order, so reordering the members would change what their brace lists
// mean.
struct PngSpec {
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    std::uint8_t bit_depth = 8;
    std::uint8_t color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    std::uint8_t interlace = SPNG_INTERLACE_NONE;
};

// Samples per pixel. Grayscale and indexed pictures both fall to the default, since a palette
// index is one sample.
unsigned channels(std::uint8_t color_type) {
    switch (color_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
        default: return 1;
    }
}

// Encodes a PNG in memory; `data` is the raw rows in the file's own format.
Bytes encode_png(const PngSpec& spec, const Bytes& data) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // Without this option the encoder has no memory buffer to hand back below.
    EXPECT_EQ(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1), 0);
    spng_ihdr ihdr{};
    ihdr.width = spec.width;
    ihdr.height = spec.height;
    ihdr.bit_depth = spec.bit_depth;
    ihdr.color_type = spec.color_type;
    ihdr.interlace_method = spec.interlace;
    EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
    if (spec.color_type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        plte.n_entries = 2;
        // Entry 0 stays black from the zeroed struct and entry 1 is red, so the indexes 0 and 1
        // that raw_rows produces both lie inside the palette.
        plte.entries[1] = {255, 0, 0, 0};
        EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
    }
    // SPNG_FMT_PNG takes the data in the layout the header declares, so its size must match what
    // raw_rows computes. Finalizing writes the end chunk, which makes the buffer a complete file.
    int rc = spng_encode_image(ctx, data.data(), data.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    EXPECT_EQ(rc, 0) << spng_strerror(rc);
    std::size_t len = 0;
    int err = 0;
    // The buffer now belongs to the caller: it is copied into the vector and then released with
    // free, apart from the context.
    auto* buf = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
    Bytes out(buf, buf + len);
    std::free(buf);
    spng_ctx_free(ctx);
    return out;
}

Bytes raw_rows(const PngSpec& spec) {
    // PNG rows start on a byte boundary, so bits are rounded up per row and not over the whole
    // picture. Two 1-bit gray pixels are 2 bits, hence 1 byte per row and 2 bytes for two rows;
    // two 16-bit RGBA pixels are 128 bits, hence 16 bytes per row.
    std::size_t row_bits = std::size_t{spec.width} * channels(spec.color_type) * spec.bit_depth;
    Bytes data((row_bits + 7) / 8 * spec.height);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // At 8 bits each byte is index 1; at 4 bits each byte holds index 0 and then index 1. The
    // general pattern above would name entries the two-colour palette lacks.
    if (spec.color_type == SPNG_COLOR_TYPE_INDEXED) std::fill(data.begin(), data.end(), 0x01);
    return data;
}

// The checksum PNG stores after each chunk, worked out bit by bit without a table. It lets a test
// change a header and still leave it with a matching checksum.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // constant is mixed in just when a one is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// PNG stores integers with the highest byte first. The four bytes must already exist, as nothing
// is appended.
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Chunk types of a PNG file, in order.
std::vector<std::string> chunk_types(const Bytes& png) {
    std::vector<std::string> types;
    // Starts after the 8-byte signature. A chunk takes 12 bytes besides its data: length, type and
    // checksum, 4 each. The step is therefore at least 12, so the loop ends even on zero lengths,
    // and it stops when fewer than 12 bytes remain.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::uint32_t len = be32(png, at);
        types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + std::size_t{len};
    }
    return types;
}

// The shifted term keeps the bytes from repeating every 256. A row 64 pixels wide is exactly 256
// bytes, so without it every row of the 64x64 picture would be the same and swapped rows would go
// unnoticed.
Rgba8Image pattern(std::uint32_t w, std::uint32_t h, unsigned seed) {
    Bytes px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 53 + seed * 7 + (i >> 3));
    return Rgba8Image(w, h, std::move(px));
}

// Gives each test a directory of its own, named after the process and the test, so that parallel
// runs do not meet and entry_count sees just what the test made.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("image_test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died early may have left a directory of this name, whose files would upset
        // the entry counts.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const Bytes& bytes) {
        fs::path p = dir_ / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // flushed before the path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    static Bytes read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Does not descend: a subdirectory counts as one entry, whatever it holds.
    std::size_t entry_count() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

TEST(Rgba8Image, ConstructorRefusesBufferOfWrongLength) {
    // This style starts the test binary afresh for each death check instead of carrying on in a
    // forked copy, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A 2x2 picture needs 16 bytes, so 15 is one short. The expected text is a regular expression,
    // hence the escaped stars.
    EXPECT_DEATH(Rgba8Image(2, 2, Bytes(15)), "pixel buffer must hold exactly width \\* height \\* 4 bytes");
    // 65536 * 16384 * 4 is 2^32: wrapped to 32 bits it would be 0 and let an
    // empty buffer stand for a four-gigabyte picture.
    EXPECT_DEATH(Rgba8Image(65536, 16384, Bytes()), "pixel buffer must hold exactly");
    // Here the byte count passes 64 bits as well, so widening the factors alone does not make the
    // product fit.
    EXPECT_DEATH(Rgba8Image(0xffffffffu, 0xffffffffu, Bytes()), "pixel buffer must hold exactly");
    // Zero times 7 needs zero bytes, so an empty buffer is right, and the height is kept as given.
    Rgba8Image empty(0, 7, Bytes());
    EXPECT_EQ(empty.height, 7u);
}

TEST_F(ImageFiles, RgbLoadsOpaqueAndRgbaKeepsAlpha) {
    PngSpec rgb{3, 2, 8, SPNG_COLOR_TYPE_TRUECOLOR};
    Bytes rgb_rows = raw_rows(rgb);
    auto loaded_rgb = Rgba8Image::load(write("rgb.png", encode_png(rgb, rgb_rows)));
    ASSERT_TRUE(loaded_rgb.ok()) << loaded_rgb.error().to_text();
    // Stops the test before the loop below indexes past a buffer that is too short.
    ASSERT_EQ(loaded_rgb->pixels.size(), 3u * 2u * 4u);
    for (std::size_t p = 0; p < 6; ++p) {
        // Pixel p starts at byte 3p in the source and 4p in the result: for p = 2, source bytes 6
        // to 8 must arrive at 8 to 10, with alpha at 11.
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(loaded_rgb->pixels[p * 4 + c], rgb_rows[p * 3 + c]);
        EXPECT_EQ(loaded_rgb->pixels[p * 4 + 3], 255);
    }

    // The encoder takes the rows in plain order either way, so an interlaced file must load to the
    // very same bytes.
    for (std::uint8_t interlace : {SPNG_INTERLACE_NONE, SPNG_INTERLACE_ADAM7}) {
        PngSpec rgba{5, 3, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, interlace};
        Bytes rows = raw_rows(rgba);
        auto loaded = Rgba8Image::load(write("rgba.png", encode_png(rgba, rows)));
        ASSERT_TRUE(loaded.ok()) << loaded.error().to_text();
        EXPECT_EQ(loaded->width, 5u);
        EXPECT_EQ(loaded->height, 3u);
        EXPECT_EQ(loaded->pixels, rows);
    }
}

TEST_F(ImageFiles, UnsupportedFormsAreRefusedBitDepthFirst) {
    struct Case {
        PngSpec spec;
        std::string message_start;
        std::string hint;
    };
    const std::string depth_hint = "reference images must be 8 bits per channel";
    const std::string type_hint = "reference images must be RGB or RGBA";
    // The 16-bit grayscale and 4-bit indexed entries are wrong in both respects and expect the
    // depth message, which fixes the order of the two checks.
    const Case cases[] = {
        {{2, 2, 8, SPNG_COLOR_TYPE_INDEXED}, "unsupported colour type Indexed in ", type_hint},
        {{2, 2, 8, SPNG_COLOR_TYPE_GRAYSCALE}, "unsupported colour type Grayscale in ", type_hint},
        {{2, 2, 8, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA}, "unsupported colour type GrayscaleAlpha in ", type_hint},
        {{2, 2, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA}, "unsupported bit depth Sixteen in ", depth_hint},
        {{2, 2, 16, SPNG_COLOR_TYPE_GRAYSCALE}, "unsupported bit depth Sixteen in ", depth_hint},
        {{2, 2, 1, SPNG_COLOR_TYPE_GRAYSCALE}, "unsupported bit depth One in ", depth_hint},
        {{2, 2, 4, SPNG_COLOR_TYPE_INDEXED}, "unsupported bit depth Four in ", depth_hint},
    };
    for (const Case& c : cases) {
        fs::path p = write("form.png", encode_png(c.spec, raw_rows(c.spec)));
        auto loaded = Rgba8Image::load(p);
        ASSERT_FALSE(loaded.ok()) << c.message_start;
        EXPECT_EQ(loaded.error().code(), ErrorCode::ImageDecodeFailed);
        EXPECT_EQ(loaded.error().message(), c.message_start + p.string());
        EXPECT_EQ(loaded.error().hint(), c.hint);
        // The path is part of the message and the separate file field stays empty.
        EXPECT_FALSE(loaded.error().file().has_value());
    }
}

TEST_F(ImageFiles, BrokenFilesNameTheStageThatFailed) {
    const fs::path missing = dir_ / "missing.png";
    auto not_there = Rgba8Image::load(missing);
    ASSERT_FALSE(not_there.ok());
    EXPECT_EQ(not_there.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(not_there.error().message(), "cannot open " + missing.string() + ": No such file or directory");
    EXPECT_FALSE(not_there.error().hint().has_value());

    PngSpec spec{4, 4, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
    const Bytes good = encode_png(spec, raw_rows(spec));

    // Not a PNG at all, and a header that asks for more memory than the decoder may use.
    Bytes huge = good;
    put_be32(huge, 16, 5000);
    put_be32(huge, 20, 5000);
    // The signature ends at 8, and the header chunk has its type at 12, width at 16, height at 20
    // and checksum at 29. The checksum covers type and data, 4 + 13 = 17 bytes. It must be redone
    // after the size change, or the file would fail as corrupt and not for its 5000 * 5000 * 4 =
    // 100,000,000 bytes of pixels.
    put_be32(huge, 29, crc32(&huge[12], 17));
    const std::pair<std::string, Bytes> undecodable[] = {
        {"text.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}},
        {"huge.png", huge},
    };
    for (const auto& [name, bytes] : undecodable) {
        fs::path p = write(name, bytes);
        auto loaded = Rgba8Image::load(p);
        ASSERT_FALSE(loaded.ok()) << name;
        EXPECT_EQ(loaded.error().code(), ErrorCode::ImageDecodeFailed);
        // Matches the start of the message alone, because the reason after the colon is left open.
        EXPECT_EQ(loaded.error().message().rfind("cannot decode " + p.string() + ": ", 0), 0u)
            << loaded.error().message();
    }

    // A damaged image data chunk: the header reads, the pixels do not.
    ASSERT_EQ(chunk_types(good), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    Bytes damaged = good;
    // The image data chunk follows the 8-byte signature and the header chunk of 12 + 13 bytes. The
    // assertion on the chunk order above is what makes this fixed offset valid.
    const std::size_t idat = 8 + 25;
    // Changes the last data byte: 8 skips the chunk's length and type. The stored checksum is left
    // alone and no longer matches.
    damaged[idat + 8 + be32(good, idat) - 1] ^= 0x5a;
    fs::path p = write("damaged.png", damaged);
    auto loaded = Rgba8Image::load(p);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().code(), ErrorCode::ImageDecodeFailed);
    EXPECT_EQ(loaded.error().message().rfind("cannot read pixels of " + p.string() + ": ", 0), 0u)
        << loaded.error().message();
}

TEST_F(ImageFiles, SaveThenLoadGivesTheSamePicture) {
    for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {17u, 5u}, {64u, 64u}}) {
        Rgba8Image image = pattern(w, h, w + h);
        fs::path p = dir_ / "round.png";
        // Every round saves to the same path, so the later ones also replace a picture of another
        // size.
        ASSERT_TRUE(image.save(p).ok());
        // No further chunks, such as text or time, may appear in a saved file.
        EXPECT_EQ(chunk_types(read(p)), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        auto back = Rgba8Image::load(p);
        ASSERT_TRUE(back.ok()) << back.error().to_text();
        EXPECT_EQ(back->width, w);
        EXPECT_EQ(back->height, h);
        EXPECT_EQ(back->pixels, image.pixels);
    }
    EXPECT_EQ(entry_count(), 1u);  // no temporary file left beside the picture
}

TEST_F(ImageFiles, SaveIntoMissingDirectoryFails) {
    const fs::path p = dir_ / "nowhere" / "out.png";
    auto saved = pattern(2, 2, 1).save(p);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code(), ErrorCode::IoWriteFailed);
    EXPECT_EQ(saved.error().message(), "cannot write " + p.string() + ": No such file or directory");
    EXPECT_EQ(saved.error().hint(), "does the target directory exist and is it writable?");
    // A failed save must not create the missing directory on the way.
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

// The hint of a failed save names its cause; the question about the directory
// stays for a directory that is missing.
TEST_F(ImageFiles, FailedSaveHintsAtItsCause) {
    // Duplicating and closing yields a descriptor number that is known to be closed. A descriptor
    // opened and kept between here and the save could take the same number and spoil the case.
    const int closed = ::dup(0);
    ASSERT_GE(closed, 0);
    ::close(closed);
    fs::create_directories(dir_ / "folder");
    struct Case {
        fs::path path;
        std::string reason;
        std::optional<std::string> hint;
    };
    // The cases fail at different points: the full device opens but refuses the data, while a
    // missing directory has no place for a file at all. The path with the final slash and the one
    // in "nowhere" share a reason, so the hint cannot be chosen from the system error alone.
    const std::vector<Case> cases{
        {"/dev/full", "No space left on device",
         "no space is left for the file; free some space or write elsewhere"},
        {"/dev/fd/" + std::to_string(closed), "Bad file descriptor",
         "the path names a descriptor that this process does not hold open for writing"},
        {dir_ / "out.png/", "No such file or directory",
         "a path ending in \"/\" names a directory; leave out the final \"/\" to name a file"},
        {dir_ / "folder", "Is a directory", "the path names a directory; name a file in it"},
        {dir_ / "nowhere" / "out.png", "No such file or directory",
         "does the target directory exist and is it writable?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto saved = pattern(2, 2, 1).save(c.path);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().code(), ErrorCode::IoWriteFailed);
        EXPECT_EQ(saved.error().message(), "cannot write " + c.path.string() + ": " + c.reason);
        EXPECT_EQ(saved.error().hint(), c.hint);
    }
    // The one entry is "folder", made above; the failed saves add nothing.
    EXPECT_EQ(entry_count(), 1u);
}

TEST_F(ImageFiles, FailedSaveKeepsTheOldFile) {
    const fs::path p = dir_ / "keep.png";
    Rgba8Image old = pattern(3, 3, 9);
    ASSERT_TRUE(old.save(p).ok());
    const Bytes before = read(p);

    // A 0x0 picture cannot be encoded as PNG: the save fails after the file was opened.
    auto failed = Rgba8Image(0, 0, Bytes()).save(p);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code(), ErrorCode::IoWriteFailed);
    EXPECT_EQ(failed.error().message().rfind("cannot encode " + p.string() + ": ", 0), 0u)
        << failed.error().message();
    EXPECT_FALSE(failed.error().hint().has_value());
    // Saving must not touch the old file until encoding has succeeded; truncating it first would
    // lose these bytes.
    EXPECT_EQ(read(p), before);
    EXPECT_EQ(entry_count(), 1u);

    // A successful save replaces the file.
    Rgba8Image next = pattern(2, 5, 4);
    ASSERT_TRUE(next.save(p).ok());
    auto back = Rgba8Image::load(p);
    ASSERT_TRUE(back.ok());
    // The new picture has 40 bytes of pixels against 36 before, so leftovers of the old one would
    // show.
    EXPECT_EQ(back->pixels, next.pixels);
}

}  // namespace
