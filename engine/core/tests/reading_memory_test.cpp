// Reading hostile texts in bounded memory: a field nobody reads costs nothing, a
// long list walked element by element keeps one element, and a large container read
// later gives the same values and positions as a small one.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/json_read.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"
#include "engine/core/tests/heap_peak.hpp"

namespace {

namespace json = engine_core::json;
namespace ron = engine_core::ron;
using engine_core::Result;
using engine_test::HeapPeak;
using engine_test::reading_bound;

// Passes no size, so the default of hostile_text applies; the chain test below calls hostile_text
// itself to set its own size.
std::string repeat(std::string_view head, std::string_view unit, std::string_view last,
                   std::string_view tail) {
    return engine_test::hostile_text(head, unit, last, tail);
}

// The trailing comma makes the result a repeatable list unit: depth 2 gives "[[0]],". The text
// built from it must therefore end with a plain last element, since JSON allows no comma before
// the closing bracket.
std::string nested_json(std::size_t depth) {
    return std::string(depth, '[') + "0" + std::string(depth, ']') + ",";
}

// Each level closes with ",)", so depth 2 gives "((0,),),", one-element tuples nested in each
// other, again ending in the comma that separates list units.
std::string nested_ron(std::size_t depth) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += "(";
    out += "0";
    for (std::size_t i = 0; i < depth; ++i) out += ",)";
    return out + ",";
}

// The order here is the order in which the refusal message lists the expected names.
constexpr std::string_view kJsonFields[] = {"tick", "list"};

// Reads {"tick": n, "list": [...]} the way the record readers do: Fields first, then
// the list element by element.
Result<std::uint64_t> read_json(const json::Value& doc, json::Unknown unknown) {
    // Whether an unknown field is an error is decided here, before tick is looked at; the refused
    // cases end on this line.
    ENGINE_TRY_ASSIGN(auto fields, json::Fields::read(doc, "struct Line", kJsonFields, unknown));
    ENGINE_TRY_ASSIGN(const json::Value& tick, fields.require("tick"));
    ENGINE_TRY_ASSIGN(std::uint64_t n, json::get_int<std::uint64_t>(tick));
    // The list is optional. Without it the result is tick alone, which is why the cases with an
    // ignored field expect "ok 7".
    if (const json::Value* list = fields.find("list")) {
        // The macros inside the lambda return from the lambda; the outer ENGINE_TRY then carries
        // an element's error out of read_json.
        ENGINE_TRY(list->each_item([&](const json::Value& item) -> Result<void> {
            ENGINE_TRY_ASSIGN(std::uint64_t v, json::get_int<std::uint64_t>(item));
            n += v;
            return {};
        }));
    }
    return n;
}

