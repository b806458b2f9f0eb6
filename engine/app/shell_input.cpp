/*
 * Turns the window's key, text, pointer and wheel values into what the live input state
 * understands. A key press can apply two kinds of event: first the key itself, then either an edit
 * or the text it produced. A release applies the key alone. The number helpers truncate and
 * saturate, so extreme values cannot overflow.
 */
#include "engine/app/shell_input.hpp"

#include <optional>

#include "engine/core/float_cast.hpp"

namespace engine_app::shell {

namespace live = engine_input::live;
namespace ev = engine_input::live::event;
using live::Key;
using live::KeyKind;
using live::TextEdit;

namespace {

// Gives nothing for keys without a live counterpart; Backspace, for one, acts only through
// edit_of. Letters become lower case, so a key pressed with Shift and released without it is still
// the same key.
std::optional<Key> key_of(LogicalKey key) {
    switch (key.named) {
        case NamedKey::Escape: return Key(KeyKind::Escape);
        case NamedKey::Space: return Key(KeyKind::Space);
        case NamedKey::Enter: return Key(KeyKind::Enter);
        case NamedKey::Left: return Key(KeyKind::Left);
        case NamedKey::Right: return Key(KeyKind::Right);
        case NamedKey::Up: return Key(KeyKind::Up);
        case NamedKey::Down: return Key(KeyKind::Down);
        case NamedKey::Control: return Key(KeyKind::Control);
        case NamedKey::Shift: return Key(KeyKind::Shift);
        case NamedKey::Character: {
            // Also guards the index below against empty text.
            if (key.text.size() != 1) return std::nullopt;
            const char32_t c = key.text[0];
            if (c >= U'0' && c <= U'9') return Key::make_digit(static_cast<std::uint8_t>(c - U'0'));
            if (c >= U'a' && c <= U'z') return Key::make_letter(c);
            if (c >= U'A' && c <= U'Z') return Key::make_letter(c - U'A' + U'a');
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

// Left, Right and Enter appear here as well as in key_of, so one press of them both steers the
// game and edits a text field.
std::optional<TextEdit> edit_of(NamedKey key) {
    switch (key) {
        case NamedKey::Backspace: return TextEdit::Backspace;
        case NamedKey::Delete: return TextEdit::Delete;
        case NamedKey::Left: return TextEdit::CursorLeft;
        case NamedKey::Right: return TextEdit::CursorRight;
        case NamedKey::Home: return TextEdit::Home;
        case NamedKey::End: return TextEdit::End;
        case NamedKey::Enter: return TextEdit::Submit;
        default: return std::nullopt;
    }
}

}  // namespace

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool fold_key(live::InputState& input, bool pressed, LogicalKey key, std::u32string_view produced) {
    if (pressed && key.named == NamedKey::F11) return true;
    if (auto k = key_of(key)) {
        if (pressed) {
            input.apply(ev::KeyPressed{*k});
        } else {
            input.apply(ev::KeyReleased{*k});
        }
    }
    if (!pressed) return false;
    // An edit takes the place of the text: Enter applies Submit and not the line break it may also
    // produce.
    if (auto e = edit_of(key.named)) {
        input.apply(ev::Edit{*e});
        return false;
    }
    fold_text(input, produced, true);
    return false;
}

void fold_text(live::InputState& input, std::u32string_view text, bool skip_controls) {
    for (char32_t c : text) {
        if (skip_controls && is_control(c)) continue;
        input.apply(ev::Text{c});
    }
}

std::int32_t window_coordinate(double value) { return engine_core::saturating_cast<std::int32_t>(value); }

std::int32_t wheel_steps_from_lines(double lines) { return engine_core::saturating_cast<std::int32_t>(lines); }

std::int32_t wheel_steps_from_pixels(double pixels) {
    // A delta of 100 pixels gives 2 steps and one of 39 gives none; the remainder is not carried
    // over to the next call.
    return engine_core::saturating_cast<std::int32_t>(pixels / 40.0);
}

}  // namespace engine_app::shell
