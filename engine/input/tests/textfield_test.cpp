/*
 * Runs a text field through sequences of typed characters and edit commands and compares its text
 * and cursor afterwards. Most cases sit in one table that starts from a given text and cursor
 * position and expects no return value; submitting and the unfocused state have tests of their
 * own. The cursor is counted in characters throughout, which the cases with multi-byte characters
 * make visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/textfield.hpp"

namespace {

using engine_input::live::InputEvent;
using engine_input::live::Key;
using engine_input::live::KeyKind;
using engine_input::live::TextEdit;
using engine_input::textfield::TextField;
namespace ev = engine_input::live::event;

InputEvent ch(char32_t c) { return ev::Text{c}; }
InputEvent ed(TextEdit e) { return ev::Edit{e}; }

// The cursor is a character index into the text, so "\xc3\xa4z" with cursor 1 would stand before
// the z.
TextField focused(std::string text = "", std::size_t cursor = 0) { return TextField{std::move(text), cursor, true}; }

TEST(TextField, EditingTable) {
    struct Case {
        const char* name;
        TextField start;
        std::vector<InputEvent> events;
        std::string text;
        std::size_t cursor;
    };
    // In the first row, a and b put the cursor at 2, the left step moves it to 1, and x goes in
    // there, giving "axb" and cursor 2. The split literal before "b" is needed because b is a hex
    // digit and would otherwise join the \x80 escape.
    const std::vector<Case> cases = {
        {"insert before cursor", focused(), {ch('a'), ch('b'), ed(TextEdit::CursorLeft), ch('x')}, "axb", 2},
        {"backspace at start", focused("ab", 0), {ed(TextEdit::Backspace)}, "ab", 0},
        {"delete at end", focused("ab", 2), {ed(TextEdit::Delete)}, "ab", 2},
        {"delete in middle", focused("abc", 1), {ed(TextEdit::Delete)}, "ac", 1},
        {"two-byte char", focused(), {ch(U'ä')}, "\xc3\xa4", 1},
        {"backspace removes whole char", focused(), {ch('a'), ch(U'ä'), ed(TextEdit::Backspace)}, "a", 1},
        {"delete removes whole char", focused("\xc3\xa4z", 0), {ed(TextEdit::Delete)}, "z", 0},
        {"four-byte char in middle", focused("ab", 1), {ch(U'\U0001F600')}, "a\xf0\x9f\x98\x80" "b", 2},
        {"right at end stays", focused("ab", 2), {ed(TextEdit::CursorRight)}, "ab", 2},
        {"left at start stays", focused("ab", 0), {ed(TextEdit::CursorLeft)}, "ab", 0},
        {"home and end", focused("\xc3\xa4\xc3\xb6", 1), {ed(TextEdit::End)}, "\xc3\xa4\xc3\xb6", 2},
        {"home", focused("abc", 2), {ed(TextEdit::Home), ch('z')}, "zabc", 1},
        {"other events ignored", focused("a", 1), {ev::KeyPressed{Key(KeyKind::Left)}, ev::Wheel{1}}, "a", 1},
        {"surrogate is not a character", focused("a", 1), {ch(char32_t{0xD800}), ch(char32_t{0x110000})}, "a", 1},
    };
    for (const Case& c : cases) {
        TextField field = c.start;
        // Only Submit returns a value, so each event in the table must give none.
        for (const InputEvent& e : c.events) EXPECT_FALSE(field.apply(e).has_value()) << c.name;
        EXPECT_EQ(field.text, c.text) << c.name;
        EXPECT_EQ(field.cursor, c.cursor) << c.name;
    }
}

TEST(TextField, SubmitHandsOutAndEmpties) {
    TextField field = focused("hallo", 3);
    // The whole text is handed out, not just the part before the cursor at 3.
    EXPECT_EQ(field.apply(ed(TextEdit::Submit)), std::optional<std::string>("hallo"));
    // The field keeps its focus after submitting, ready for the next line.
    EXPECT_EQ(field, focused());

    TextField empty = focused();
    // Submitting an empty field returns an empty string, which a caller can tell apart from no
    // submission.
    EXPECT_EQ(empty.apply(ed(TextEdit::Submit)), std::optional<std::string>(""));
    EXPECT_EQ(empty, focused());
}

TEST(TextField, UnfocusedIgnoresEverything) {
    TextField field{"abc", 1, false};
    EXPECT_FALSE(field.apply(ed(TextEdit::Submit)).has_value());
    EXPECT_FALSE(field.apply(ch('x')).has_value());
    EXPECT_EQ(field, (TextField{"abc", 1, false}));
}

}  // namespace
