/*
 * Reads prefabs and entity scenes from RON text and compares the results, or the refusals, with
 * fixed values. Small texts come first and settle which spellings are accepted and how a refusal
 * is worded, down to its hint. The last test builds long texts of the same shapes and also
 * measures the heap peak of reading them. The tests share nothing but the two hint strings, so
 * they can run in any order.
 */
#include "engine/scene/prefab.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/tests/heap_peak.hpp"

namespace {

using engine_core::ErrorCode;
using engine_core::Result;
using engine_scene::prefab::EntityScene;
using engine_scene::prefab::Prefab;
using engine_scene::prefab::PrefabComponent;

// Compared as a whole with the hint of a refusal, so a change to the reader's wording has to be
// made here too.
const std::string kPrefabHint =
    "a prefab is (name: \"..\", components: [(name: \"..\", value: \"..\")])";
const std::string kSceneHint = "an entity scene is (entities: [<prefab>, <prefab>, ..])";

TEST(PrefabFiles, ReadsPrefabs) {
    // Both spellings below must read as this one value.
    const Prefab expected{"soldier",
                          {{"sim.position", "(x: 1.5, y: 2.0)"}, {"sim.health", "Health(hp: 10)"}}};
    const std::string plain =
        "(name: \"soldier\", components: [(name: \"sim.position\", value: \"(x: 1.5, y: 2.0)\"), "
        "(name: \"sim.health\", value: \"Health(hp: 10)\")])";
    EXPECT_EQ(*Prefab::from_ron_str(plain), expected);
    // The same prefab in a looser spelling: a leading comment, struct names, fields in another
    // order and trailing commas. The extra fields `comment` and `notes` are skipped whatever the
    // type of their values.
    const std::string named =
        "// a soldier\nPrefab(components: [PrefabComponent(value: \"(x: 1.5, y: 2.0)\", name: "
        "\"sim.position\"), (name: \"sim.health\", value: \"Health(hp: 10)\",),], name: "
        "\"soldier\", "
        "comment: 42, notes: [1, (a: 2)])\n";
    EXPECT_EQ(*Prefab::from_ron_str(named), expected);
    // An empty component list is accepted; leaving the field out is not, as the refusals below
    // show.
    EXPECT_EQ(*Prefab::from_ron_str("(name: \"e\", components: [])"), (Prefab{"e", {}}));
    // A value with quotes inside is an escaped RON string.
    EXPECT_EQ(
        Prefab::from_ron_str("(name: \"t\", components: [(name: \"n\", value: \"\\\"q\\\"\")])")
            ->components[0]
            .value,
        "\"q\"");
}

TEST(PrefabFiles, Refusals) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case prefab_cases[] = {
        {"no components", "(name: \"e\")"},
        {"repeated field", "(name: \"e\", name: \"f\", components: [])"},
        {"bare value", "(name: \"e\", components: [(name: \"n\", value: 5)])"},
        {"components not a list", "(name: \"e\", components: (name: \"n\", value: \"1\"))"},
        {"second value", "(name: \"e\", components: []) (name: \"f\", components: [])"},
        {"wrong struct name", "Prefabb(name: \"e\", components: [])"},
        {"empty text", ""},
    };
    // The ASSERT leaves the test at the first text that is wrongly accepted, before its error is
    // read.
    for (const auto& c : prefab_cases) {
        auto r = Prefab::from_ron_str(c.text);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().code(), ErrorCode::InvalidArgument) << c.what;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the message differs by case.
        EXPECT_EQ(r.error().message().rfind("a prefab template is not valid RON: ", 0), 0u)
            << c.what;
        EXPECT_EQ(r.error().hint(), std::optional<std::string>(kPrefabHint)) << c.what;
        // The reader is given text alone, so the error names no file or line. The position stands
        // inside the message instead.
        EXPECT_FALSE(r.error().file().has_value()) << c.what;
        EXPECT_FALSE(r.error().line().has_value()) << c.what;
    }
    // The text is 11 characters long, and 1:11 is its closing parenthesis, where the struct ends
    // without `components`.
    auto missing = Prefab::from_ron_str("(name: \"e\")");
    EXPECT_EQ(
        missing.error().message(),
        "a prefab template is not valid RON: 1:11: Unexpected missing field named `components` in "
        "`Prefab`");

    // Text after a complete value is refused for scenes as well, with the scene's own prefix and
    // hint.
    auto second = EntityScene::from_ron_str("(entities: []) (entities: [])");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message().rfind("an entity scene is not valid RON: ", 0), 0u);
    EXPECT_EQ(second.error().hint(), std::optional<std::string>(kSceneHint));
}

