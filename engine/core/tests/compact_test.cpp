/*
 * Fixes the byte format of the compact writer and reader, and how the reader fails. Unsigned
 * integers are varints of seven bits per byte, signed ones are first mapped to unsigned, and text
 * and byte lists carry a length in front. The bytes hold no type marks, so reads must follow the
 * order of the writes. Tables of cases cover exact bytes and varint limits; the later tests cover
 * bad content, cut-off input and oversized counts.
 */
#include "engine/core/compact.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using engine_core::compact::Fault;
using engine_core::compact::fault_text;
using engine_core::compact::Reader;
using engine_core::compact::Writer;
using Bytes = std::vector<std::uint8_t>;

// Later tests compare whole messages with these two texts, so a change of wording fails them as
// well.
constexpr std::string_view kEnd = "Hit the end of buffer, expected more data";
constexpr std::string_view kVarint =
    "Found a varint that didn't terminate. Is the usize too big for this platform?";

TEST(Compact, FaultTextsAreWordForWord) {
    EXPECT_EQ(fault_text(Fault::UnexpectedEnd), kEnd);
    EXPECT_EQ(fault_text(Fault::VarintTooLong), kVarint);
    EXPECT_EQ(fault_text(Fault::InvalidBool), "Found a bool that wasn't 0 or 1");
    EXPECT_EQ(fault_text(Fault::InvalidUtf8), "Tried to parse invalid utf-8");
}

