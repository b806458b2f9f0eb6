/*
 * Drives the action map through bind, rebind, normalize and direct writes to its bindings list,
 * then reads the outcome back from that list, from the lookups, or from activity against a live
 * input state. The expected lists show two rules that the editing calls keep: an input belongs to
 * one action at a time, and bindings stand in input order rather than in the order they were made.
 * The activity test feeds events into one InputState step by step, so each of its checks depends
 * on the events applied before it.
 */
#include "engine/input/actionmap.hpp"

#include <gtest/gtest.h>

namespace {

using namespace engine_input::actionmap;
using engine_input::live::Key;
using engine_input::live::KeyKind;
using engine_input::live::MouseButton;

RawInput key(KeyKind k) { return RawInput::of_key(Key(k)); }
RawInput letter(char32_t c) { return RawInput::of_key(Key::make_letter(c)); }

TEST(ActionMap, BindMovesAnInputAndKeepsOrder) {
    ActionMap map;
    map.bind("links", key(KeyKind::Up));
    map.bind("vor", key(KeyKind::Up));
    // The second bind takes Up away from "links", so one binding is left instead of two.
    ASSERT_EQ(map.bindings.size(), 1u);
    EXPECT_EQ(map.bindings[0].action, "vor");
    map.bind("vor", letter(U'w'));
    EXPECT_EQ(map.bindings.size(), 2u);

    ActionMap order;
    order.bind("a", key(KeyKind::Up));
    order.bind("b", RawInput::of_mouse(MouseButton::Left));
    order.bind("c", key(KeyKind::Escape));
    order.bind("d", letter(U'q'));
    std::vector<std::string> actions;
    for (const Binding& b : order.bindings) actions.push_back(b.action);
    // Escape sorts before Up, plain keys before letters, and keys before mouse buttons, whatever
    // order they were bound in.
    EXPECT_EQ(actions, (std::vector<std::string>{"c", "a", "d", "b"}));
}

TEST(ActionMap, RebindLeavesOneInput) {
    ActionMap map;
    map.bind("feuern", key(KeyKind::Space));
    map.bind("feuern", RawInput::of_mouse(MouseButton::Left));
    map.bind("menü", key(KeyKind::Enter));
    // Enter still belongs to "menü" here. The rebind drops both old inputs of "feuern" and also
    // takes Enter from its owner.
    map.rebind("feuern", key(KeyKind::Enter));
    EXPECT_EQ(map.inputs_for("feuern"), std::vector<RawInput>{key(KeyKind::Enter)});
    EXPECT_FALSE(map.is_bound("menü"));
}

TEST(ActionMap, NormalizeKeepsTheSmallestActionPerInput) {
    ActionMap map;
    // Writing the list directly goes around bind, which is how Space can appear twice before
    // normalize runs.
    map.bindings = {{key(KeyKind::Space), "b"}, {key(KeyKind::Space), "a"}, {key(KeyKind::Escape), "c"}};
    map.normalize();
    EXPECT_EQ(map.bindings, (std::vector<Binding>{{key(KeyKind::Escape), "c"}, {key(KeyKind::Space), "a"}}));
    ActionMap empty;
    empty.normalize();
    EXPECT_TRUE(empty.bindings.empty());
}

TEST(ActionMap, LookupsAreExact) {
    ActionMap map;
    map.bind("vor", letter(U'w'));
    map.bind("vor", key(KeyKind::Up));
    map.bind("x", letter(U'a'));
    EXPECT_FALSE(map.action_for(letter(U'A')).has_value());
    EXPECT_EQ(map.action_for(letter(U'a')).value(), "x");
    EXPECT_EQ(map.inputs_for("vor"), (std::vector<RawInput>{key(KeyKind::Up), letter(U'w')}));
    EXPECT_FALSE(map.is_bound("Vor"));
}

TEST(ActionMap, ActiveInputs) {
    using namespace engine_input::live;
    ActionMap map;
    map.bind("links", RawInput::of_gamepad_axis(GamepadAxis::LeftX, AxisDirection::Negative));
    map.bind("feuern", RawInput::of_gamepad_button(GamepadButton::South));
    map.bind("vor", key(KeyKind::Up));
    InputState s;
    EXPECT_FALSE(map.is_active("links", s));
    s.apply(event::GamepadAxis{GamepadAxis::LeftX, -0.1f});
    EXPECT_FALSE(map.is_active("links", s));
    s.apply(event::GamepadAxis{GamepadAxis::LeftX, -0.2f});
    EXPECT_TRUE(map.is_active("links", s));
    // Axis activity comes from the events, not from a held value, so clearing them ends it.
    s.events.clear();
    EXPECT_FALSE(map.is_active("links", s));
    s.apply(event::GamepadButton{GamepadButton::South, false});
    EXPECT_FALSE(map.is_active("feuern", s));
    s.apply(event::GamepadButton{GamepadButton::South, true});
    EXPECT_TRUE(map.is_active("feuern", s));
    s.apply(event::KeyPressed{Key(KeyKind::Up)});
    EXPECT_TRUE(map.is_active("vor", s));
    EXPECT_FALSE(map.is_active("nothing", s));
}

}  // namespace