TEST(ReadingMemory, JsonHostileShapesStayWithinTheirBound) {
    // Without that allocator there is no peak to measure, so the test is skipped rather than
    // passed without a check.
    if (!HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    struct Case {
        std::string name;
        std::string text;
        json::Unknown unknown;
        std::string outcome;  // "ok N" or the error message
    };
    // The known list is zeros with a final 5, so 7 + 5 = 12 proves that the walk reaches the last
    // element. JSON errors about a key point at its closing quote: in {"tick":7,"junk":[ the key
    // fills columns 11 to 16, hence column 16. The wrong-typed element is the first one, right
    // after the bracket in column 18, hence column 19.
    const Case cases[] = {
        {"ignored long array", repeat("{\"tick\":7,\"junk\":[", "0,", "0", "]}"),
         json::Unknown::Ignore, "ok 7"},
        {"refused long array", repeat("{\"tick\":7,\"junk\":[", "0,", "0", "]}"),
         json::Unknown::Refuse,
         "unknown field `junk`, expected one of `tick`, `list` at line 1 column 16"},
        {"ignored empty arrays", repeat("{\"tick\":7,\"junk\":[", "[],", "[]", "]}"),
         json::Unknown::Ignore, "ok 7"},
        {"ignored deep nesting", repeat("{\"tick\":7,\"junk\":[", nested_json(120), "0", "]}"),
         json::Unknown::Ignore, "ok 7"},
        {"many ignored members", repeat("{\"tick\":7", ",\"a\":0", "", "}"), json::Unknown::Ignore,
         "ok 7"},
        {"known long list", repeat("{\"tick\":7,\"list\":[", "0,", "5", "]}"),
         json::Unknown::Refuse, "ok 12"},
        {"known list of the wrong type", repeat("{\"tick\":7,\"list\":[", "[],", "[]", "]}"),
         json::Unknown::Refuse, "invalid type: sequence, expected u64 at line 1 column 19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created after the case text and before the parse, so that the document and the walk over
        // it both happen while it is measuring.
        HeapPeak peak;
        std::string outcome;
        {
            auto doc = json::parse(c.text);
            // Parsing must succeed for the refused cases too: their errors about fields and types
            // have to come from read_json.
            ASSERT_TRUE(doc.ok()) << doc.error().message();
            auto n = read_json(*doc, c.unknown);
            outcome = n.ok() ? "ok " + std::to_string(*n) : n.error().message();
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_LE(peak.bytes(), reading_bound(c.text.size()));
    }
    // A long array's length, as the array form of a record line asks for it.
    const std::string root = repeat("[", "0,", "0", "]");
    HeapPeak peak;
    auto doc = json::parse(root);
    ASSERT_TRUE(doc.ok());
    // The text is "[", k times "0,", then "0]", which is 2k + 3 bytes for k + 1 elements, and
    // integer division gives k + 1. For example "[0,0,0]" has 7 bytes and 3 elements.
    EXPECT_EQ(doc->size(), root.size() / 2);
    EXPECT_LE(peak.bytes(), reading_bound(root.size()));
}

constexpr std::string_view kRonFields[] = {"tick", "list"};

// The RON counterpart of read_json, with the same order of steps. The decoder gets the document's
// own extensions, so a text that enables some is decoded by those rules.
Result<std::uint64_t> read_ron(const ron::Document& doc, ron::Unknown unknown) {
    const ron::Decoder d(doc.extensions);
    ENGINE_TRY_ASSIGN(ron::Fields fields, d.fields(doc.root, "Line", kRonFields, unknown));
    ENGINE_TRY_ASSIGN(const ron::Value& tick, fields.require("tick"));
    ENGINE_TRY_ASSIGN(std::uint64_t n, d.integer<std::uint64_t>(tick));
    if (const ron::Value* list = fields.find("list")) {
        ENGINE_TRY(d.each_element(*list, [&](const ron::Value& item) -> Result<void> {
            ENGINE_TRY_ASSIGN(std::uint64_t v, d.integer<std::uint64_t>(item));
            n += v;
            return {};
        }));
    }
    return n;
}

TEST(ReadingMemory, RonHostileShapesStayWithinTheirBound) {
    if (!HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    struct Case {
        std::string name;
        std::string text;
        ron::Unknown unknown;
        std::string outcome;
    };
    // RON errors about a field point at the start of its name: in "(tick: 7, junk: [" that is
    // column 11, and the first list element sits in column 18. The field `a` and the map key 0 are
    // repeated many times on purpose; in skipped parts such repeats are no error.
    const Case cases[] = {
        {"skipped long list", repeat("(tick: 7, junk: [", "0,", "0", "])"), ron::Unknown::Skip,
         "ok 7"},
        {"refused long list", repeat("(tick: 7, junk: [", "0,", "0", "])"), ron::Unknown::Refuse,
         "1:11: Unexpected field named `junk` in `Line`, expected either `tick` or `list` instead"},
        {"skipped unit values", repeat("(tick: 7, junk: [", "(),", "()", "])"), ron::Unknown::Skip,
         "ok 7"},
        {"skipped deep nesting", repeat("(tick: 7, junk: [", nested_ron(120), "0", "])"),
         ron::Unknown::Skip, "ok 7"},
        {"many skipped fields", repeat("(tick: 7", ",a:0", "", ")"), ron::Unknown::Skip, "ok 7"},
        {"skipped long map", repeat("(tick: 7, junk: {", "0:0,", "0:0", "})"), ron::Unknown::Skip,
         "ok 7"},
        {"known long list", repeat("(tick: 7, list: [", "0,", "5", "])"), ron::Unknown::Refuse,
         "ok 12"},
        {"known list of the wrong type", repeat("(tick: 7, list: [", "(),", "()", "])"),
         ron::Unknown::Refuse, "1:18: Expected integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeapPeak peak;
        std::string outcome;
        {
            auto doc = ron::parse(c.text);
            // As with JSON, the refusals must come from decoding, so a parse error here fails the
            // test.
            ASSERT_TRUE(doc.ok()) << doc.error().message();
            auto n = read_ron(*doc, c.unknown);
            outcome = n.ok() ? "ok " + std::to_string(*n) : n.error().message();
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_LE(peak.bytes(), reading_bound(c.text.size()));
    }
}

// Chains of 125 nested brackets around a 1 KiB string, each bracket spanning more
// than 1 KiB, in a field nobody reads: every bracket is checked, and besides the copy
// of the text little is kept to read them again (the ends of some large containers),
// well within reading_bound. A table entry for every bracket would cost seven times
// the text.
TEST(ReadingMemory, NestedChainsKeepLittleBesideTheText) {
    if (!HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    // 6 MiB of text, large enough that a cost per bracket stands out against the fixed 16 MiB
    // allowed below.
    const std::size_t size = 6u << 20;
    // One JSON chain is 125 + 1026 + 125 + 1 = 1277 bytes. Even the innermost bracket pair spans
    // 1028 bytes because the string sits inside it, so no level falls below 1 KiB.
    const auto chain = [](std::string_view open, std::string_view close) {
        std::string out;
        for (int i = 0; i < 125; ++i) out += open;
        out += '"' + std::string(1024, 'x') + '"';
        for (int i = 0; i < 125; ++i) out += close;
        return out + ",";
    };
    const auto outcome = [](const Result<std::uint64_t>& n) {
        return n.ok() ? "ok " + std::to_string(*n) : n.error().message();
    };
    // Each reader parses and reads inside one call and returns a string, so the document is gone
    // by the time the peak is compared; the peak still includes it.
    const struct {
        const char* name;
        std::string text;
        std::function<std::string(const std::string&)> read;
    } cases[] = {
        {"json",
         engine_test::hostile_text("{\"tick\":7,\"junk\":[", chain("[", "]"), "0", "]}", size),
         [&](const std::string& text) {
             auto doc = json::parse(text);
             return doc.ok() ? outcome(read_json(*doc, json::Unknown::Ignore))
                             : doc.error().message();
         }},
        {"ron with comments",
         engine_test::hostile_text("(tick: 7, junk: [", chain("[/* */", "]"), "0", "])", size),
         [&](const std::string& text) {
             auto doc = ron::parse(text);
             return doc.ok() ? outcome(read_ron(*doc, ron::Unknown::Skip)) : doc.error().message();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeapPeak peak;
        EXPECT_EQ(c.read(c.text), "ok 7");
        // Twice the text leaves room for the copy, and 16 MiB for the rest. With about 6 MiB of
        // text the limit is about 28 MiB, while a table of seven times the text would need about
        // 42 MiB and fail.
        EXPECT_LE(peak.bytes(), 2 * c.text.size() + (16u << 20));
    }
}

// A long string in a member nobody reads is decoded once, while parsing: walking its
// object again passes over it, and it is decoded again only when asked for.
TEST(ReadingMemory, ALongIgnoredStringIsNotDecodedOnEveryWalk) {
    if (!HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    // The unit is four bytes, a two-byte letter followed by a backslash and a "t". It decodes to
    // three bytes, and it also counts as three characters in the source; the checks below use both
    // facts.
    std::string body;
    while (body.size() < (1u << 20)) body += "\xC3\xA9\\t";
    const std::string text = "{\"tick\":7,\n\"junk\":\"" + body + "\"}";
    auto doc = json::parse(text);
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    {
        // Starts after the parse, so the decoding done there is not counted.
        HeapPeak peak;
        for (int walk = 0; walk < 3; ++walk) {
            auto n = read_json(*doc, json::Unknown::Ignore);
            ASSERT_TRUE(n.ok()) << n.error().message();
            EXPECT_EQ(*n, 7u);
            // Visits the members once more without looking at their values, since a plain walk
            // must not decode the string either.
            ASSERT_TRUE(
                doc->each_member([](const json::Member&) -> Result<void> { return {}; }).ok());
        }
        // The limit is a quarter of the 1 MiB body, 256 KiB. Decoding the string even once would
        // need three quarters of it, 768 KiB, and go over.
        EXPECT_LT(peak.bytes(), body.size() / 4);
    }
    const json::Value& junk = *doc->find("junk");
    std::string decoded;
    // One decoded unit for each four source bytes, with the escape now a real tab.
    for (std::size_t i = 0; i < body.size(); i += 4) decoded += "\xC3\xA9\t";
    EXPECT_EQ(junk.text(), decoded);
    EXPECT_EQ(junk.begin(), (json::Position{2, 8}));
    // The end is the column of the closing quote: the opening quote is in column 8, then come
    // three characters for each four bytes of body, then the quote.
    EXPECT_EQ(junk.end(),
              (json::Position{2, static_cast<std::uint32_t>(8 + 1 + 3 * body.size() / 4)}));
}

// A container read later, when first asked for, has the same children, positions
// (lines and character columns past multi-byte text) and messages as one read at once.
TEST(ReadingMemory, LargeContainersReadLaterKeepValuesAndPositions) {
    std::string big = "{\"list\": [\n";
    for (int i = 0; i < 400; ++i)
        big += "  {\"k\": \"\xC3\xA9\xC3\xA9\", \"n\": " + std::to_string(i) + "},\n";
    big += "  {\"k\": \"x\", \"n\": 400}\n], \"end\": true}";
    // Keeps the test meaningful: if kDeferBytes were raised so far that this text might be read at
    // once, the test fails here instead of checking the wrong path.
    ASSERT_GT(big.size(), 4 * json::kDeferBytes);
    auto doc = json::parse(big);
    ASSERT_TRUE(doc.ok());
    const json::Value& list = *doc->find("list");
    EXPECT_EQ(list.size(), 401u);
    ASSERT_EQ(list.items().size(), 401u);
    const json::Value& n = *list.items()[399].find("n");
    EXPECT_EQ(n.text(), "399");
    EXPECT_EQ(n.begin(), (json::Position{401, 20}));
    EXPECT_EQ(list.items()[400].end(), (json::Position{402, 22}));
    EXPECT_EQ(doc->find("end")->begin(), (json::Position{403, 11}));
    auto fields =
        json::Fields::read(list.items()[3], "struct Item", kJsonFields, json::Unknown::Refuse);
    ASSERT_FALSE(fields.ok());
    EXPECT_EQ(fields.error().message(),
              "unknown field `k`, expected one of `tick`, `list` at line 5 column 6");

    std::string text = "Line(tick: 1, list: [\n";
    for (int i = 0; i < 400; ++i) text += "    /* \xC3\xA9 */ " + std::to_string(i) + ",\n";
    // `x` parses as an identifier, so the document is accepted; it fails later, when an integer is
    // asked for.
    text += "    x,\n])";
    auto rdoc = ron::parse(text);
    ASSERT_TRUE(rdoc.ok());
    const ron::Decoder d;
    auto rfields = d.fields(rdoc->root, "Line", kRonFields, ron::Unknown::Refuse);
    ASSERT_TRUE(rfields.ok());
    const ron::Value& rlist = *rfields->find("list");
    EXPECT_EQ(ron::child_count(rlist), 401u);
    auto items = d.list(rlist);
    ASSERT_TRUE(items.ok());
    // Four spaces, a comment of seven characters and one more space put the number in column 13;
    // by bytes it would be 14.
    EXPECT_EQ((*items)[399].begin, (ron::Position{401, 13}));
    // Adds up 400 numbers before it meets `x`, so the position in the error comes from the far end
    // of a list read later.
    auto bad = read_ron(*rdoc, ron::Unknown::Refuse);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "402:5: Expected integer");
    // Compares a tree whose list has already been walked with a freshly parsed one, so reading the
    // list must not change its content. The temporary document lives until the end of the full
    // expression, long enough for the comparison.
    EXPECT_TRUE(ron::same_content(rdoc->root, ron::parse(text)->root));
}

}  // namespace
