/*
 * Checks the sealed container around baked assets: four bytes of magic, a 16-bit version, the
 * payload and a 64-bit checksum, all XORed with a pcg32 keystream. The writer takes no key, while
 * the reader is given two key pieces, the magic it should find and the error code for not finding
 * it. The length is tested first, then the magic, then the checksum, and the error codes tell
 * these stages apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/assets/cipher.hpp"
#include "engine/assets/seal_key.hpp"
#include "engine/core/pcg32.hpp"

namespace {

using engine_assets::cipher::magic_of;
using engine_assets::cipher::read_sealed;
using engine_assets::cipher::write_sealed;
using engine_core::ErrorCode;
namespace seal = engine_assets::seal;

constexpr auto kImg = magic_of("IMG0");
constexpr auto kSnd = magic_of("SND0");

// Opens a file as an image. A failed magic test then shows as ImageDecryptFailed, while a bad
// length or checksum shows as BakedAssetCorrupt.
auto open(const std::vector<std::uint8_t>& bytes, engine_assets::cipher::Magic magic = kImg) {
    return read_sealed(bytes, seal::kImagePieceA, seal::kImagePieceB, magic,
                       ErrorCode::ImageDecryptFailed, "t.image");
}

TEST(SealedContainer, RoundTripsEveryShortLastWord) {
    // Payloads of 0 to 5 bytes make files of 14 to 19 bytes, whose last keystream word covers 2,
    // 3, 4, 1, 2 and 3 bytes, so each possible remainder occurs.
    for (std::size_t n = 0; n <= 5; ++n) {
        std::vector<std::uint8_t> payload;
        for (std::size_t i = 0; i < n; ++i) payload.push_back(static_cast<std::uint8_t>(0xa0 + i));
        const auto sealed = write_sealed(kImg, 1, payload);
        ASSERT_EQ(sealed.size(), 14 + n);
        auto opened = open(sealed);
        ASSERT_TRUE(opened.ok()) << opened.error().to_text();
        EXPECT_EQ(opened->version, 1);
        EXPECT_EQ(opened->payload, payload);
    }
}

// The writer uses one key for every magic, so this file opens only if the sound pieces combine to
// the same key as the image pieces.
TEST(SealedContainer, BothReadersKeyPiecesFormTheSameKey) {
    const auto sealed = write_sealed(kSnd, 1, std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_TRUE(read_sealed(sealed, seal::kSoundPieceA, seal::kSoundPieceB, kSnd,
                            ErrorCode::AssetDecryptFailed, "s")
                    .ok());
}

TEST(SealedContainer, KeystreamCoversWholeFileIncludingPartialLastWord) {
    // Plain form of a 3-byte payload: magic, version 1, payload, checksum; 17 bytes,
    // so the last word holds one byte and uses only the output's low byte.
    const std::vector<std::uint8_t> payload{7, 8, 9};
    std::vector<std::uint8_t> plain{'I', 'M', 'G', '0', 1, 0, 7, 8, 9};
    const std::uint64_t sum = engine_assets::cipher::framed_checksum(plain);
    for (int i = 0; i < 8; ++i) plain.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
    // The XOR of the two pieces is what seeds the generator; neither piece is used alone.
    std::uint64_t state = engine_core::pcg32::seed_state(seal::kImagePieceA ^ seal::kImagePieceB);
    std::vector<std::uint8_t> expected = plain;
    // One output is drawn for each four-byte word, beginning at the magic, so the header and the
    // checksum are enciphered along with the payload.
    for (std::size_t w = 0; w * 4 < expected.size(); ++w) {
        const std::uint32_t out = engine_core::pcg32::next_u32(state);
        for (std::size_t b = 0; b < 4 && w * 4 + b < expected.size(); ++b) {
            expected[w * 4 + b] ^= static_cast<std::uint8_t>(out >> (8 * b));
        }
    }
    EXPECT_EQ(write_sealed(kImg, 1, payload), expected);
}

// Fourteen is the size of a file with an empty payload: 4 bytes of magic, 2 of version and 8 of
// checksum. A shorter one is reported as corrupt and not with the code the caller passed in.
TEST(SealedContainer, ShortFileNamesFourteen) {
    const std::vector<std::uint8_t> bytes(13, 0);
    auto opened = open(bytes);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code(), ErrorCode::BakedAssetCorrupt);
    EXPECT_EQ(opened.error().message(), "a baked asset is at least 14 bytes, this one is 13");
    EXPECT_EQ(opened.error().asset(), "t.image");
    EXPECT_EQ(opened.error().hint(), "run engine bake again; a baked file is never edited by hand");
}

TEST(SealedContainer, EmptyPayloadOpens) {
    auto opened = open(write_sealed(kImg, 1, {}));
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->payload.empty());
}

TEST(SealedContainer, WrongKeyOrMagicIsTheCallersCode) {
    const auto sealed = write_sealed(kImg, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
    // One changed bit in a key piece is enough, since it seeds a different keystream.
    auto wrong_key = read_sealed(sealed, seal::kImagePieceA, seal::kImagePieceB ^ 1, kImg,
                                 ErrorCode::ImageDecryptFailed, "a");
    ASSERT_FALSE(wrong_key.ok());
    EXPECT_EQ(wrong_key.error().code(), ErrorCode::ImageDecryptFailed);
    EXPECT_EQ(wrong_key.error().message(),
              "the deciphered bytes do not begin with the expected magic; the key is wrong or the "
              "file is not this kind of baked asset");
    EXPECT_EQ(wrong_key.error().hint(),
              "a baked asset is deciphered with the key baked into engine-assets; a foreign or "
              "damaged file does not decode");
    // Here the key is right and only the expected magic differs, and the code is again the one the
    // caller chose.
    auto wrong_magic = read_sealed(sealed, seal::kSoundPieceA, seal::kSoundPieceB, kSnd,
                                   ErrorCode::AssetDecryptFailed, "a");
    ASSERT_FALSE(wrong_magic.ok());
    EXPECT_EQ(wrong_magic.error().code(), ErrorCode::AssetDecryptFailed);
}

// With an XOR cipher, a flipped bit in the sealed file flips the same bit of the plain form, so
// the damage can be aimed. In this 19-byte file bytes 0 and 3 are magic, 4 is version, 7 is
// payload and 18 is the last of the checksum. Damaged magic no longer fits the checksum either,
// yet the caller's code comes back, which proves the order.
TEST(SealedContainer, MagicIsTestedBeforeChecksum) {
    const auto sealed = write_sealed(kImg, 1, std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    struct Case {
        std::size_t byte;
        ErrorCode code;
    };
    for (Case c : {Case{0, ErrorCode::ImageDecryptFailed}, Case{3, ErrorCode::ImageDecryptFailed},
                   Case{4, ErrorCode::BakedAssetCorrupt}, Case{7, ErrorCode::BakedAssetCorrupt},
                   Case{18, ErrorCode::BakedAssetCorrupt}}) {
        auto damaged = sealed;
        damaged[c.byte] ^= 0x10;
        auto opened = open(damaged);
        ASSERT_FALSE(opened.ok()) << c.byte;
        EXPECT_EQ(opened.error().code(), c.code) << c.byte;
        if (c.code == ErrorCode::BakedAssetCorrupt && c.byte != 4) {
            EXPECT_EQ(opened.error().message().rfind("the file states checksum ", 0), 0u);
        }
    }
}

TEST(SealedContainer, ChecksumMessageUsesBareHex) {
    auto sealed = write_sealed(kImg, 1, std::vector<std::uint8_t>{1});
    // Byte 6 is the first payload byte, so the magic still matches and the checksum is what fails.
    sealed[6] ^= 1;
    auto opened = open(sealed);
    ASSERT_FALSE(opened.ok());
    // "the file states checksum <16 hex> but its bytes give <16 hex>"
    const std::string& m = opened.error().message();
    // Two values of sixteen digits make the 32, so leading zeros must be kept.
    ASSERT_EQ(m.size(), std::string("the file states checksum  but its bytes give ").size() + 32);
    EXPECT_EQ(m.find("0x"), std::string::npos);
}

// The container hands the version back without judging it, so code that reads a particular format
// has to check it.
TEST(SealedContainer, OtherVersionsOpenUntested) {
    auto opened = open(write_sealed(kImg, 2, std::vector<std::uint8_t>{9}));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->version, 2);
}

}  // namespace
