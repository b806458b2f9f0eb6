/*
 * Keeps a list of bindings from raw inputs to action names and answers questions about it. bind
 * and rebind insert into a list that must already be sorted, whereas normalize brings a list
 * filled by other means, such as a decoder that appends in file order, into that state. Lookups
 * scan from the front, so they need no sorting but can meet duplicates until normalize has run.
 * is_active joins the map with an InputState, taking keys and mouse buttons from the held lists
 * and gamepad input from the event list.
 */
#include "engine/input/actionmap.hpp"

#include <algorithm>

namespace engine_input::actionmap {

RawInput RawInput::of_key(live::Key key) {
    RawInput input;
    input.kind = RawInputKind::Key;
    input.key = key;
    return input;
}

RawInput RawInput::of_mouse(live::MouseButton button) {
    RawInput input;
    input.kind = RawInputKind::MouseButton;
    input.mouse_button = button;
    return input;
}

RawInput RawInput::of_gamepad_button(live::GamepadButton button) {
    RawInput input;
    input.kind = RawInputKind::GamepadButton;
    input.gamepad_button = button;
    return input;
}

RawInput RawInput::of_gamepad_axis(live::GamepadAxis axis, AxisDirection direction) {
    RawInput input;
    input.kind = RawInputKind::GamepadAxis;
    input.axis = axis;
    input.direction = direction;
    return input;
}

void ActionMap::bind(std::string action, RawInput input) {
    // Removing the input first leaves no equal entry, so lower_bound finds the single slot that
    // keeps the order. It relies on the list being sorted beforehand.
    unbind(input);
    auto at = std::lower_bound(bindings.begin(), bindings.end(), input,
                               [](const Binding& b, const RawInput& i) { return b.input < i; });
    bindings.insert(at, Binding{input, std::move(action)});
}

void ActionMap::rebind(std::string_view action, RawInput input) {
    clear_action(action);
    bind(std::string(action), input);
}

void ActionMap::unbind(RawInput input) {
    std::erase_if(bindings, [&](const Binding& b) { return b.input == input; });
}

void ActionMap::clear_action(std::string_view action) {
    std::erase_if(bindings, [&](const Binding& b) { return b.action == action; });
}

void ActionMap::normalize() {
    // With Space bound to both "jump" and "fire", the tie-break puts "fire" first, and that is the
    // entry unique keeps, whatever order they came in.
    std::stable_sort(bindings.begin(), bindings.end(), [](const Binding& a, const Binding& b) {
        if (a.input != b.input) return a.input < b.input;
        return a.action < b.action;  // std::string compares bytes as unsigned char
    });
    auto last = std::unique(bindings.begin(), bindings.end(),
                            [](const Binding& a, const Binding& b) { return a.input == b.input; });
    bindings.erase(last, bindings.end());
}

// The view points into the binding's own string, so it must not be used after the list has
// changed.
std::optional<std::string_view> ActionMap::action_for(RawInput input) const {
    for (const Binding& b : bindings) {
        if (b.input == input) return std::string_view(b.action);
    }
    return std::nullopt;
}

std::vector<RawInput> ActionMap::inputs_for(std::string_view action) const {
    std::vector<RawInput> inputs;
    for (const Binding& b : bindings) {
        if (b.action == action) inputs.push_back(b.input);
    }
    return inputs;
}

bool ActionMap::is_bound(std::string_view action) const {
    return std::any_of(bindings.begin(), bindings.end(),
                       [&](const Binding& b) { return b.action == action; });
}

namespace {

bool input_active(const RawInput& input, const live::InputState& state) {
    switch (input.kind) {
        case RawInputKind::Key: return state.is_down(input.key);
        case RawInputKind::MouseButton: return state.is_button_down(input.mouse_button);
        // Gamepad buttons have no held list, so a press counts as long as its event stays in the
        // list, even if a release follows it.
        case RawInputKind::GamepadButton:
            for (const live::InputEvent& event : state.events) {
                const auto* e = std::get_if<live::event::GamepadButton>(&event);
                if (e && e->button == input.gamepad_button && e->pressed) return true;
            }
            return false;
        case RawInputKind::GamepadAxis:
            for (const live::InputEvent& event : state.events) {
                const auto* e = std::get_if<live::event::GamepadAxis>(&event);
                if (!e || e->axis != input.axis) continue;
                std::int8_t step = live::quantize_axis(e->value);
                // A reading of 0.5 gives step 4 and matches Positive, -0.5 matches Negative, and
                // one inside the dead zone gives 0 and matches neither.
                if (input.direction == AxisDirection::Positive ? step > 0 : step < 0) return true;
            }
            return false;
    }
    return false;
}

}  // namespace

bool ActionMap::is_active(std::string_view action, const live::InputState& state) const {
    for (const Binding& b : bindings) {
        if (b.action == action && input_active(b.input, state)) return true;
    }
    return false;
}

}  // namespace engine_input::actionmap