TEST(Compact, WriterUsesShortestForms) {
    struct Case {
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*write)(Writer&);
        Bytes expected;
    };
    // 300 is 2 * 128 + 44: the low seven bits 0x2C get the continuation bit and become 0xAC, then
    // 0x02 follows. Signed values alternate, 0, -1, 1, -2 becoming 0, 1, 2, 3, so the smallest i32
    // has the same bytes as the largest u32. The length of "hé" is 3 because it counts bytes, not
    // characters.
    const Case cases[] = {
        {[](Writer& w) { w.u32(0); }, {0x00}},
        {[](Writer& w) { w.u32(127); }, {0x7F}},
        {[](Writer& w) { w.u32(300); }, {0xAC, 0x02}},
        {[](Writer& w) { w.u32(4294967295u); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {[](Writer& w) { w.u64(~0ull); }, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {[](Writer& w) { w.i32(0); }, {0x00}},
        {[](Writer& w) { w.i32(-1); }, {0x01}},
        {[](Writer& w) { w.i32(1); }, {0x02}},
        {[](Writer& w) { w.i32(-2); }, {0x03}},
        {[](Writer& w) { w.i32(std::numeric_limits<std::int32_t>::min()); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {[](Writer& w) { w.i64(-1); }, {0x01}},
        {[](Writer& w) { w.f32(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {[](Writer& w) { w.boolean(true); w.boolean(false); w.u8(0xAB); }, {0x01, 0x00, 0xAB}},
        {[](Writer& w) { w.text("hé"); }, {0x03, 'h', 0xC3, 0xA9}},
        {[](Writer& w) { w.byte_list(Bytes{9, 8}); }, {0x02, 9, 8}},
    };
    for (const auto& c : cases) {
        Writer w;
        c.write(w);
        EXPECT_EQ(w.bytes(), c.expected);
    }
}

TEST(Compact, RoundTripsValues) {
    Writer w;
    w.u32(300);
    w.u64(1ull << 63);
    w.i32(-123456);
    w.i64(std::numeric_limits<std::int64_t>::min());
    w.f32(-0.1f);
    w.boolean(true);
    w.text("abc");
    w.u16(65535);
    const Bytes bytes = std::move(w).take();
    Reader r(bytes);
    EXPECT_EQ(*r.u32(), 300u);
    EXPECT_EQ(*r.u64(), 1ull << 63);
    EXPECT_EQ(*r.i32(), -123456);
    EXPECT_EQ(*r.i64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(*r.f32(), -0.1f);
    EXPECT_EQ(*r.boolean(), true);
    EXPECT_EQ(*r.text(), "abc");
    EXPECT_EQ(*r.u16(), 65535);
    // Shows that the reads used exactly as many bytes as the writes produced.
    EXPECT_TRUE(r.at_end());
}

TEST(Compact, ReaderAcceptsAndRefusesVarints) {
    struct Case {
        Bytes bytes;
        bool wide;  // u64 instead of u32
        std::uint64_t value;
        std::string_view fault;  // empty: accepted
    };
    // Padded forms such as 80 00 are accepted as long as they fit. Four bytes carry 28 bits of a
    // u32, so a fifth may hold at most 0x0F; nine carry 63 bits of a u64, so a tenth may hold at
    // most 0x01. One byte more is refused even if it is zero, and running out after a continuation
    // bit is reported as the end of the buffer.
    const Case cases[] = {
        {{0x80, 0x00}, false, 0, ""},
        {{0xAC, 0x02}, false, 300, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false, 4294967295u, ""},
        {{0x80, 0x80, 0x80, 0x80, 0x00}, false, 0, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, false, 0, kVarint},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, false, 0, kVarint},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true, ~0ull, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, true, 0, kVarint},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, true, 0, kVarint},
        {{0x80}, false, 0, kEnd},
        {{}, true, 0, kEnd},
    };
    for (const auto& c : cases) {
        Reader r(c.bytes);
        // The lambda widens the u32 result so that both branches of the conditional have the same
        // type, and passes an error on unchanged.
        auto got = c.wide ? r.u64() : [&]() -> engine_core::Result<std::uint64_t> {
            auto v = r.u32();
            if (!v.ok()) return v.error();
            return std::uint64_t{*v};
        }();
        if (c.fault.empty()) {
            ASSERT_TRUE(got.ok()) << got.error().to_text();
            EXPECT_EQ(*got, c.value);
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error().message(), c.fault);
            EXPECT_EQ(got.error().code(), engine_core::ErrorCode::InvalidArgument);
        }
    }
}

TEST(Compact, RefusesBadBoolAndText) {
    Bytes bool_byte{0x02};
    auto b = Reader(bool_byte).boolean();
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error().message(), "Found a bool that wasn't 0 or 1");

    // The length 2 is right, but 0xC3 opens a two-byte sequence and 0x28 is not a continuation
    // byte.
    Bytes bad_text{0x02, 0xC3, 0x28};
    auto t = Reader(bad_text).text();
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().message(), "Tried to parse invalid utf-8");

    // Five bytes are announced and one is there, so the error is the end of the buffer, not bad
    // UTF-8.
    Bytes long_text{0x05, 'a'};
    auto lt = Reader(long_text).text();
    ASSERT_FALSE(lt.ok());
    EXPECT_EQ(lt.error().message(), kEnd);
}

TEST(Compact, TruncationAtEveryOffsetIsEndOfBuffer) {
    Writer w;
    w.u32(300);
    w.i64(-5000000000);
    w.f32(2.5f);
    w.boolean(false);
    w.text("truncate me");
    w.byte_list(Bytes{1, 2, 3});
    const Bytes full = std::move(w).take();
    // Repeats the order of the writes above; ENGINE_TRY returns the first error, so a cut anywhere
    // surfaces as the result.
    auto read_all = [](std::span<const std::uint8_t> bytes) -> engine_core::Result<void> {
        Reader r(bytes);
        ENGINE_TRY(r.u32());
        ENGINE_TRY(r.i64());
        ENGINE_TRY(r.f32());
        ENGINE_TRY(r.boolean());
        ENGINE_TRY(r.text());
        ENGINE_TRY(r.byte_list());
        return {};
    };
    // The complete buffer has to pass first, so that the failures below can only come from the
    // missing bytes.
    ASSERT_TRUE(read_all(full).ok());
    // Covers each proper prefix, from the empty one to the one lacking just the last byte,
    // including cuts inside a varint, a float or a length.
    for (std::size_t n = 0; n < full.size(); ++n) {
        auto got = read_all(std::span(full).first(n));
        ASSERT_FALSE(got.ok()) << n;
        EXPECT_EQ(got.error().message(), kEnd) << n;
    }
}

TEST(Compact, CountRefusesWhatTheRestCannotHold) {
    // The prefix claims 4294967295 elements while three bytes remain.
    Bytes bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3};
    Reader r(bytes);
    auto n = r.count(1);
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error().message(), kEnd);
    // A refused count leaves the reader where it was, before the prefix, not after it.
    EXPECT_EQ(r.position(), 0u);

    Bytes fits{0x03, 1, 2, 3};
    EXPECT_EQ(*Reader(fits).count(1), 3u);
    // Two elements of at least two bytes need four bytes, but three remain.
    Bytes too_wide{0x02, 1, 2, 3};
    EXPECT_FALSE(Reader(too_wide).count(2).ok());
    EXPECT_EQ(*Reader(too_wide).count(0), 2u);  // empty elements: no check

    // For eight-byte elements the limit is 1048576 / 8 = 131072, however large the count; a count
    // below it, such as 10, comes back unchanged.
    EXPECT_EQ(engine_core::compact::reserve_limit<std::uint64_t>(1ull << 40), (1u << 20) / 8);
    EXPECT_EQ(engine_core::compact::reserve_limit<std::uint64_t>(10), 10u);
}

}  // namespace
