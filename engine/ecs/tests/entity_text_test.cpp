/*
 * Checks the two text forms in which an entity id can be written, JSON and RON. Each helper parses
 * the text and hands the parsed tree to the matching id reader, so a syntax error and a refused
 * shape both arrive as a failed Result. Tables of texts then list what is accepted, always as 4:2,
 * and what is refused. A separate test limits the memory spent on refusing an oversized array.
 */
#include "engine/ecs/entity_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/ron_read.hpp"
#include "engine/core/tests/heap_peak.hpp"

using engine_ecs::entity::EntityId;
using engine_ecs::entity::read_entity_id_json;
using engine_ecs::entity::read_entity_id_ron;
using testing::HasSubstr;
namespace json = engine_core::json;
namespace ron = engine_core::ron;

namespace {
// ENGINE_TRY_ASSIGN returns the parse error at once, so the reader only sees a complete value. The
// id is returned by value and does not depend on the local tree.
engine_core::Result<EntityId> from_json(std::string_view text) {
    ENGINE_TRY_ASSIGN(json::Value v, json::parse(text));
    return read_entity_id_json(v);
}
engine_core::Result<EntityId> from_ron(std::string_view text) {
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    return read_entity_id_ron(ron::Decoder(doc.extensions), doc.root);
}
}  // namespace

TEST(EntityIdText, JsonForms) {
    struct Case {
        const char* text;
        const char* refusal;  // substring of the message; nullptr: reads as 4:2
    };
    // Objects may list their keys in either order and carry unknown ones, while arrays go by
    // position, index first. With both fields absent, index is the one reported. 4294967296 is one
    // more than a u32 can hold.
    for (const Case& c : std::vector<Case>{
             {R"({"generation":2,"index":4,"note":1})", nullptr},
             {"[4,2]", nullptr},
             {R"({"index":4})", "missing field `generation`"},
             {R"({})", "missing field `index`"},
             {R"({"index":4,"index":5,"generation":0})", "duplicate field `index`"},
             {R"({"index":4294967296,"generation":0})", "expected u32"},
             {R"({"index":-1,"generation":0})", "expected u32"},
             {"[4]", "invalid length 1, expected struct EntityId with 2 elements"},
             {"[4,2,1]", "invalid length 3, expected 2 elements in sequence"},
             {"4", "expected struct EntityId"},
         }) {
        auto id = from_json(c.text);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(id.ok()) << c.text << ": " << id.error().message();
            EXPECT_EQ(*id, (EntityId{4, 2}));
        } else {
            ASSERT_FALSE(id.ok()) << c.text;
            EXPECT_THAT(id.error().message(), HasSubstr(c.refusal)) << c.text;
        }
    }
}

// An id written as an array of a million elements is refused by its count, without
// a value built for each element.
TEST(EntityIdText, ALongArrayIsRefusedWithinTheReadingBound) {
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    const std::string text = engine_test::hostile_text("[", "0,", "0", "]", 1u << 20);
    auto value = json::parse(text);
    ASSERT_TRUE(value.ok());
    // Created after the parse, so the large tree already exists and the bound concerns the reading
    // of the id.
    engine_test::HeapPeak peak;
    auto id = read_entity_id_json(*value);
    ASSERT_FALSE(id.ok());
    EXPECT_THAT(id.error().message(), HasSubstr("expected 2 elements in sequence"));
    EXPECT_LE(peak.bytes(), engine_test::reading_bound(text.size()));
}

TEST(EntityIdText, RonForms) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The struct name may be left out, but a name that is given must be EntityId. Unknown fields
    // are skipped, even when they hold a list; missing and repeated ones are refused.
    for (const Case& c : std::vector<Case>{{"EntityId(index: 4, generation: 2)", true},
                                           {"(generation: 2, index: 4, extra: [1])", true},
                                           {"(index: 4)", false},
                                           {"(index: 4, index: 4, generation: 2)", false},
                                           {"Entity(index: 4, generation: 2)", false},
                                           {"4", false}}) {
        auto id = from_ron(c.text);
        EXPECT_EQ(id.ok(), c.ok) << c.text;
        // EXPECT_EQ above does not stop the test, so id.ok() is tested again before the value is
        // read.
        if (c.ok && id.ok()) {
            EXPECT_EQ(*id, (EntityId{4, 2}));
        }
    }
}
