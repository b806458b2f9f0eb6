#pragma once
// The input of the running frame: held keys and mouse buttons, the events since
// the owner last emptied the list, and the last pointer position. Also the input
// vocabulary shared by key bindings and the text field.

#include <compare>
#include <cstdint>
#include <variant>
#include <vector>

#include "engine/core/checksum.hpp"

namespace engine_input::live {

enum class KeyKind : std::uint8_t {
    Escape, Space, Enter, Left, Right, Up, Down, Control, Shift, Digit, Letter,
};

/// A keyboard key. Only `Digit` and `Letter` carry a payload; the payload of every
/// other kind is kept zero so that the member-wise comparison is the key order.
struct Key {
    KeyKind kind = KeyKind::Escape;
    std::uint8_t digit = 0;
    char32_t letter = 0;

    constexpr Key() = default;
    constexpr Key(KeyKind k) : kind(k) {}  // NOLINT: a bare kind reads as that key
    static constexpr Key make_digit(std::uint8_t d) {
        Key key(KeyKind::Digit);
        key.digit = d;
        return key;
    }
    static constexpr Key make_letter(char32_t c) {
        Key key(KeyKind::Letter);
        key.letter = c;
        return key;
    }

    bool operator==(const Key&) const = default;
    auto operator<=>(const Key&) const = default;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle };
enum class TextEdit : std::uint8_t { Backspace, Delete, CursorLeft, CursorRight, Home, End, Submit };
enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };
enum class GamepadButton : std::uint8_t {
    South, East, North, West, LeftShoulder, RightShoulder, Select, Start,
    DPadUp, DPadDown, DPadLeft, DPadRight,
};
enum class GamepadAxis : std::uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

/// The payloads of the twelve input events, in tag order.
namespace event {
struct KeyPressed { Key key; bool operator==(const KeyPressed&) const = default; };
struct KeyReleased { Key key; bool operator==(const KeyReleased&) const = default; };
struct PointerMoved { std::int32_t x = 0; std::int32_t y = 0; bool operator==(const PointerMoved&) const = default; };
struct ButtonPressed { MouseButton button; bool operator==(const ButtonPressed&) const = default; };
struct ButtonReleased { MouseButton button; bool operator==(const ButtonReleased&) const = default; };
struct Wheel { std::int32_t steps = 0; bool operator==(const Wheel&) const = default; };
struct Resized { std::uint32_t width = 0; std::uint32_t height = 0; bool operator==(const Resized&) const = default; };
struct Text { char32_t character = 0; bool operator==(const Text&) const = default; };
struct Edit { TextEdit edit; bool operator==(const Edit&) const = default; };
struct Touch {
    std::uint64_t id = 0;
    TouchPhase phase = TouchPhase::Started;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Touch&) const = default;
};
struct GamepadButton { live::GamepadButton button; bool pressed = false; bool operator==(const GamepadButton&) const = default; };
struct GamepadAxis { live::GamepadAxis axis; float value = 0.0f; bool operator==(const GamepadAxis&) const = default; };
}  // namespace event

/// The tag of an event is its index in this variant.
using InputEvent = std::variant<event::KeyPressed, event::KeyReleased, event::PointerMoved,
                                event::ButtonPressed, event::ButtonReleased, event::Wheel,
                                event::Resized, event::Text, event::Edit, event::Touch,
                                event::GamepadButton, event::GamepadAxis>;

struct Pointer {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Pointer&) const = default;
};

struct InputState {
    std::vector<Key> keys_down;
    std::vector<MouseButton> buttons_down;
    std::vector<InputEvent> events;
    Pointer pointer;

    InputState() = default;

    /// Folds one event into the held state and appends it to `events`.
    void apply(InputEvent event);
    bool is_down(Key key) const;
    bool is_button_down(MouseButton button) const;
    /// Held keys, held buttons and the pointer; the event list is not hashed.
    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const;
};

/// The signed step of an axis reading: 0 inside the dead zone, else -8 to 8.
std::int8_t quantize_axis(float value);

}  // namespace engine_input::live
