#pragma once
// Folding window input into the live input state: the logical keys, text,
// pointer, wheel and touch of the window library, described here without it.

#include <cstdint>
#include <string_view>

#include "engine/input/live.hpp"

namespace engine_app::shell {

/// The keys the shell tells apart; character keys are `Character` with their text.
enum class NamedKey : std::uint8_t {
    Escape, Space, Enter, Left, Right, Up, Down, Control, Shift,
    Backspace, Delete, Home, End, F11, Character, Other,
};

/// A key as the keyboard layout names it.
struct LogicalKey {
    NamedKey named = NamedKey::Other;
    /// For `Character`: the text the key stands for.
    std::u32string_view text;
};

/// Folds one key event: the key value, then on a press its edit or its text.
/// Returns true for a press of F11, which folds nothing.
bool fold_key(engine_input::live::InputState& input, bool pressed, LogicalKey key, std::u32string_view produced);

/// One `Text` per character; with `skip_controls` control characters are left out.
void fold_text(engine_input::live::InputState& input, std::u32string_view text, bool skip_controls);

/// A window coordinate truncated toward zero and saturated (NaN gives 0).
std::int32_t window_coordinate(double value);

/// Wheel steps of a delta in lines or in pixels (40 pixels a step), truncated.
std::int32_t wheel_steps_from_lines(double lines);
std::int32_t wheel_steps_from_pixels(double pixels);

/// True for code points below U+0020 and U+007F to U+009F.
bool is_control(char32_t c);

}  // namespace engine_app::shell
