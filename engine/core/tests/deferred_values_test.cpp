// Containers read without their children (texts spanning more than kDeferBytes):
// every way in reaches their children, and a copy of one is a value of its own.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/json_read.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"
#include "engine/core/ron_write.hpp"

namespace {

namespace json = engine_core::json;
namespace ron = engine_core::ron;

// `count` numbered entries made by `entry`, joined by commas, between `head` and `tail`.
std::string numbered(std::string_view head, const std::function<std::string(int)>& entry, int count,
                     std::string_view tail) {
    std::string out(head);
    // The separator goes before each entry but the first, so a count of 0 gives just head and
    // tail.
    for (int i = 0; i < count; ++i) out += (i > 0 ? ", " : "") + entry(i);
    return out + std::string(tail);
}

std::string n(int i) {
    return std::to_string(i);
}

// The integers of a tree in file order, read through the accessors alone.
void integers(const ron::Value& v, std::string& out) {
    // The space after each number keeps 1 followed by 2 distinct from 12 in the collected text.
    if (v.kind == ron::Kind::Integer) out += v.text + " ";
    // All three accessors are called on every node whatever its kind, so one without such children
    // has to give an empty range. The recursion takes each key before its value, which keeps file
    // order.
    for (const ron::Value& item : v.items()) integers(item, out);
    for (const ron::Field& field : v.fields()) integers(field.value, out);
    for (const ron::Entry& entry : v.entries()) {
        integers(entry.key, out);
        integers(entry.value, out);
    }
}

TEST(DeferredValues, EveryRonContainerGivesItsChildren) {
    const int kCount = 300;
    std::string expected;
    for (int i = 0; i < kCount; ++i) expected += n(i) + " ";
    const auto field = [](int i) { return "f" + n(i) + ": " + n(i); };
    // Entry i holds 2i and 2i + 1, so kCount / 2 = 150 pairs cover the same 0 to 299 as the other
    // cases.
    const auto pair = [](int i) { return n(2 * i) + ": " + n(2 * i + 1); };
    // The padding sits inside the brackets, so each child list spans more than 1100 bytes by
    // itself.
    const auto large = [](int i) { return "[" + n(i) + std::string(1100, ' ') + "]"; };
    // The long comment lies inside the innermost of 100 nested lists, so every list of the chain
    // spans more than 1000 bytes around a single number.
    const auto chain = [](int i) {
        return std::string(100, '[') + "/*" + std::string(1000, '-') + "*/" + n(i) +
               std::string(100, ']');
    };
    // Each text holds the integers 0 to 299 in rising order, which lets one expected string serve
    // every case.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"list", numbered("[", n, kCount, "]")},
        {"tuple", numbered("(", n, kCount, ")")},
        {"named tuple", numbered("Many(", n, kCount, ")")},
        {"struct", numbered("Big(", field, kCount, ")")},
        {"map of pairs", numbered("{", pair, kCount / 2, "}")},
        {"large children", numbered("[", large, kCount, "]")},
        {"a chain around each", numbered("(", chain, kCount, ")")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A shorter text would have its children read at once, and the case would no longer test
        // deferral.
        ASSERT_GT(c.text.size(), ron::kDeferBytes);
        auto doc = ron::parse(c.text);
        ASSERT_TRUE(doc.ok()) << doc.error().message();
        // Asked before the walk, because the accessors used there are what reach the children.
        EXPECT_TRUE(ron::children_pending(doc->root));
        std::string walked;
        integers(doc->root, walked);
        EXPECT_EQ(walked, expected);
        // Written out and read back, the text holds the same content.
        auto again = ron::parse(ron::to_pretty(doc->root));
        ASSERT_TRUE(again.ok());
        EXPECT_TRUE(ron::same_content(doc->root, again->root));
    }
}

TEST(DeferredValues, ARonCopyWritesAndComparesAsItself) {
    const auto field = [](int i) { return "f" + n(i) + ": " + n(i); };
    const std::string text = numbered("Big(", field, 200, ")");
    ASSERT_GT(text.size(), ron::kDeferBytes);
    // The original read whole before it is copied, or only after.
    for (const bool read_first : {true, false}) {
        SCOPED_TRACE(read_first ? "read first" : "copied unread");
        auto doc = ron::parse(text);
        ASSERT_TRUE(doc.ok());
        // Writing the value out visits all of it; the text itself is not wanted here.
        if (read_first) (void)ron::to_pretty(doc->root);
        ron::Value copy = doc->root;
        // The new name must show in the copy's output and comparison while the original keeps its
        // own, whether or not the children were read before copying.
        copy.name = "Renamed";
        // Ten characters cover "Renamed(" and the CR LF that the writer puts after it.
        EXPECT_EQ(ron::to_pretty(copy).substr(0, 10), "Renamed(\r\n");
        EXPECT_FALSE(ron::same_content(copy, doc->root));
        EXPECT_EQ(ron::to_pretty(doc->root).substr(0, 6), "Big(\r\n");
        ASSERT_EQ(copy.fields().size(), 200u);
        // Different addresses show that the copy has its own list of fields and does not share the
        // original's.
        EXPECT_NE(&copy.fields(), &doc->root.fields());
        // With the name put back the two match again, so the name was the only difference.
        copy.name = "Big";
        EXPECT_TRUE(ron::same_content(copy, doc->root));
    }

    // The payload of a struct variant taken as a newtype is a renamed copy of it.
    const std::string variant = "#![enable(unwrap_variant_newtypes)] " + text;
    auto doc = ron::parse(variant);
    ASSERT_TRUE(doc.ok());
    const ron::Decoder d(doc->extensions);
    constexpr std::string_view kVariants[] = {"Big"};
    auto var = d.variant(doc->root, "E", kVariants);
    ASSERT_TRUE(var.ok());
    auto payload = d.newtype_payload(*var);
    ASSERT_TRUE(payload.ok());
    // The payload is written without the variant's name, so its text starts at the parenthesis.
    EXPECT_EQ(ron::to_pretty(*payload).substr(0, 3), "(\r\n");
    // The dropped name alone makes the content differ, and the next check shows that the document
    // still has it.
    EXPECT_FALSE(ron::same_content(*payload, doc->root));
    EXPECT_EQ(ron::to_pretty(doc->root).substr(0, 6), "Big(\r\n");
}

TEST(DeferredValues, AJsonCopyReadsAsItself) {
    // Entry 7 reads "k7": [7], so each member holds a container of its own and the checks can go
    // one level deeper.
    const auto member = [](int i) { return "\"k" + n(i) + "\": [" + n(i) + "]"; };
    const std::string text = numbered("{", member, 200, "}");
    const std::string other = "{\"k\": 1}";
    ASSERT_GT(text.size(), json::kDeferBytes);
    for (const bool read_first : {true, false}) {
        SCOPED_TRACE(read_first ? "read first" : "copied unread");
        auto doc = json::parse(text);
        ASSERT_TRUE(doc.ok());
        // Asking for the members is enough to have them read before the copy is made.
        if (read_first) (void)doc->members();
        json::Value copy = *doc;
        ASSERT_EQ(copy.members().size(), 200u);
        EXPECT_NE(&copy.members(), &doc->members());
        EXPECT_EQ(copy.members()[199].key, "k199");
        EXPECT_EQ(copy.members()[199].value.items()[0].text(), "199");
        // The copy has already given its 200 members, so the assignment must replace them with the
        // single new one and leave the original's untouched.
        copy = *json::parse(other);
        EXPECT_EQ(copy.members().size(), 1u);
        EXPECT_EQ(doc->members().size(), 200u);
        // Looking up by key and then reading the nested list shows that the original still works
        // after its copy was overwritten.
        EXPECT_EQ(doc->find("k7")->items()[0].text(), "7");
    }
}

}  // namespace
