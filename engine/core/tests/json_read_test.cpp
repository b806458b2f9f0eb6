/*
 * Pins the JSON reader from text to typed values. Parsing yields a tree that keeps member order,
 * number spelling and positions; typed getters then check range and kind, and a field reader
 * judges missing, unknown and repeated names. Most tests compare whole messages, so wording and
 * the reported line and column are part of what callers can rely on. Getters are handed the parsed
 * value directly, which requires the text itself to be valid JSON.
 */
#include "engine/core/json_read.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace json = engine_core::json;

// Folds success into the word "ok", so that one table can hold both accepted and refused texts.
std::string parse_error(std::string_view text) {
    auto r = json::parse(text);
    return r.ok() ? std::string("ok") : r.error().message();
}

TEST(JsonRead, ParsesTreeWithOrderPositionsAndNumberText) {
    auto doc = json::parse("{\"b\": [1, -2.50e1, true, null],\n \"a\": \"x\\u00e9\\n\", \"b\": {}}");
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    const auto& m = doc->members();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].key, "b");
    EXPECT_EQ(m[1].key, "a");
    EXPECT_EQ(m[2].key, "b");  // duplicates are kept for the typed layer to judge
    const auto& items = m[0].value.items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].is_integer());
    // The number keeps its spelling, trailing zero included, so that each typed getter can judge
    // and round it from the original digits.
    EXPECT_EQ(items[1].text(), "-2.50e1");
    EXPECT_FALSE(items[1].is_integer());
    EXPECT_TRUE(items[2].boolean());
    EXPECT_TRUE(items[3].is_null());
    EXPECT_EQ(m[1].value.text(), "x\xC3\xA9\n");
    EXPECT_EQ(m[1].value.begin(), (json::Position{2, 7}));
    EXPECT_EQ(m[1].value.end(), (json::Position{2, 17}));
    EXPECT_EQ(m[1].key_end, (json::Position{2, 4}));
    // With a repeated key, the first member is the one found.
    EXPECT_EQ(doc->find("b"), &m[0].value);
}

TEST(JsonRead, SyntaxErrorsCarryPositions) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // Columns count characters, not bytes: in the case with the two-byte letter, the stray x is
    // the fifth character but the sixth byte. Text that ends too early is reported one column past
    // its last character, so empty input gives column 1 and an open string of four characters
    // gives column 5.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"{}\n\r\n \t", "ok"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[01]", "invalid number at line 1 column 3"},
        {"[1.]", "invalid number at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 5"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\xC3\xA9\" x", "trailing characters at line 1 column 5"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"tru", "EOF while parsing a value at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\n\"a\": nul}", "expected ident at line 2 column 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(JsonRead, DepthLimitIsAnErrorNotACrash) {
    // The limit lies between 128 and 129 open containers, and the error points at the bracket that
    // passes it.
    EXPECT_EQ(parse_error(std::string(128, '[') + std::string(128, ']')), "ok");
    EXPECT_EQ(parse_error(std::string(129, '[') + std::string(129, ']')),
              "recursion limit exceeded at line 1 column 129");
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
    // Each level is 5 characters long, so the 129th brace stands at 128 * 5 + 1 = 641. None of the
    // braces are closed, so the depth error must come before the end of the text is reached.
    EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 641");
    auto r = json::parse(std::string(100000, '['));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().line(), std::optional<std::uint32_t>(1));
}

