/*
 * Converts key bindings to RON values and back. Writing walks from the map to each binding, its
 * input and, for keyboard input, the key, turning enum values into names through the tables below.
 * Reading takes the same path downwards, turns a matched name's table index back into the enum
 * value and builds the input with the RawInput factories. The tables are thus shared by both
 * directions. A decoded map keeps its entries just as they were listed, so it has to be normalized
 * before bind can rely on its order.
 */
#include "engine/input/binding_text.hpp"

#include <array>

namespace engine_input::binding_text {

namespace ron = engine_core::ron;
using actionmap::ActionMap;
using actionmap::AxisDirection;
using actionmap::Binding;
using actionmap::RawInput;
using actionmap::RawInputKind;
using engine_core::Result;
using live::Key;
using live::KeyKind;

namespace {

// Each table is indexed by the numeric value of its enum, so its names must stand in the order of
// the enumerators. A name inserted in the wrong place would shift every later one, and saved
// settings would then load as different inputs without an error.
constexpr std::string_view kInputNames[] = {"Key", "MouseButton", "GamepadButton", "GamepadAxis"};
// Digit and Letter are listed although key_value writes those two names as literals, because
// key_from looks up all key variants here and casts the index to KeyKind.
constexpr std::string_view kKeyNames[] = {"Escape", "Space", "Enter",   "Left",  "Right", "Up",
                                          "Down",   "Control", "Shift", "Digit", "Letter"};
constexpr std::string_view kMouseNames[] = {"Left", "Right", "Middle"};
constexpr std::string_view kPadButtonNames[] = {"South",         "East",   "North",  "West",
                                                "LeftShoulder",  "RightShoulder", "Select", "Start",
                                                "DPadUp",        "DPadDown",      "DPadLeft", "DPadRight"};
constexpr std::string_view kAxisNames[] = {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
constexpr std::string_view kDirectionNames[] = {"Negative", "Positive"};
constexpr std::string_view kMapFields[] = {"bindings"};
constexpr std::string_view kBindingFields[] = {"input", "action"};
constexpr std::string_view kAxisFields[] = {"axis", "direction"};

// Digit and Letter carry their payload in a tuple, giving Digit(5) or Letter('a'). Other kinds
// become a bare name: Space has value 1 and so takes the second entry of the table.
ron::Value key_value(const Key& key) {
    switch (key.kind) {
        case KeyKind::Digit: return ron::Value::tuple("Digit", {ron::Value::unsigned_integer(key.digit)});
        case KeyKind::Letter: return ron::Value::tuple("Letter", {ron::Value::character(key.letter)});
        default: return ron::Value::ident(std::string(kKeyNames[static_cast<std::size_t>(key.kind)]));
    }
}

Result<Key> key_from(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Variant variant, d.variant(v, "Key", kKeyNames));
    auto kind = static_cast<KeyKind>(variant.index);
    // These two kinds mean nothing without a payload, so one is demanded here, as an integer for
    // Digit and as a character for Letter.
    if (kind == KeyKind::Digit || kind == KeyKind::Letter) {
        ENGINE_TRY_ASSIGN(const ron::Value& payload, d.newtype_payload(variant));
        if (kind == KeyKind::Digit) {
            ENGINE_TRY_ASSIGN(std::uint8_t digit, d.integer<std::uint8_t>(payload));
            return Key::make_digit(digit);
        }
        ENGINE_TRY_ASSIGN(char32_t c, d.character(payload));
        return Key::make_letter(c);
    }
    // The remaining keys are plain names, so Space(1) is refused rather than read as Space with
    // its payload dropped.
    if (variant.has_payload()) return ron::mismatch(*variant.node, "unit variant `Key::" + std::string(variant.name) + "`");
    return Key(kind);
}

}  // namespace

// Only the payload that belongs to the kind is written. A key nests two variants, as in
// Key(Letter('a')), a mouse button reads MouseButton(Left), and an axis uses named fields, as in
// GamepadAxis(axis: LeftX, direction: Positive).
ron::Value to_ron(const RawInput& input) {
    switch (input.kind) {
        case RawInputKind::Key: return ron::Value::tuple("Key", {key_value(input.key)});
        case RawInputKind::MouseButton:
            return ron::Value::tuple(
                "MouseButton", {ron::Value::ident(std::string(kMouseNames[static_cast<std::size_t>(input.mouse_button)]))});
        case RawInputKind::GamepadButton:
            return ron::Value::tuple("GamepadButton", {ron::Value::ident(std::string(
                                                          kPadButtonNames[static_cast<std::size_t>(input.gamepad_button)]))});
        case RawInputKind::GamepadAxis:
            return ron::Value::structure(
                "GamepadAxis",
                {ron::Field("axis", ron::Value::ident(std::string(kAxisNames[static_cast<std::size_t>(input.axis)]))),
                 ron::Field("direction", ron::Value::ident(std::string(
                                             kDirectionNames[static_cast<std::size_t>(input.direction)])))});
    }
    // Reached only when kind holds none of the four enumerators, since each case above returns.
    return ron::Value::unit();
}

// Bindings are written in list order, so a normalized map gives the same value however its
// bindings were added.
ron::Value to_ron(const ActionMap& map) {
    std::vector<ron::Value> items;
    items.reserve(map.bindings.size());
    for (const Binding& b : map.bindings) {
        items.push_back(ron::Value::structure(
            "Binding", {ron::Field("input", to_ron(b.input)), ron::Field("action", ron::Value::string(b.action))}));
    }
    return ron::Value::structure("ActionMap", {ron::Field("bindings", ron::Value::list(std::move(items)))});
}

// The factories leave the payloads of other kinds at their defaults. That matters because RawInput
// compares member by member: a decoded input must equal one built at run time for action_for to
// find it.
Result<RawInput> input_from_ron(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Variant variant, d.variant(v, "RawInput", kInputNames));
    switch (static_cast<RawInputKind>(variant.index)) {
        case RawInputKind::Key: {
            ENGINE_TRY_ASSIGN(const ron::Value& payload, d.newtype_payload(variant));
            ENGINE_TRY_ASSIGN(Key key, key_from(d, payload));
            return RawInput::of_key(key);
        }
        case RawInputKind::MouseButton: {
            ENGINE_TRY_ASSIGN(const ron::Value& payload, d.newtype_payload(variant));
            // unit_variant yields the position of the name in the table, so Middle gives 2, which
            // is MouseButton::Middle after the cast.
            ENGINE_TRY_ASSIGN(std::size_t i, d.unit_variant(payload, "MouseButton", kMouseNames));
            return RawInput::of_mouse(static_cast<live::MouseButton>(i));
        }
        case RawInputKind::GamepadButton: {
            ENGINE_TRY_ASSIGN(const ron::Value& payload, d.newtype_payload(variant));
            ENGINE_TRY_ASSIGN(std::size_t i, d.unit_variant(payload, "GamepadButton", kPadButtonNames));
            return RawInput::of_gamepad_button(static_cast<live::GamepadButton>(i));
        }
        case RawInputKind::GamepadAxis: {
            // The axis is the one input with named fields instead of a single payload, and both of
            // them are required.
            ENGINE_TRY_ASSIGN(ron::Fields f, d.variant_fields(variant, kAxisFields, ron::Unknown::Skip));
            ENGINE_TRY_ASSIGN(const ron::Value& axis_v, f.require("axis"));
            ENGINE_TRY_ASSIGN(const ron::Value& dir_v, f.require("direction"));
            ENGINE_TRY_ASSIGN(std::size_t axis, d.unit_variant(axis_v, "GamepadAxis", kAxisNames));
            ENGINE_TRY_ASSIGN(std::size_t dir, d.unit_variant(dir_v, "AxisDirection", kDirectionNames));
            return RawInput::of_gamepad_axis(static_cast<live::GamepadAxis>(axis), static_cast<AxisDirection>(dir));
        }
    }
    return ron::mismatch(v, "enum RawInput");
}

Result<ActionMap> from_ron(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Fields f, d.fields(v, "ActionMap", kMapFields, ron::Unknown::Skip));
    ENGINE_TRY_ASSIGN(const ron::Value& list_v, f.require("bindings"));
    ActionMap map;
    ENGINE_TRY(d.each_element(list_v, [&](const ron::Value& item) -> Result<void> {
        ENGINE_TRY_ASSIGN(ron::Fields b, d.fields(item, "Binding", kBindingFields, ron::Unknown::Skip));
        ENGINE_TRY_ASSIGN(const ron::Value& input_v, b.require("input"));
        ENGINE_TRY_ASSIGN(const ron::Value& action_v, b.require("action"));
        ENGINE_TRY_ASSIGN(RawInput input, input_from_ron(d, input_v));
        ENGINE_TRY_ASSIGN(std::string action, d.string(action_v));
        // Appended directly rather than through bind, which would let a later entry replace an
        // earlier one with the same input and needs a sorted list. Duplicates therefore survive
        // until normalize picks one.
        map.bindings.push_back(Binding{input, std::move(action)});
        return {};
    }));
    return map;
}

}  // namespace engine_input::binding_text
