/*
 * Applies a single input event to the field's text and cursor. The cursor counts characters while
 * the string is indexed in bytes, so each insertion or deletion first converts the position by
 * walking the text from its start. Invalid bytes count as one character each in that walk, which
 * keeps positions consistent with the character count used for the limits.
 */
#include "engine/input/textfield.hpp"

#include <utility>

#include "engine/core/text.hpp"

namespace engine_input::textfield {
namespace {

using engine_core::text::decode_utf8;

// Byte offset of character `index`, walking from the start. A byte that is not
// valid UTF-8 counts as one character, as in the character count.
std::size_t byte_offset(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < text.size(); ++i) {
        // A successful decode moves pos past the character; otherwise one byte is stepped over, so
        // the walk always advances. In "äz", index 1 gives offset 2, and an index past the end
        // gives the text size.
        if (!decode_utf8(text, pos)) ++pos;
    }
    return pos;
}

// Applies the same rule to one character: 2 for "ä", 1 for an invalid byte.
std::size_t char_length_at(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    if (!decode_utf8(text, end)) end = pos + 1;
    return end - pos;
}

bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

std::optional<std::string> TextField::apply(const live::InputEvent& event) {
    if (!focused) return std::nullopt;
    const std::size_t count = engine_core::text::utf8_length(text);
    // Text and cursor are public, so the text may have become shorter since the last event.
    // Clamping first lets the cases below rely on the cursor being at most count.
    if (cursor > count) cursor = count;

    if (const auto* typed = std::get_if<live::event::Text>(&event)) {
        // Only scalar values can be written as UTF-8; anything else is not a character.
        if (!is_scalar(typed->character)) return std::nullopt;
        std::string encoded;
        engine_core::text::append_utf8(encoded, typed->character);
        text.insert(byte_offset(text, cursor), encoded);
        ++cursor;
        return std::nullopt;
    }
    const auto* edit = std::get_if<live::event::Edit>(&event);
    if (edit == nullptr) return std::nullopt;

    switch (edit->edit) {
        case live::TextEdit::Backspace:
            if (cursor > 0) {
                // With "aä" and cursor 2, the offset of character 1 is 1 and its length is 2, so
                // both bytes go and "a" remains with cursor 1.
                const std::size_t at = byte_offset(text, cursor - 1);
                text.erase(at, char_length_at(text, at));
                --cursor;
            }
            break;
        case live::TextEdit::Delete:
            if (cursor < count) {
                const std::size_t at = byte_offset(text, cursor);
                text.erase(at, char_length_at(text, at));
            }
            break;
        case live::TextEdit::CursorLeft:
            if (cursor > 0) --cursor;
            break;
        case live::TextEdit::CursorRight:
            if (cursor < count) ++cursor;
            break;
        case live::TextEdit::Home:
            cursor = 0;
            break;
        case live::TextEdit::End:
            cursor = count;
            break;
        case live::TextEdit::Submit: {
            // A moved-from string has unspecified contents, so it is cleared explicitly before the
            // field is used again.
            std::string submitted = std::move(text);
            text.clear();
            cursor = 0;
            return submitted;
        }
    }
    return std::nullopt;
}

}  // namespace engine_input::textfield
