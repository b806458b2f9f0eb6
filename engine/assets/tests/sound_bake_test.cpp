/*
 * Sound baking is tested here from raw bytes up to files on disk. Small helpers build WAV files in
 * memory in layers, from little-endian integers to chunks to the RIFF frame, so a test can get one
 * chosen thing wrong. The first tests feed such bytes to the sample decoder and the WAV parser;
 * the next ones write, read back and damage the sealed baked form. The last test joins both halves
 * by baking inside a scratch folder. Refusal messages are compared word for word, so a new wording
 * in the baker has to be repeated here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/assets/sound_bake.hpp"
#include "engine/assets/tests/bake_temp_dir.hpp"
#include "engine/core/checksum.hpp"

namespace {

namespace fs = std::filesystem;
namespace sb = engine_assets::sound_bake;
using Bytes = std::vector<std::uint8_t>;
using engine_core::ErrorCode;

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The size field holds the body length without the pad byte: a 3-byte body writes 3 but the chunk
// takes up 4 + 4 + 3 + 1 = 12 bytes. A parser that steps on by the size alone would land one byte
// early.
Bytes chunk(std::string_view id, const Bytes& body, bool pad = true) {
    Bytes b(id.begin(), id.end());
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1) b.push_back(0);
    return b;
}
// The byte rate and the frame size are derived from the other arguments, so they agree with them:
// 2 channels of 16 bits give frames of 2 * 16 / 8 = 4 bytes.
Bytes fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, static_cast<std::uint16_t>(channels * bits / 8));
    put16(b, bits);
    return b;
}
// Extends the 16 bytes of fmt_body by 2 for the extension size, 2 for the valid bits, 4 for the
// channel mask and 16 for the GUID, 40 in all. A smaller `length` cuts the tail off: 18 keeps the
// extension size but no GUID.
Bytes extensible(std::uint16_t bits, std::uint8_t subtype, std::size_t length = 40) {
    Bytes b = fmt_body(0xFFFE, 1, 8000, bits);
    put16(b, 22);
    put16(b, bits);
    put32(b, 4);
    const std::uint8_t guid[16] = {subtype, 0, 0, 0,    0, 0,    0x10, 0,
                                   0x80,    0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guid, guid + 16);
    b.resize(length);
    return b;
}
// The RIFF size counts the WAVE word and the chunks but not the 8 bytes before them, so an empty
// list gives a 12-byte file with the size 4.
Bytes wav(const std::vector<Bytes>& chunks) {
    Bytes body{'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out{'R', 'I', 'F', 'F'};
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
Bytes floats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put32(b, bits);
    }
    return b;
}

TEST(WavSource, DecodesEveryEncoding) {
    struct Case {
        const char* name;
        sb::SourceFormat format;
        Bytes data;
        std::vector<std::int16_t> samples;
    };
    // The values sit on the edges of each conversion. 8-bit is unsigned around 128, so 255 gives
    // (255 - 128) * 256 = 32512. 24-bit loses its low byte, so -1 stays -1 instead of rounding to
    // 0. Floats are scaled by 32768 and held to the 16-bit range, so 1.0 and 2.0 both give 32767,
    // while 1/65536 scales to 0.5 and rounds away from zero to 1.
    const std::vector<Case> cases{
        {"8-bit", sb::SourceFormat::Pcm8, {0, 128, 255}, {-32768, 0, 32512}},
        {"16-bit", sb::SourceFormat::Pcm16, {0x34, 0x12, 0x00, 0x80}, {0x1234, -32768}},
        {"24-bit",
         sb::SourceFormat::Pcm24,
         {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF},
         {32767, -32768, -1}},
        {"float",
         sb::SourceFormat::Float32,
         floats({1.0f, -1.0f, 0.5f, 2.0f, 1.0f / 65536.0f, -1.0f / 65536.0f}),
         {32767, -32768, 16384, 32767, 1, -1}},
    };
    for (const auto& c : cases) {
        auto samples = sb::decode_samples(c.data, c.format, "a.wav");
        ASSERT_TRUE(samples.ok()) << c.name;
        EXPECT_EQ(*samples, c.samples) << c.name;
    }
}

TEST(WavSource, ChunkWalk) {
    const Bytes pcm16 = fmt_body(1, 1, 7, 16);
    // A LIST chunk of odd size (with its pad byte) before fmt, data before a second data.
    auto sound = sb::decode_wav(wav({chunk("LIST", {1, 2, 3}), chunk("data", {1, 0}),
                                     chunk("fmt ", pcm16), chunk("data", {2, 0, 3, 0})}),
                                "a.wav");
    ASSERT_TRUE(sound.ok()) << sound.error().to_text();
    // The samples come from the data chunk after fmt; the 1 in the earlier data chunk must not
    // show up.
    EXPECT_EQ(sound->samples, (std::vector<std::int16_t>{2, 3}));
    EXPECT_EQ(sound->sample_rate, 7u);
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->bits_per_sample, 16);
    EXPECT_EQ(sound->format_tag, 1);

    // A data chunk without bytes is a valid sound of zero samples, while a file with no data chunk
    // at all is refused.
    auto empty = sb::decode_wav(wav({chunk("fmt ", pcm16), chunk("data", {})}), "a.wav");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->samples.empty());

    // The EXTENSIBLE tag with subtype 3 has to take the float path: 0.5 * 32768 = 16384.
    auto ext =
        sb::decode_wav(wav({chunk("fmt ", extensible(32, 3)), chunk("data", floats({0.5f}))}), "a");
    ASSERT_TRUE(ext.ok()) << ext.error().to_text();
    EXPECT_EQ(ext->samples, std::vector<std::int16_t>{16384});
}

TEST(WavSource, EveryRefusalNamesWhatIsWrong) {
    const Bytes pcm16 = fmt_body(1, 1, 8000, 16);
    Bytes not_riff = wav({});
    not_riff[0] = 'X';
    Bytes not_wave = wav({});
    not_wave[8] = 'X';
    Bytes claims = wav({chunk("fmt ", pcm16)});
    // Appended after wav() has written the RIFF size, which therefore does not count these ten
    // bytes. The refusal still speaks of 2 remaining bytes, so the bound is the real length of the
    // file.
    claims.insert(claims.end(), {'d', 'a', 't', 'a', 100, 0, 0, 0, 1, 2});
    struct Case {
        Bytes file;
        std::string message;
    };
    // The cases with a bad fmt chunk carry an empty data chunk, so the format is the one thing
    // left to refuse.
    const std::vector<Case> cases{
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'},
         "a WAV file is at least twelve bytes: RIFF, a size, WAVE"},
        {not_riff, "the file does not begin with RIFF and is not a WAV"},
        {not_wave, "the RIFF file is not a WAVE"},
        {claims, "a chunk claims 100 bytes but only 2 remain in the file"},
        {wav({chunk("data", {})}), "the WAV file holds no fmt chunk"},
        {wav({chunk("fmt ", pcm16)}), "the WAV file holds no data chunk"},
        {wav({chunk("fmt ", Bytes(14, 0)), chunk("data", {})}),
         "the fmt chunk is 14 bytes, a WAV fmt chunk needs at least 16"},
        {wav({chunk("fmt ", fmt_body(1, 3, 8000, 16)), chunk("data", {})}),
         "the WAV has 3 channels, only mono (1) or stereo (2) is accepted"},
        {wav({chunk("fmt ", fmt_body(1, 1, 8000, 20)), chunk("data", {})}),
         "the PCM WAV is 20-bit, only 8-, 16- and 24-bit PCM is accepted"},
        {wav({chunk("fmt ", fmt_body(3, 1, 8000, 64)), chunk("data", {})}),
         "the float WAV is 64-bit, only 32-bit float is accepted"},
        {wav({chunk("fmt ", extensible(16, 1, 18)), chunk("data", {})}),
         "the fmt chunk carries the EXTENSIBLE tag but is 18 bytes, an EXTENSIBLE fmt chunk is 40"},
        {wav({chunk("fmt ", extensible(16, 2)), chunk("data", {})}),
         "the EXTENSIBLE SubFormat GUID is neither KSDATAFORMAT_SUBTYPE_PCM nor "
         "KSDATAFORMAT_SUBTYPE_IEEE_FLOAT"},
        {wav({chunk("fmt ", fmt_body(85, 1, 8000, 16)), chunk("data", {})}),
         "the WAV format tag is 85; only PCM (1), IEEE float (3) and EXTENSIBLE (0xFFFE) are "
         "accepted"},
        {wav({chunk("fmt ", fmt_body(1, 2, 8000, 16)), chunk("data", Bytes(6, 0))}),
         "the data chunk holds 6 bytes, not a whole number of 2-channel frames of 4 bytes"},
        {wav({chunk("fmt ", fmt_body(3, 1, 8000, 32)), chunk("data", floats({0.0f, NAN}))}),
         "the float WAV holds a non-finite sample (NaN or infinity); it is refused rather than "
         "silently turned to zero"},
    };
    for (const auto& c : cases) {
        auto sound = sb::decode_wav(c.file, "stimmen/a.wav");
        ASSERT_FALSE(sound.ok()) << c.message;
        EXPECT_EQ(sound.error().code(), ErrorCode::BakeRefused);
        EXPECT_EQ(sound.error().message(), c.message);
        EXPECT_EQ(sound.error().asset(), "stimmen/a.wav");
        EXPECT_EQ(sound.error().hint(),
                  "the sound backofen accepts PCM in 8, 16 or 24 bit, 32-bit float, and EXTENSIBLE "
                  "(PCM or IEEE float), mono or stereo, at any sample rate; a source outside that "
                  "subset is refused rather than baked wrong");
    }
}

TEST(BakedSound, RoundTripsAndChecksItsBody) {
    sb::BakedSound sound{1, 2, 44100, 16, {1, -2, 3, -32768}};
    const auto bytes = sb::write_baked_sound(sound);
    // 14 bytes of envelope, 16 of body header and four 2-byte samples: 38 in all. Samples are
    // counted singly, not per stereo frame.
    EXPECT_EQ(bytes.size(), 14u + 16 + 8);
    auto back = sb::read_baked_sound(bytes, "x.sound");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, sound);

    auto empty = sb::write_baked_sound(sb::BakedSound{1, 1, 8000, 16, {}});
    EXPECT_EQ(empty.size(), 14u + 16);
}

TEST(BakedSound, ReaderRefusals) {
    // Seals the payload properly, so the reader gets through the envelope and has to judge the
    // version or the body.
    auto seal = [](std::uint16_t version, const Bytes& payload) {
        return engine_assets::cipher::write_sealed(engine_assets::cipher::magic_of("SND0"), version,
                                                   payload);
    };
    // The body header ends with the reserved field at offset 10 and the sample count at offset 12.
    // It claims 3 samples, so a matching body is 16 + 3 * 2 = 22 bytes.
    Bytes header;
    put16(header, 1);
    put16(header, 1);
    put32(header, 8000);
    put16(header, 16);
    put16(header, 0);
    put32(header, 3);
    Bytes twenty = header;
    twenty.resize(20, 0);
    Bytes reserved = header;
    reserved[10] = 9;
    // Grown to the full 22 bytes, so the reserved field is the only thing wrong.
    reserved.resize(22, 0);
    struct Case {
        Bytes file;
        ErrorCode code;
        std::string message;
    };
    // The version case passes a bare header whose 3 samples are absent, so the version has to be
    // checked before the length. The IMG0 case has another error code, since a wrong magic cannot
    // be told from a wrong key.
    const std::vector<Case> cases{
        {seal(2, header), ErrorCode::BakedAssetCorrupt,
         "this file is baked sound format version 2, this engine reads 1"},
        {seal(1, Bytes(15, 0)), ErrorCode::BakedAssetCorrupt,
         "a baked sound body is at least 16 bytes, this one is 15"},
        {seal(1, reserved), ErrorCode::BakedAssetCorrupt,
         "the reserved field is 9 instead of zero"},
        {seal(1, twenty), ErrorCode::BakedAssetCorrupt,
         "a 3-sample sound is 22 body bytes, this file's body is 20"},
        {engine_assets::cipher::write_sealed(engine_assets::cipher::magic_of("IMG0"), 1, header),
         ErrorCode::AssetDecryptFailed,
         "the deciphered bytes do not begin with the expected magic; the key is wrong or the file "
         "is not this kind of baked asset"},
    };
    for (const auto& c : cases) {
        auto read = sb::read_baked_sound(c.file, "x.sound");
        ASSERT_FALSE(read.ok()) << c.message;
        EXPECT_EQ(read.error().code(), c.code);
        EXPECT_EQ(read.error().message(), c.message);
        EXPECT_EQ(read.error().asset(), "x.sound");
    }
}

// Gives each test a folder of its own, named after the test, with `in` for the sources. No `out`
// is created, so bake_sound has to make its target folders itself.
class SoundBakeFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = engine_assets_test::scratch_dir(
            "sound-bake-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an aborted run may have left under the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "in");
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const fs::path& p, const Bytes& b) {
        ASSERT_TRUE(engine_assets::bake::write_file(p, b).ok());
    }
    fs::path dir_;
};

TEST_F(SoundBakeFiles, BakesIntoNestedNameAndRefusesBadSource) {
    const Bytes good = wav({chunk("fmt ", fmt_body(1, 1, 22050, 8)), chunk("data", {128, 255})});
    write(dir_ / "in" / "a.wav", good);
    // The second argument is the logical name: it is recorded as the source and, with its
    // extension changed to .sound, gives the path below the output folder, subfolder included.
    auto baked = sb::bake_sound(dir_ / "in" / "a.wav", "stimmen/a.wav", dir_ / "out");
    ASSERT_TRUE(baked.ok()) << baked.error().to_text();
    const auto& [entry, path] = *baked;
    EXPECT_EQ(entry.source, "stimmen/a.wav");
    EXPECT_EQ(entry.baked, "stimmen/a.sound");
    EXPECT_EQ(entry.kind, engine_assets::bake::BakedKind::Sound);
    EXPECT_EQ(path, dir_ / "out" / "stimmen/a.sound");
    auto bytes = engine_assets::bake::read_file(path);
    ASSERT_TRUE(bytes.ok());
    // The two checksums cover different bytes: this one the finished file as read back from disk,
    // the next one the WAV source.
    EXPECT_EQ(entry.baked_checksum,
              engine_core::checksum::to_hex64(engine_assets::cipher::framed_checksum(*bytes)));
    EXPECT_EQ(entry.source_checksum,
              engine_core::checksum::to_hex64(engine_assets::cipher::framed_checksum(good)));
    auto sound = sb::read_baked_sound(*bytes, "a");
    ASSERT_TRUE(sound.ok());
    EXPECT_EQ(sound->samples, (std::vector<std::int16_t>{0, 32512}));
    EXPECT_EQ(sound->sample_rate, 22050u);

    // Two bytes are too short for a WAV header, and the refusal must leave no output file behind.
    write(dir_ / "in" / "b.wav", {'n', 'o'});
    auto refused = sb::bake_sound(dir_ / "in" / "b.wav", "b.wav", dir_ / "out");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), ErrorCode::BakeRefused);
    EXPECT_FALSE(fs::exists(dir_ / "out" / "b.sound"));

    // A source that cannot be read is an I/O error rather than a refusal, and carries no asset
    // name.
    auto missing = sb::bake_sound(dir_ / "in" / "c.wav", "c.wav", dir_ / "out");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ErrorCode::IoReadFailed);
    EXPECT_FALSE(missing.error().asset().has_value());
}

}  // namespace
