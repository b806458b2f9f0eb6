/*
 * Feeds RON text to the parser and checks what comes back: error messages with their line and
 * column, the shape and positions of the value tree, and the extensions switched on by attributes.
 * Scalars take a second step, in which a decoder turns a parsed value into a C++ type and reports
 * range and type errors of its own. Two helpers carry most tests: one flattens a parse to a
 * message for failure tables, the other hands over the root value for inspection. The separator
 * test also runs trees through the pretty writer, whose text serves as the measure of equality.
 */
#include "engine/core/ron_read.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_write.hpp"

namespace {

namespace ron = engine_core::ron;

// Gives "ok" for a successful parse, so one table can list accepted and rejected texts side by
// side.
std::string read_error(std::string_view text) {
    auto r = ron::parse(text);
    return r.ok() ? std::string("ok") : r.error().message();
}

// A failed parse is recorded with its text and message, then a default value is returned and the
// test runs on. An ASSERT macro could not stand here, since it needs a function returning void.
ron::Value read(std::string_view text) {
    auto r = ron::parse(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r->root) : ron::Value{};
}

TEST(RonRead, SyntaxErrorsCarryPositions) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // Positions are line:column, both counted from 1. Input that ends too early is reported one
    // past its last character ("[1, 2" has five, so 1:6), but an unclosed string or block comment
    // is reported where it opens. A bad escape points at the character after the backslash, and a
    // bad digit at the digit itself: the 2 in "0b102" is column 5.
    const Case cases[] = {
        {"", "1:1: Unexpected end of RON"},
        {"  // only a comment\n /* and a block */ ", "2:20: Unexpected end of RON"},
        {"(a: 1) x", "1:8: Non-whitespace trailing characters"},
        {"(a: 1) // fine\n/* also /* nested */ fine */", "ok"},
        {"(a: 1) /* open /* nested */", "1:8: Unclosed block comment"},
        {"[1, 2", "1:6: Unexpected end of RON"},
        {"[1 2]", "1:4: Expected comma or closing `]`"},
        {"(a: 1 b: 2)", "1:7: Expected comma or closing `)`"},
        {"(a: 1, 2)", "1:8: Expected field name"},
        {"\"abc", "1:1: Expected end of string"},
        {"\"a\\qb\"", "1:4: Invalid escape sequence"},
        {"'ab'", "1:3: Expected end of char"},
        {"#![enable(implicit_some)] 5", "ok"},
        {"#![enable(bogus)] 5", "1:11: No RON extension named `bogus`"},
        {"#![enabled(implicit_some)] 5", "1:4: Expected the attribute `enable`"},
        {"\"\xC3\xA4\" x", "1:5: Non-whitespace trailing characters"},
        {"\"x\xFF\"", "1:3: Invalid UTF-8"},
        {"$", "1:1: Unexpected character \"$\""},
        {"Some(1", "1:7: Unexpected end of RON"},
        {"0x", "1:1: Expected integer"},
        {"0b102", "1:5: Invalid digit for the integer's base"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

// The position travels inside the message text, as the last check shows: an error built by hand
// from a string is stripped too, including a prefix that spans a range such as "4:2-4:9: ".
TEST(RonRead, ErrorsCarryTheirLineAndStripToTheDescription) {
    auto r = ron::parse("(\n  a: 1,\n) junk");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "3:3: Non-whitespace trailing characters");
    EXPECT_EQ(ron::line_of(r.error()), 3u);
    EXPECT_EQ(ron::description_of(r.error()), "Non-whitespace trailing characters");
    EXPECT_EQ(ron::description_of(engine_core::EngineError(engine_core::ErrorCode::InvalidArgument, "4:2-4:9: x")), "x");
}

// 128 nested levels are accepted and the 129th opening bracket is refused at its own position. The
// very long inputs are also never closed, so getting the depth error shows that parsing stops at
// the limit and does not run to the end of the text.
TEST(RonRead, DepthLimitCountsEveryLevel) {
    EXPECT_EQ(read_error(std::string(128, '[') + std::string(128, ']')), "ok");
    EXPECT_EQ(read_error(std::string(129, '[') + std::string(129, ']')), "1:129: Exceeded recursion limit");
    EXPECT_EQ(read_error(std::string(100000, '[')), "1:129: Exceeded recursion limit");
    std::string some;
    for (int i = 0; i < 100000; ++i) some += "Some(";
    // "Some(" is five characters, so the 129th one starts at column 128 * 5 + 1 = 641 and its
    // bracket, where the level is counted, is at 645.
    EXPECT_EQ(read_error(some), "1:645: Exceeded recursion limit");
    // A skipped field's value counts as much as any other.
    std::string skipped = "(extra: " + std::string(128, '(') + std::string(128, ')') + ")";
    // The outer bracket is level 1 and the prefix is eight characters long, so the 128th inner
    // bracket is level 129 at column 8 + 128 = 136.
    EXPECT_EQ(read_error(skipped), "1:136: Exceeded recursion limit");
}

TEST(RonRead, ScalarForms) {
    const ron::Decoder d;
    struct IntCase {
        std::string_view text;
        std::int64_t value;
    };
    // Underscores are skipped, also right after a base prefix, and a sign comes before the prefix:
    // "-0x10" is -16.
    const IntCase ints[] = {{"0", 0},      {"-17", -17},    {"+5", 5},      {"1_000", 1000},
                            {"0xFF", 255}, {"0o17", 15},    {"0b1010", 10}, {"-0x10", -16},
                            {"0x_ff_ff", 65535}};
    for (const auto& c : ints) EXPECT_EQ(*d.integer<std::int64_t>(read(c.text)), c.value) << c.text;
    EXPECT_EQ(*d.integer<std::uint64_t>(read("18446744073709551615")), UINT64_MAX);
    // One more than the largest 64-bit value still parses, as read() expects success. The range is
    // checked only when a target type is asked for, and the error still carries the position of
    // the number.
    EXPECT_EQ(d.integer<std::uint64_t>(read("18446744073709551616")).error().message(), "1:1: Integer is out of bounds");
    EXPECT_EQ(d.integer<std::uint8_t>(read("256")).error().message(), "1:1: Integer is out of bounds");
    EXPECT_EQ(d.integer<std::uint8_t>(read("-1")).error().message(), "1:1: Integer is out of bounds");
    EXPECT_EQ(d.integer<std::uint8_t>(read("1.0")).error().message(), "1:1: Expected integer");
    EXPECT_EQ(*d.integer<std::int32_t>(read("-2147483648")), INT32_MIN);

    struct FloatCase {
        std::string_view text;
        float value;
    };
    // Values are compared exactly, not within a tolerance. A number too large for a float, such as
    // 1e39, becomes infinity and not an error, and a plain integer is accepted as a float.
    const FloatCase floats[] = {{"1.5", 1.5f},  {"-2.0", -2.0f},    {"0.1", 0.1f},   {"3", 3.0f},
                                {"1e3", 1000.f}, {"2.5E-1", 0.25f}, {"inf", INFINITY}, {"-inf", -INFINITY},
                                {"1e39", INFINITY}, {"1_0.5", 10.5f}, {"1.", 1.0f}};
    for (const auto& c : floats) EXPECT_EQ(*d.f32(read(c.text)), c.value) << c.text;
    // NaN compares unequal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*d.f32(read("NaN"))));
    // Straight to f32: rounding through double would give 1.0000001f.
    EXPECT_EQ(*d.f32(read("1.00000005960464477539062500000000001")), 1.0000001f);

    // The explicit length of 13 keeps the embedded NUL from ending the expected string early. The
    // "A" is a literal of its own because it would otherwise be read as one more hex digit of
    // \xA9.
    EXPECT_EQ(*d.string(read(R"("a\"b\\c\n\t\0\u{e9}\u00e9\x41")")), std::string("a\"b\\c\n\t\0\xC3\xA9\xC3\xA9" "A", 13));
    // In a raw string the backslash and the n stay two characters, and the # marks let quotes
    // stand inside.
    EXPECT_EQ(*d.string(read("r#\"raw \"quoted\" \\n\"#")), "raw \"quoted\" \\n");
    EXPECT_EQ(*d.string(read("r\"plain\"")), "plain");
    EXPECT_EQ(*d.string(read("\"multi\nline\"")), "multi\nline");
    EXPECT_EQ(*d.character(read("'b'")), U'b');
    EXPECT_EQ(*d.character(read("'\\''")), U'\'');
    EXPECT_EQ(*d.character(read("'\xC3\xBC'")), U'\u00FC');
    EXPECT_EQ(*d.boolean(read("true")), true);
    // "True" parses as something other than a boolean, so it is the decoder that refuses it.
    EXPECT_EQ(d.boolean(read("True")).error().message(), "1:1: Expected boolean");
}

TEST(RonRead, CompoundFormsKeepShapeAndPositions) {
    const ron::Value v = read(
        "Scene( // a comment\n"
        "  name: \"x\",\n"
        "  pair: (1, 2),\n"
        "  unit: (),\n"
        "  key: Key(Letter('b')),\n"
        "  opt: Some(Team(1,)),\n"
        "  none: None,\n"
        "  list: [A, B,],\n"
        "  map: {\"k\": 1},\n"
        "  r#raw: 1,\n"
        ")");
    ASSERT_EQ(v.kind, ron::Kind::Struct);
    EXPECT_EQ(v.name, "Scene");
    // Stops the test on a wrong count, because the lines below index up to field 8.
    ASSERT_EQ(v.fields().size(), 9u);
    EXPECT_EQ(v.fields()[1].name, "pair");
    EXPECT_EQ(v.fields()[1].begin, (ron::Position{3, 3}));
    EXPECT_EQ(v.fields()[1].value.kind, ron::Kind::Tuple);
    EXPECT_EQ(v.fields()[1].value.begin, (ron::Position{3, 9}));
    // The end position is that of the last character, not one past it: "(" is at column 9 and ")"
    // at 14. The whole document likewise ends at 11:1, on its closing bracket.
    EXPECT_EQ(v.fields()[1].value.end, (ron::Position{3, 14}));
    // Empty brackets could be a struct or a tuple; they are read as a tuple without items.
    EXPECT_EQ(v.fields()[2].value.kind, ron::Kind::Tuple);
    EXPECT_TRUE(v.fields()[2].value.items().empty());
    const ron::Value& key = v.fields()[3].value;
    EXPECT_EQ(key.name, "Key");
    ASSERT_EQ(key.items().size(), 1u);
    EXPECT_EQ(key.items()[0].name, "Letter");
    EXPECT_EQ(key.items()[0].items()[0].kind, ron::Kind::Char);
    EXPECT_EQ(v.fields()[4].value.kind, ron::Kind::Some);
    EXPECT_EQ(v.fields()[4].value.items()[0].name, "Team");
    EXPECT_EQ(v.fields()[5].value.kind, ron::Kind::None);
    EXPECT_EQ(v.fields()[6].value.items().size(), 2u);
    EXPECT_EQ(v.fields()[7].value.entries().size(), 1u);
    // The r# prefix marks a raw identifier and is not part of the name.
    EXPECT_EQ(v.fields()[8].name, "raw");
    EXPECT_EQ(v.end, (ron::Position{11, 1}));
}

// Several attributes add up, a trailing comma in the list is allowed, and an extension that is not
// named stays off.
TEST(RonRead, AttributesSwitchOnExtensions) {
    auto doc = ron::parse("#![enable(implicit_some, unwrap_newtypes)]\n#![enable(explicit_struct_names,)]\n(x: 5)");
    ASSERT_TRUE(doc.ok());
    EXPECT_TRUE(doc->extensions.implicit_some);
    EXPECT_TRUE(doc->extensions.unwrap_newtypes);
    EXPECT_FALSE(doc->extensions.unwrap_variant_newtypes);
    EXPECT_TRUE(doc->extensions.explicit_struct_names);
}

// Whitespace and comments may stand between any two tokens: the same document
// read with a separator in one gap at a time, and in every gap at once, gives
// the same value as the compact text.
TEST(RonRead, CommentsAndWhitespaceBetweenAnyTwoTokens) {
    // Each entry is a unit that no separator may split, which is why "#![", "-2" and "r#raw" are
    // single entries.
    const std::vector<std::string_view> tokens{
        "#![", "enable", "(", "implicit_some", ",", ")", "]",
        "Scene", "(",
        "format", ":", "1", ",",
        "name", ":", "\"x\"", ",",
        "pair", ":", "(", "1", ",", "-2", ")", ",",
        "unit", ":", "(", ")", ",",
        "opt", ":", "Some", "(", "Team", "(", "1", ",", ")", ")", ",",
        "inner", ":", "Inner", "(", "a", ":", "1.5", ")", ",",
        "bare", ":", "(", "b", ":", "'c'", ",", ")", ",",
        "list", ":", "[", "A", ",", "B", ",", "]", ",",
        "map", ":", "{", "\"k\"", ":", "1e3", ",", "}", ",",
        "r#raw", ":", "true",
        ")"};
    // The line comments bring their own newline; without it they would swallow the token that
    // follows.
    const std::string_view separators[] = {" ", "\t", "\r\n", "/* note */", "// note\n",
                                           "/* a /* nested */ b */", "//\n", "/**/"};
    // Gap i puts the separator before token i. Gap 0 matches nothing and gives the compact text,
    // while a gap equal to the token count puts the separator everywhere.
    auto join = [&](std::size_t gap, std::string_view separator) {
        std::string text;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (i > 0 && (gap == i || gap == tokens.size())) text += separator;
            text += tokens[i];
        }
        return text;
    };
    // Trees are compared by their written form, because separators shift the positions stored in
    // them. A parse error becomes text too, so it shows up as a mismatch.
    auto pretty = [](const std::string& text) {
        auto doc = ron::parse(text);
        return doc.ok() ? ron::to_pretty(doc->root) : "error: " + doc.error().message();
    };
    const std::string want = pretty(join(0, ""));
    // Without this check a compact text that fails to parse could match variants failing with the
    // same error, and the loops would prove nothing.
    ASSERT_EQ(want.rfind("Scene(", 0), 0u) << want;
    for (std::string_view separator : separators) {
        for (std::size_t gap = 1; gap <= tokens.size(); ++gap) {
            const std::string text = join(gap, separator);
            SCOPED_TRACE(text);
            EXPECT_EQ(pretty(text), want);
        }
    }
    // The shapes named in reports from users, as whole documents.
    for (std::string_view text : {"(format /* note */ : 1)", "(format // note\n: 1)", "(r#format /**/: 1,)",
                                  "(format: 1, /* between */ name // line\n : \"x\")"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_error(text), "ok");
    }
    EXPECT_EQ(read_error("(format /* open : 1)"), "1:9: Unclosed block comment");
}

// In the first text each \xC3\xBC pair is one character, so the "!" is at column 17 although it is
// the 19th byte. In the second, a three-byte character counts as one column.
TEST(RonRead, ColumnsCountCharactersNotBytes) {
    EXPECT_EQ(read_error("(a: \"\xC3\xBC\xC3\xBC\", b: 1) !"), "1:17: Non-whitespace trailing characters");
    EXPECT_EQ(read_error("/* \xE2\x82\xAC */ (a: 1) !"), "1:16: Non-whitespace trailing characters");
}

}  // namespace
