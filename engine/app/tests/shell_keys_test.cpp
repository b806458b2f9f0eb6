// The window library's key codes as the shell folds them: the number pad's
// digits are digits (control groups from the number pad), like the top row's.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "engine/app/shell_keys.hpp"

namespace {

namespace live = engine_input::live;
namespace ev = engine_input::live::event;
using engine_app::shell::fold_key;
using engine_app::shell::logical_key;

// Runs each code through logical_key and then fold_key, as a press and as a release. The result
// false means the key was folded into the input; F11, which returns true, leaves no event.
TEST(ShellKeys, NumberPadAndTopRowDigitsFoldAsTheSameDigit) {
    const struct {
        SDL_Keycode code;
        std::uint8_t digit;
    } cases[] = {
        {SDLK_KP_0, 0}, {SDLK_KP_1, 1}, {SDLK_KP_2, 2}, {SDLK_KP_3, 3}, {SDLK_KP_4, 4},
        {SDLK_KP_5, 5}, {SDLK_KP_6, 6}, {SDLK_KP_7, 7}, {SDLK_KP_8, 8}, {SDLK_KP_9, 9},
        {SDLK_0, 0},    {SDLK_5, 5},    {SDLK_9, 9},
    };
    for (const auto& c : cases) {
        // Text and input are new for each case, so the two expected events are the whole list. As
        // no typed text is passed to fold_key, no text event joins them.
        std::u32string text;
        live::InputState input;
        EXPECT_FALSE(fold_key(input, true, logical_key(c.code, text), {}));
        EXPECT_FALSE(fold_key(input, false, logical_key(c.code, text), {}));
        const live::Key digit = live::Key::make_digit(c.digit);
        EXPECT_EQ(input.events,
                  (std::vector<live::InputEvent>{ev::KeyPressed{digit}, ev::KeyReleased{digit}}))
            << "key code " << c.code;
    }
}

// The number pad's Enter counts as the ordinary Enter key. The operators, the period and Num Lock
// become Other, so they cannot be mistaken for a digit that picks a control group.
TEST(ShellKeys, OtherNumberPadKeysAreNoDigits) {
    std::u32string text;
    EXPECT_EQ(logical_key(SDLK_KP_ENTER, text).named, engine_app::shell::NamedKey::Enter);
    for (SDL_Keycode code : {SDLK_KP_PLUS, SDLK_KP_PERIOD, SDLK_KP_DIVIDE, SDLK_NUMLOCKCLEAR}) {
        EXPECT_EQ(logical_key(code, text).named, engine_app::shell::NamedKey::Other)
            << "key code " << code;
    }
}

}  // namespace
