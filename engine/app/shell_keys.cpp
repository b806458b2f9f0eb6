/*
 * Translates an SDL key code in three stages: named keys first, then number-pad digits, then
 * printable ASCII, with Other for the rest. Only the two character stages write the caller's
 * string, and the result points into it, so it must outlive the result and not be reused while
 * that is still read.
 */
#include "engine/app/shell_keys.hpp"

#include <SDL.h>

#include <optional>

namespace engine_app::shell {

namespace {

/// The digit a number-pad key shows, for the ten digit keys.
std::optional<char32_t> keypad_digit(SDL_Keycode sym) {
    // Listed one by one because SDL places the pad's 0 after its 9, so subtracting the code of 0
    // would give wrong digits.
    switch (sym) {
        case SDLK_KP_0:
            return U'0';
        case SDLK_KP_1:
            return U'1';
        case SDLK_KP_2:
            return U'2';
        case SDLK_KP_3:
            return U'3';
        case SDLK_KP_4:
            return U'4';
        case SDLK_KP_5:
            return U'5';
        case SDLK_KP_6:
            return U'6';
        case SDLK_KP_7:
            return U'7';
        case SDLK_KP_8:
            return U'8';
        case SDLK_KP_9:
            return U'9';
        default:
            return std::nullopt;
    }
}

}  // namespace

LogicalKey logical_key(std::int32_t keycode, std::u32string& text) {
    const SDL_Keycode sym = keycode;
    switch (sym) {
        case SDLK_ESCAPE:
            return {NamedKey::Escape, {}};
        case SDLK_SPACE:
            return {NamedKey::Space, {}};
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return {NamedKey::Enter, {}};
        case SDLK_LEFT:
            return {NamedKey::Left, {}};
        case SDLK_RIGHT:
            return {NamedKey::Right, {}};
        case SDLK_UP:
            return {NamedKey::Up, {}};
        case SDLK_DOWN:
            return {NamedKey::Down, {}};
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return {NamedKey::Control, {}};
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return {NamedKey::Shift, {}};
        case SDLK_BACKSPACE:
            return {NamedKey::Backspace, {}};
        case SDLK_DELETE:
            return {NamedKey::Delete, {}};
        case SDLK_HOME:
            return {NamedKey::Home, {}};
        case SDLK_END:
            return {NamedKey::End, {}};
        case SDLK_F11:
            return {NamedKey::F11, {}};
        default:
            break;
    }
    // Pad codes lie far above ASCII, so without this stage they would end as Other.
    if (auto digit = keypad_digit(sym)) {
        text.assign(1, *digit);
        return {NamedKey::Character, text};
    }
    // SDL codes of printable keys equal their unshifted character, so 0x61 becomes "a". Space and
    // Delete, at the two bounds, have already returned above.
    if (sym > 0x20 && sym < 0x7f) {
        text.assign(1, static_cast<char32_t>(sym));
        return {NamedKey::Character, text};
    }
    return {NamedKey::Other, {}};
}

}  // namespace engine_app::shell
