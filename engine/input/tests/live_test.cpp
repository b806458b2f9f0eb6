/*
 * Feeds events into an input state and checks the two things it keeps: what is held down now, and
 * the list of events applied. Held keys and buttons appear once however often they are pressed,
 * while repeated events are still logged. The remaining tests fix the ordering of keys, the exact
 * sequence written to the checksum, and the rounding of axis values to whole steps.
 */
#include "engine/input/live.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace engine_input::live;

TEST(InputState, PressReleaseAndEventsKeepEverything) {
    InputState s;
    s.apply(event::KeyPressed{Key(KeyKind::Left)});
    s.apply(event::KeyPressed{Key(KeyKind::Up)});
    s.apply(event::KeyPressed{Key(KeyKind::Up)});  // already held: list unchanged, event kept
    s.apply(event::KeyReleased{Key(KeyKind::Left)});
    s.apply(event::KeyReleased{Key(KeyKind::Space)});  // not held
    EXPECT_EQ(s.keys_down, std::vector<Key>{Key(KeyKind::Up)});
    EXPECT_EQ(s.events.size(), 5u);

    s.apply(event::ButtonPressed{MouseButton::Right});
    s.apply(event::ButtonPressed{MouseButton::Right});
    EXPECT_TRUE(s.is_button_down(MouseButton::Right));
    EXPECT_EQ(s.buttons_down.size(), 1u);
    s.apply(event::PointerMoved{4, -2});
    EXPECT_EQ(s.pointer, (Pointer{4, -2}));
    s.apply(event::Resized{0, 10});
    s.apply(event::Wheel{-1});
    s.apply(event::GamepadAxis{GamepadAxis::LeftX, 0.5f});
    EXPECT_EQ(s.keys_down.size(), 1u);
    EXPECT_EQ(s.events.size(), 11u);
    // Five key events fill indexes 0 to 4, two button events 5 and 6, and the pointer move 7, so
    // the resize is at 8.
    EXPECT_TRUE(std::holds_alternative<event::Resized>(s.events[8]));
}

TEST(InputState, PayloadKeysCompareTheirPayload) {
    InputState s;
    s.apply(event::KeyPressed{Key::make_digit(3)});
    s.apply(event::KeyPressed{Key::make_letter(U'a')});
    EXPECT_TRUE(s.is_down(Key::make_digit(3)));
    EXPECT_FALSE(s.is_down(Key::make_digit(4)));
    EXPECT_FALSE(s.is_down(Key::make_letter(U'A')));
    EXPECT_LT(Key(KeyKind::Shift), Key::make_digit(0));
    // The kind is compared before the payload: digit 200 sorts before 'a', although 'a' has the
    // smaller value 97.
    EXPECT_LT(Key::make_digit(200), Key::make_letter(U'a'));
}

TEST(InputState, ChecksumWritesHeldState) {
    using engine_core::checksum::ChecksumHasher;
    ChecksumHasher fresh;
    InputState().write_checksum(fresh);
    ChecksumHasher expected;
    // Even with nothing held, both list lengths are written, followed by the two pointer
    // coordinates, which makes four writes.
    expected.write_u32(0);
    expected.write_u32(0);
    expected.write_i32(0);
    expected.write_i32(0);
    EXPECT_EQ(fresh.finish(), expected.finish());
    EXPECT_EQ(fresh.writes(), 4u);

    InputState s;
    s.apply(event::KeyPressed{Key::make_letter(U'a')});
    s.apply(event::KeyPressed{Key::make_digit(7)});
    s.apply(event::ButtonPressed{MouseButton::Right});
    s.apply(event::PointerMoved{5, -6});
    ChecksumHasher held;
    s.write_checksum(held);
    ChecksumHasher want;
    // Two keys, 1097 for 'a' (1000 + 97) and 107 for digit 7 (100 + 7), then one button and its
    // value. The letter comes first because it was pressed first, so press order affects the
    // checksum.
    for (std::uint32_t v : {2u, 1097u, 107u, 1u, 1u}) want.write_u32(v);
    want.write_i32(5);
    want.write_i32(-6);
    EXPECT_EQ(held.finish(), want.finish());
}

TEST(InputState, QuantizeAxis) {
    struct Case {
        float in;
        int out;
    };
    // A full deflection is 8 steps: 0.15 gives 1.2 and rounds to 1, 0.1875 gives 1.5 and rounds to
    // 2. Plain rounding would turn 0.1 (0.8 steps) into 1, but small deflections count as rest.
    // Values beyond full range are clamped, and NaN gives 0.
    const Case cases[] = {{0.1f, 0},  {0.15f, 1}, {-0.15f, -1}, {0.1875f, 2}, {-0.5f, -4},
                          {1.0f, 8},  {5.0f, 8},  {-7.0f, -8},  {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(quantize_axis(c.in), c.out) << c.in;
}

}  // namespace
