/*
 * Checks the text form of an action map in both directions. The writing test compares the
 * pretty-printed text byte for byte and then reads it back into an equal map, while the other two
 * go through the read helper alone, one with loosely written input that must be accepted and one
 * with a table of input that must be refused. Refusals are compared by the start of their
 * description, because callers see that wording.
 */
#include "engine/input/binding_text.hpp"

#include <gtest/gtest.h>

#include "engine/core/ron_read.hpp"
#include "engine/core/ron_write.hpp"

namespace {

using namespace engine_input;
namespace ron = engine_core::ron;

// Joins the two reading steps, parsing to a document and decoding its root, so that a failure in
// either comes back through the same Result. The decoder is given the extensions found in the
// document before it sees the root.
engine_core::Result<actionmap::ActionMap> read(std::string_view text) {
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    ron::Decoder d(doc.extensions);
    return binding_text::from_ron(d, doc.root);
}

TEST(BindingText, WritesTheSectionForm) {
    actionmap::ActionMap map;
    map.bind("menü", actionmap::RawInput::of_key(live::Key(live::KeyKind::Escape)));
    map.bind("links", actionmap::RawInput::of_gamepad_axis(live::GamepadAxis::LeftX, actionmap::AxisDirection::Negative));
    map.bind("drei", actionmap::RawInput::of_key(live::Key::make_digit(3)));
    // A backslash and quotes exercise escaping in both places it occurs, the character literal of
    // the key and the action string.
    map.bind("back\\slash \"q\"", actionmap::RawInput::of_key(live::Key::make_letter(U'\\')));
    map.bind("süd", actionmap::RawInput::of_gamepad_button(live::GamepadButton::South));
    std::string text = ron::to_pretty(binding_text::to_ron(map));
    // Entries come out in input order, so "links", bound second, is last because gamepad axes sort
    // after keys and gamepad buttons. Lines inside the value end in CRLF, while the final newline
    // is a bare LF.
    const char* expected =
        "ActionMap(\r\n    bindings: [\r\n"
        "        Binding(\r\n            input: Key(Escape),\r\n            action: \"menü\",\r\n        ),\r\n"
        "        Binding(\r\n            input: Key(Digit(3)),\r\n            action: \"drei\",\r\n        ),\r\n"
        "        Binding(\r\n            input: Key(Letter('\\\\')),\r\n            action: \"back\\\\slash \\\"q\\\"\",\r\n        ),\r\n"
        "        Binding(\r\n            input: GamepadButton(South),\r\n            action: \"süd\",\r\n        ),\r\n"
        "        Binding(\r\n            input: GamepadAxis(\r\n                axis: LeftX,\r\n"
        "                direction: Negative,\r\n            ),\r\n            action: \"links\",\r\n        ),\r\n"
        "    ],\r\n)\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(read(text).value(), map);
    EXPECT_EQ(ron::to_pretty(binding_text::to_ron(actionmap::ActionMap{})), "ActionMap(\r\n    bindings: [],\r\n)\n");
}

TEST(BindingText, ReadsLeniently) {
    // Struct names may be left out, the unknown field `note` is skipped, fields may come in either
    // order, and raw strings and trailing commas are accepted.
    auto map = read("(bindings: [(action: \"a\", note: \"x\", input: Key(Letter('B'))), "
                    "Binding(input: GamepadAxis(direction: Positive, axis: RightY), action: r\"raw\",),"
                    "(input: Key(Digit(12)), action: \"d\")])");
    ASSERT_TRUE(map.ok()) << map.error();
    ASSERT_EQ(map->bindings.size(), 3u);
    // The entries keep the order of the text: Digit(12) stays third although digits sort before
    // letters.
    EXPECT_EQ(map->bindings[0].input, actionmap::RawInput::of_key(live::Key::make_letter(U'B')));
    EXPECT_EQ(map->bindings[1].action, "raw");
    EXPECT_EQ(map->bindings[2].input.key, live::Key::make_digit(12));
}

TEST(BindingText, RefusalsBeginAsTheFileReaderSaysThem) {
    struct Case {
        const char* text;
        const char* begins;
    };
    const Case cases[] = {
        {"()", "Unexpected missing field named `bindings`"},
        {"ActionMap()", "Unexpected missing field named `bindings`"},
        {"(bindings: [(input: Key(Up))])", "Unexpected missing field named `action`"},
        {"(bindings: [(input: GamepadAxis(axis: LeftX), action: \"a\")])", "Unexpected missing field named `direction`"},
        {"(bindings: [], bindings: [])", "Unexpected duplicate field named `bindings`"},
        {"(bindings: [(input: Key(Tab), action: \"a\")])", "Unexpected variant named `Tab`"},
        {"(bindings: [(input: MouseButton(Back), action: \"a\")])", "Unexpected variant named `Back`"},
        {"(bindings: [(input: Key(Digit(300)), action: \"a\")])", ""},
        {"(bindings: [5])", "Expected opening `(` for struct `Binding`"},
        {"(bindings: 5)", "Expected opening `[`"},
        {"Other(bindings: [])", ""},
    };
    for (const Case& c : cases) {
        auto map = read(c.text);
        ASSERT_FALSE(map.ok()) << c.text;
        std::string description = ron::description_of(map.error());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. An empty prefix matches any description, which leaves those rows checking only
        // that the text is refused.
        EXPECT_EQ(description.rfind(c.begins, 0), 0u) << c.text << " -> " << description;
    }
}

}  // namespace