TEST(PrefabFiles, ReadsEntityScenes) {
    const auto scene = *EntityScene::from_ron_str(
        "EntityScene(entities: [(name: \"a\", components: []), Prefab(name: \"b\", components: "
        "[(name: \"sim.held\", value: \"()\")])])");
    EXPECT_EQ(scene, (EntityScene{{Prefab{"a", {}}, Prefab{"b", {{"sim.held", "()"}}}}}));
    EXPECT_TRUE(EntityScene::from_ron_str("(entities: [])")->entities.empty());
    // One faulty prefab refuses the whole scene.
    EXPECT_FALSE(EntityScene::from_ron_str("(entities: [(name: \"a\")])").ok());
}

// Long prefabs and entity scenes: read or refused as small ones of the same shape,
// within 8 x size + 16 MiB.
TEST(PrefabFiles, LongTextsStayWithinTheirBound) {
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    // Short entries, in a text of 1 MiB: a value tree built whole breaks the bound there.
    const std::string component = "(name:\"\",value:\"\"),";
    const std::string prefab = "(name:\"\",components:[]),";
    const std::size_t size = 2 * engine_test::kHostileSize;
    // How many times `unit` stands in `text`.
    const auto count = [](const std::string& text, const std::string& unit) {
        std::size_t n = 0;
        for (auto at = text.find(unit); at != std::string::npos; at = text.find(unit, at + 1)) ++n;
        return n;
    };
    struct Case {
        std::string text;
        bool scene;           // an entity scene, else a prefab
        std::string entry;    // what a component of the prefab, or a prefab of the scene, reads
        std::string message;  // the end of the refusal, or empty when read
    };
    // The first text repeats an unknown field and holds no component, so its expected count is 0.
    // The last two add one bad entry to a long run of good ones.
    const Case cases[] = {
        {engine_test::hostile_text("(name: \"e\", ", "skipped: 0, ", "", "components: [])"), false,
         component, ""},
        {engine_test::hostile_text("(name: \"e\", components: [", component, "", "])", size), false,
         component, ""},
        {engine_test::hostile_text("(entities: [", prefab, "", "])", size), true, prefab, ""},
        {engine_test::hostile_text("(name: \"e\", components: [", component,
                                   "(name: \"n\", value: 5)", "])", size),
         false, component, ": Expected string"},
        {engine_test::hostile_text("(entities: [", prefab, "(name: \"e\")", "])", size), true,
         prefab, ": Unexpected missing field named `components` in `Prefab`"},
    };
    for (const Case& c : cases) {
        engine_test::HeapPeak peak;
        {
            // The number of entries read, or the refusal.
            Result<std::size_t> read = [&]() -> Result<std::size_t> {
                if (c.scene) {
                    // A refusal returns from the enclosing function, which must therefore yield a
                    // Result; the test body cannot, hence the lambda. Only the count leaves it.
                    ENGINE_TRY_ASSIGN(EntityScene scene, EntityScene::from_ron_str(c.text));
                    return scene.entities.size();
                }
                ENGINE_TRY_ASSIGN(Prefab p, Prefab::from_ron_str(c.text));
                // The repeated unit has an empty name and an empty value, which equals a default
                // component.
                for (const PrefabComponent& pc : p.components) EXPECT_EQ(pc, PrefabComponent{});
                return p.components.size();
            }();
            if (c.message.empty()) {
                ASSERT_TRUE(read.ok()) << read.error();
                EXPECT_EQ(*read, count(c.text, c.entry));
            } else {
                ASSERT_FALSE(read.ok()) << c.message;
                // Only the end is compared, because the position in front of it depends on the
                // length of the text.
                EXPECT_TRUE(read.error().message().ends_with(c.message)) << read.error();
            }
        }
        // The label is cut to 40 characters so that a failure does not print the whole text.
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(c.text.size())) << c.text.substr(0, 40);
    }
}

}  // namespace
