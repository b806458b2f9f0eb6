/*
 * Pins down what the checksum hasher produces and which hex texts are accepted for a checksum. The
 * hasher tests feed values to separate instances and compare their results; fixed constants in the
 * first test catch any change to the folding itself. The text test runs a table of good and bad
 * spellings, then converts values to hex and back.
 */
#include "engine/core/checksum.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using engine_core::checksum::Checksum;
using engine_core::checksum::ChecksumHasher;

TEST(Checksum, WorkedExamples) {
    ChecksumHasher h;
    EXPECT_EQ(h.finish(), 0xa8c7f832281a39c5ULL);
    h.write_u32(1);
    EXPECT_EQ(h.finish(), 0xe2d02eb0ff242c82ULL);
    // Finishing must leave the state alone: it gives the same result twice, and writing went on
    // after the first call above.
    EXPECT_EQ(h.finish(), h.finish());
}

TEST(Checksum, TypesAndCountsSeparateEqualBytes) {
    ChecksumHasher a, b, c, d;
    // In little-endian order this is 01 00 02 00, the same bytes as the u16 values 1 and 2, so
    // only the type and number of writes can tell them apart.
    a.write_u32(0x00020001);
    b.write_u16(1);
    b.write_u16(2);
    EXPECT_NE(a.finish(), b.finish());
    c.write_bool(true);
    d.write_u8(1);
    EXPECT_NE(c.finish(), d.finish());
    ChecksumHasher e, f;
    e.write_bytes(std::string_view("abcd"));
    // The little-endian bytes of this number spell "abcd".
    f.write_u32(0x64636261);
    EXPECT_NE(e.finish(), f.finish());
}

TEST(Checksum, EmptyBytesFoldTagAndLength) {
    ChecksumHasher h;
    h.write_bytes(std::string_view());
    EXPECT_EQ(h.writes(), 1u);
    std::uint64_t s = engine_core::checksum::kOffsetBasis;
    s = (s ^ 7) * engine_core::checksum::kPrime;
    // The length is eight zero bytes; XOR with zero changes nothing, which leaves just the
    // multiplication for each.
    for (int i = 0; i < 8; ++i) s = s * engine_core::checksum::kPrime;
    EXPECT_EQ(h.state(), s);
}

TEST(Checksum, FloatsSignedZeroAndNan) {
    ChecksumHasher pz, nz;
    pz.write_f32(0.0f);
    nz.write_f32(-0.0f);
    EXPECT_NE(pz.finish(), nz.finish());

    // Quiet, negative and signalling NaN patterns must all hash like the standard quiet NaN. The
    // bits are copied in with memcpy because no arithmetic literal gives these exact payloads.
    std::uint32_t payloads[] = {0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffffffffu};
    ChecksumHasher reference;
    reference.write_f32(std::numeric_limits<float>::quiet_NaN());
    for (auto bits : payloads) {
        float nan;
        std::memcpy(&nan, &bits, 4);
        ChecksumHasher h;
        h.write_f32(nan);
        EXPECT_EQ(h.finish(), reference.finish());
        EXPECT_EQ(h.nan_count, 1u);
    }
}

TEST(Checksum, HexTextForms) {
    EXPECT_EQ(Checksum{0}.to_hex(), "0x0000000000000000");
    EXPECT_EQ(Checksum{255}.to_hex(), "0x00000000000000ff");
    struct Case {
        std::string text;
        bool accepted;
        std::uint64_t value;
    };
    // Several refused texts still have the full 18 bytes, such as those with a leading space, a
    // two-byte character or a `g`, so checking the length alone would not be enough.
    const Case cases[] = {
        {"0x00000000000000ff", true, 255},
        {"0xABCDEF0123456789", true, 0xabcdef0123456789ULL},
        {"0xabcdef0123456789", true, 0xabcdef0123456789ULL},
        {"0XABCDEF0123456789", false, 0},
        {"0x0000000000000ff", false, 0},
        {"0x00000000000000fff", false, 0},
        {"0x00000000000000ff\n", false, 0},
        {" 0x00000000000000f", false, 0},
        {"0x00000000000000\xc3\xa4", false, 0},
        {"0x000000000000000g", false, 0},
    };
    for (const auto& c : cases) {
        auto r = Checksum::from_hex(c.text);
        // Stops the test on a mismatch, since the branches below read the value or the error on
        // the strength of c.accepted.
        ASSERT_EQ(r.ok(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(r->value, c.value);
        } else {
            EXPECT_EQ(r.error().code(), engine_core::ErrorCode::RecordParseFailed);
            EXPECT_EQ(r.error().hint(),
                      "these values are written by engine play; do not shorten them by hand");
        }
    }
    EXPECT_EQ(Checksum::from_hex("0X1").error().message(),
              "expected 0x followed by exactly 16 hex digits, got \"0X1\"");
    for (std::uint64_t v : {0ULL, 1ULL, 0xa8c7f832281a39c5ULL, ~0ULL}) {
        EXPECT_EQ(Checksum::from_hex(Checksum{v}.to_hex())->value, v);
    }
}
