#pragma once
// Raw inputs mapped to named actions. The list stays sorted by input and holds
// each input at most once, so lookups, the options screen and the settings file
// all see the bindings in one fixed order.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/live.hpp"

namespace engine_input::actionmap {

enum class AxisDirection : std::uint8_t { Negative, Positive };

enum class RawInputKind : std::uint8_t { Key, MouseButton, GamepadButton, GamepadAxis };

/// One raw input. Payload fields that do not belong to `kind` stay at their zero
/// value, so the member-wise order is: variant first, then its payload.
struct RawInput {
    RawInputKind kind = RawInputKind::Key;
    live::Key key{};
    live::MouseButton mouse_button = live::MouseButton::Left;
    live::GamepadButton gamepad_button = live::GamepadButton::South;
    live::GamepadAxis axis = live::GamepadAxis::LeftX;
    AxisDirection direction = AxisDirection::Negative;

    static RawInput of_key(live::Key key);
    static RawInput of_mouse(live::MouseButton button);
    static RawInput of_gamepad_button(live::GamepadButton button);
    static RawInput of_gamepad_axis(live::GamepadAxis axis, AxisDirection direction);

    bool operator==(const RawInput&) const = default;
    auto operator<=>(const RawInput&) const = default;
};

struct Binding {
    RawInput input;
    std::string action;

    bool operator==(const Binding&) const = default;
    auto operator<=>(const Binding&) const = default;
};

struct ActionMap {
    std::vector<Binding> bindings;

    /// Moves `input` to `action`: every binding of the input is removed, then the
    /// new one is inserted where it keeps the list ordered by input.
    void bind(std::string action, RawInput input);
    /// Afterwards `action` has exactly the one input, which belongs to no other action.
    void rebind(std::string_view action, RawInput input);
    void unbind(RawInput input);
    void clear_action(std::string_view action);
    /// Sorts by input, then action (stable), and keeps of each input only the first.
    void normalize();

    std::optional<std::string_view> action_for(RawInput input) const;
    std::vector<RawInput> inputs_for(std::string_view action) const;
    bool is_bound(std::string_view action) const;
    bool is_active(std::string_view action, const live::InputState& state) const;

    bool operator==(const ActionMap&) const = default;
};

}  // namespace engine_input::actionmap