TEST(JsonRead, IntegersAreRangeChecked) {
    struct Case {
        std::string_view text;
        std::string_view expected;  // "ok:<value>" or the message
    };
    auto as_u8 = [](const json::Value& v) -> std::string {
        auto r = json::get_int<std::uint8_t>(v);
        return r.ok() ? "ok:" + std::to_string(*r) : r.error().message();
    };
    // A scalar's error points at its last character, so 256 gives column 3, while a list or map is
    // reported at its opening bracket. 1.0 and 1e2 are whole in value but refused for their
    // spelling, and minus zero passes as 0 even for an unsigned type.
    const Case u8_cases[] = {
        {"255", "ok:255"},
        {"0", "ok:0"},
        {"-0", "ok:0"},
        {"256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
        {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
        {"1.0", "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
        {"1e2", "invalid type: floating point `1e2`, expected u8 at line 1 column 3"},
        {"\"7\"", "invalid type: string \"7\", expected u8 at line 1 column 3"},
        {"null", "invalid type: null, expected u8 at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected u8 at line 1 column 4"},
        {"[7]", "invalid type: sequence, expected u8 at line 1 column 1"},
        {"{}", "invalid type: map, expected u8 at line 1 column 1"},
    };
    // The parsed document is a temporary that lives until the end of this statement, long enough
    // for the getter to read it and return a string of its own.
    for (const auto& c : u8_cases) EXPECT_EQ(as_u8(*json::parse(c.text)), c.expected) << c.text;

    // The largest 64-bit value and the one after it. A double cannot tell them apart, so the
    // digits have to be read as an integer.
    EXPECT_EQ(*json::get_int<std::uint64_t>(*json::parse("18446744073709551615")), 18446744073709551615ull);
    EXPECT_FALSE(json::get_int<std::uint64_t>(*json::parse("18446744073709551616")).ok());
    EXPECT_EQ(*json::get_int<std::uint16_t>(*json::parse("65535")), 65535);
    EXPECT_FALSE(json::get_int<std::uint16_t>(*json::parse("65536")).ok());
    EXPECT_EQ(*json::get_int<std::uint32_t>(*json::parse("4294967295")), 4294967295u);
    EXPECT_EQ(json::get_int<std::uint32_t>(*json::parse("4294967296")).error().message(),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    // The lowest value has no positive counterpart in its type, so reading the digits first and
    // negating afterwards in 32 bits would overflow.
    EXPECT_EQ(*json::get_int<std::int32_t>(*json::parse("-2147483648")), -2147483648);
    EXPECT_FALSE(json::get_int<std::int32_t>(*json::parse("2147483648")).ok());
    EXPECT_EQ(*json::get_int<std::int64_t>(*json::parse("-9223372036854775808")), INT64_MIN);
}

TEST(JsonRead, TickAndPlayerIdForms) {
    // A tick covers the whole unsigned 64-bit range and has to be written as a number; a quoted
    // one is refused.
    EXPECT_EQ(*json::read_tick(*json::parse("18446744073709551615")), 18446744073709551615ull);
    EXPECT_FALSE(json::read_tick(*json::parse("-1")).ok());
    EXPECT_FALSE(json::read_tick(*json::parse("1.5")).ok());
    EXPECT_FALSE(json::read_tick(*json::parse("\"3\"")).ok());
    EXPECT_EQ(*json::read_player_id(*json::parse("255")), 255);
    EXPECT_EQ(json::read_player_id(*json::parse("256")).error().message(),
              "invalid value: integer `256`, expected u8 at line 1 column 3");
}

TEST(JsonRead, FloatsRoundStraightToF32) {
    EXPECT_EQ(*json::get_f32(*json::parse("0.1")), 0.1f);
    EXPECT_EQ(*json::get_f32(*json::parse("2")), 2.0f);
    EXPECT_EQ(*json::get_f32(*json::parse("-7.25")), -7.25f);
    // Rounding through double first would give 1.0000001f here (double rounding).
    EXPECT_EQ(*json::get_f32(*json::parse("1.00000005960464477539062500000000001")), 1.0000001f);
    // Too large a number becomes an infinity of the same sign and too small a one becomes zero;
    // neither is an error.
    EXPECT_EQ(*json::get_f32(*json::parse("1e39")), INFINITY);
    EXPECT_EQ(*json::get_f32(*json::parse("-1e39")), -INFINITY);
    EXPECT_EQ(*json::get_f32(*json::parse("1e-50")), 0.0f);
    EXPECT_EQ(json::get_f32(*json::parse("\"3.5\"")).error().message(),
              "invalid type: string \"3.5\", expected f32 at line 1 column 5");
}

TEST(JsonRead, FieldsReportMissingUnknownAndDuplicate) {
    static constexpr std::string_view kNames[] = {"tick", "input"};
    struct Case {
        std::string_view text;
        json::Unknown unknown;
        std::string_view expected;
    };
    // A missing field is reported at the closing brace, an unknown or repeated one at the closing
    // quote of its key. The first case lacks "input" and still passes: a known name may be absent
    // until it is asked for. Ignoring unknown names also ignores their repeats, but a known name
    // given twice is refused even then.
    const Case cases[] = {
        {"{\"tick\": 1}", json::Unknown::Refuse, "ok"},
        {"{\"input\": null}", json::Unknown::Refuse, "missing field `tick` at line 1 column 15"},
        {"{\"tick\": 1,\n \"extra\": 2}", json::Unknown::Refuse,
         "unknown field `extra`, expected one of `tick`, `input` at line 2 column 8"},
        {"{\"tick\": 1, \"extra\": 2, \"extra\": 3}", json::Unknown::Ignore, "ok"},
        {"{\"tick\": 1, \"tick\": 2}", json::Unknown::Ignore, "duplicate field `tick` at line 1 column 18"},
        {"[1]", json::Unknown::Refuse, "invalid type: sequence, expected struct RunRecord at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto doc = json::parse(c.text);
        ASSERT_TRUE(doc.ok());
        auto fields = json::Fields::read(*doc, "struct RunRecord", kNames, c.unknown);
        std::string got;
        if (!fields.ok()) {
            got = fields.error().message();
        } else {
            // Reading the fields and requiring one are separate steps, and the missing "tick"
            // comes to light in this second one.
            auto tick = fields->require("tick");
            got = tick.ok() ? "ok" : tick.error().message();
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
    static constexpr std::string_view kOne[] = {"x"};
    auto doc = json::parse("{\"y\":1}");
    // With a single known name the message drops "one of".
    EXPECT_EQ(json::Fields::read(*doc, "s", kOne, json::Unknown::Refuse).error().message(),
              "unknown field `y`, expected `x` at line 1 column 4");
    // The error takes its position from the value passed in, here the 1 at column 6; the variant
    // name is supplied separately and need not occur in the text.
    EXPECT_EQ(json::unknown_variant(doc->members()[0].value, "Stop", kNames).message(),
              "unknown variant `Stop`, expected one of `tick`, `input` at line 1 column 6");
}

}  // namespace
