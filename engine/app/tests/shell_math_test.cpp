/*
 * Checks the shell's calculations as plain functions from values to values, with no shell, window
 * or clock involved. They cover placing tiles and the camera, step length and shake, turning keys
 * and pointer data into input events, and choosing window sizes. Many cases sit at a limit: an
 * empty map, a scale that is zero or not a number, a product too big for 32 bits. The key tests go
 * through one helper that folds a list of keys into a single input and returns its events in
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/app/shell_input.hpp"
#include "engine/app/shell_math.hpp"

namespace {

using namespace engine_app::shell;
namespace live = engine_input::live;
namespace ev = engine_input::live::event;

// Ids run from 0 up to the player count, with the local one skipped. A local id outside that
// range, such as 5 of 3 players, skips nobody, so each player is the computer's.
TEST(ShellMath, ComputerPlayersLeaveOutTheLocalOne) {
    EXPECT_EQ(computer_players(2, 0), (std::vector<PlayerId>{1}));
    EXPECT_EQ(computer_players(3, 5), (std::vector<PlayerId>{0, 1, 2}));
    EXPECT_TRUE(computer_players(0, 0).empty());
}

TEST(ShellMath, TileOriginAndCameraOffsetPerGridKind) {
    const auto iso = IsoGrid::with_kind(engine_core::grid::GridKind::Iso, 64, 32);
    // In the iso grid x is (3 - 1) * 32 = 64 and y is (3 + 1) * 16 = 64, using half the tile's
    // width and height.
    EXPECT_EQ(tile_origin(iso, 3, 1), (std::pair{64, 64}));
    EXPECT_EQ(camera_pixel_offset(iso, 0.5f, 0.0f), (std::pair{16.0f, 8.0f}));
    const auto ortho = IsoGrid::with_kind(engine_core::grid::GridKind::Ortho, 32, 32);
    EXPECT_EQ(tile_origin(ortho, 2, 3), (std::pair{64, 96}));
    const auto hex = IsoGrid::with_kind(engine_core::grid::GridKind::Hex, 32, 32);
    // Row 1 of the hex grid is shifted right by half a tile, 32 + 16 = 48, and rows lie three
    // quarters of a tile apart, 24. The camera offset below uses the same shift and spacing.
    EXPECT_EQ(tile_origin(hex, 1, 1), (std::pair{48, 24}));
    EXPECT_EQ(camera_pixel_offset(hex, 0.0f, 1.0f), (std::pair{16.0f, 24.0f}));
}

TEST(ShellMath, SettleJumpAndZoomStayOnTheMap) {
    // 2.6 rounds to cell 3 and leaves -0.4 as the offset. -3 is held at cell 0 with no offset left
    // over, so the camera cannot drift past the edge. The difference is written out because the
    // comparison is exact.
    EXPECT_EQ(settle_camera({2.6f, -3.0f}, {10, 10}), (SettledCamera{{3, 0}, {2.6f - 3.0f, 0.0f}}));
    EXPECT_EQ(settle_camera({20.0f, 0.5f}, {10, 10}).cell, (std::pair{9u, 1u}));
    // A map without cells has no last column to clamp to, so the cell falls back to 0 and does not
    // wrap below zero.
    EXPECT_EQ(settle_camera({5.0f, 5.0f}, {0, 0}).cell, (std::pair{0u, 0u}));
    EXPECT_EQ(jump_cell({500, 3}, {96, 96}), (std::pair{95u, 3u}));
    EXPECT_EQ(requested_zoom(0), 1u);
    // Zoom is kept between 1 and 8, so 0 becomes 1 and 12 becomes 8.
    EXPECT_EQ(requested_zoom(12), 8u);
}

// An empty result means the clock can keep its step. 200 percent halves 1/60 s to 1/120 s, about
// 0.00833. 10 percent is raised to the slowest speed, 25, which makes the step four times as long.
TEST(ShellMath, GameSpeedChangesTheStepOnlyWhenItDiffers) {
    const auto fast = changed_step_length(60, 200, 1.0 / 60.0);
    ASSERT_TRUE(fast);
    EXPECT_FLOAT_EQ(*fast, 0.0083333338f);
    // The current length is the float quotient widened to double. It has to count as equal to the
    // newly computed one, or a normal speed would look like a change.
    EXPECT_FALSE(changed_step_length(60, 100, static_cast<double>(1.0f / 60.0f)));
    EXPECT_FLOAT_EQ(*changed_step_length(60, 10, 1.0), (1.0f / 60.0f) * 100.0f / 25.0f);
}

// The same state must give the same displacement: frames drawn within one step then show one
// offset and do not jitter. The last field bounds each axis, and a zero there, or in the third
// field, means no movement.
TEST(ShellMath, ShakeFadesAndRepeatsWithinAStep) {
    ShakeState none{7, 3, 0, 10, 5.0f};
    EXPECT_EQ(camera_effect_offset(none, false, {}, {0, 0}, 1), (std::pair{0, 0}));
    ShakeState flat{7, 3, 10, 10, 0.0f};
    EXPECT_EQ(shake_displacement(flat), (std::pair{0.0f, 0.0f}));
    ShakeState full{7, 3, 10, 10, 5.0f};
    const auto a = shake_displacement(full);
    EXPECT_EQ(a, shake_displacement(full));
    EXPECT_LE(std::abs(a.first), 5.0f);
    EXPECT_LE(std::abs(a.second), 5.0f);
    EXPECT_NE(a, (std::pair{0.0f, 0.0f}));
}

TEST(ShellMath, WindowSizesAtAScale) {
    // 1280 / 1.5 is 853.33 and becomes 853, while 720 / 1.5 is exactly 480.
    EXPECT_EQ(logical_size(1280, 720, 1.5), (std::pair{853u, 480u}));
    // A scale of 0, or one that is not a number, is treated as 1, so the size comes back unchanged
    // and not as zero or garbage.
    EXPECT_EQ(physical_size(853, 480, 0.0), (std::pair{853u, 480u}));
    EXPECT_EQ(physical_size(100, 100, std::nan("")), (std::pair{100u, 100u}));
    EXPECT_EQ(at_least_one(0, 5), (std::pair{1u, 5u}));
}

// Folds the keys into one input in the order given. The text goes with presses only, as a release
// types nothing.
std::vector<live::InputEvent> fold(std::vector<std::pair<bool, LogicalKey>> keys, std::u32string_view text = {}) {
    live::InputState input;
    for (auto& [pressed, key] : keys) fold_key(input, pressed, key, pressed ? text : std::u32string_view{});
    return input.events;
}

TEST(ShellInput, KeysFoldIntoKeyEditAndText) {
    using K = live::KeyKind;
    EXPECT_EQ(fold({{true, {NamedKey::Enter, {}}}}),
              (std::vector<live::InputEvent>{ev::KeyPressed{K::Enter}, ev::Edit{live::TextEdit::Submit}}));
    EXPECT_EQ(fold({{true, {NamedKey::Space, {}}}}, U" "),
              (std::vector<live::InputEvent>{ev::KeyPressed{K::Space}, ev::Text{U' '}}));
    // The key is folded to the lower-case letter so that shortcuts do not depend on Shift, while
    // the text event keeps the typed capital.
    EXPECT_EQ(fold({{true, {NamedKey::Character, U"A"}}}, U"A"),
              (std::vector<live::InputEvent>{ev::KeyPressed{live::Key::make_letter(U'a')}, ev::Text{U'A'}}));
    // A control character is not text. The key press is still reported, but the character is
    // dropped and does not end up in a text field.
    EXPECT_EQ(fold({{true, {NamedKey::Character, U"a"}}}, U"\x01"),
              (std::vector<live::InputEvent>{ev::KeyPressed{live::Key::make_letter(U'a')}}));
    // Backspace yields an edit and no key press, unlike Enter, which yields both.
    EXPECT_EQ(fold({{true, {NamedKey::Backspace, {}}}}),
              (std::vector<live::InputEvent>{ev::Edit{live::TextEdit::Backspace}}));
    EXPECT_EQ(fold({{false, {NamedKey::Character, U"7"}}}),
              (std::vector<live::InputEvent>{ev::KeyReleased{live::Key::make_digit(7)}}));
    live::InputState input;
    // True tells the caller that the key is its own to act on. The input stays empty, so the game
    // does not see it.
    EXPECT_TRUE(fold_key(input, true, {NamedKey::F11, {}}, {}));
    EXPECT_TRUE(input.events.empty());
}

// Part steps are cut off towards zero in both directions: 0.5 lines give 0 and -2.7 give -2. A
// coordinate that is not a number becomes 0 and one that is too large stops at INT32_MAX, since
// converting either directly to an integer is undefined.
TEST(ShellInput, WheelAndPointerConversions) {
    EXPECT_EQ(wheel_steps_from_pixels(10.0), 0);
    EXPECT_EQ(wheel_steps_from_pixels(80.0), 2);
    EXPECT_EQ(wheel_steps_from_lines(0.5), 0);
    EXPECT_EQ(wheel_steps_from_lines(-2.7), -2);
    EXPECT_EQ(window_coordinate(std::nan("")), 0);
    EXPECT_EQ(window_coordinate(1e12), INT32_MAX);
}

// Without a chosen size the window opens at the view's size, made smaller (in
// proportion) where the display's usable area cannot show it whole.
TEST(ShellWindowSize, TheViewFitsTheUsableArea) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    // The tighter side sets the scale and the result is rounded down: on 1920x1040 the width is
    // 1920 * 1040 / 1080 = 1848.9, so 1848. A view that fits is not enlarged, and an unknown or
    // empty area changes nothing. In the case of 4000000000, the product with 100 exceeds 32 bits,
    // and the height that would shrink to 0 is held at 1.
    const struct {
        Size wanted;
        std::optional<Size> usable;
        Size expected;
    } cases[] = {
        {{1920, 1080}, Size{1280, 720}, {1280, 720}},
        {{1920, 1080}, Size{1280, 1024}, {1280, 720}},
        {{1920, 1080}, Size{1920, 1040}, {1848, 1040}},
        {{1920, 1080}, Size{1920, 1080}, {1920, 1080}},
        {{1000, 2000}, Size{1920, 1080}, {540, 1080}},
        {{800, 600}, Size{1920, 1080}, {800, 600}},
        {{1920, 1080}, std::nullopt, {1920, 1080}},
        {{1920, 1080}, Size{0, 0}, {1920, 1080}},
        {{4000000000u, 1}, Size{100, 100}, {100, 1}},
        {{0, 0}, Size{100, 100}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitted_window_size(c.wanted, c.usable), c.expected)
            << c.wanted.first << "x" << c.wanted.second << " on "
            << (c.usable ? std::to_string(c.usable->first) + "x" + std::to_string(c.usable->second)
                         : "?");
    }
}

// The size the window has as a normal window follows every size it reports,
// except in full screen and while minimised (a side of 0), which keep it.
TEST(ShellWindowSize, TheNormalSizeSkipsFullScreenAndMinimise) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    // One zero side is enough to count as minimised, as the 1600x0 case shows. The last case
    // starts with no known size and takes the first usable one reported.
    const struct {
        Size known;
        Size reported;
        bool fullscreen;
        Size expected;
    } cases[] = {
        {{1280, 720}, {1600, 900}, false, {1600, 900}},
        {{1280, 720}, {1920, 1080}, true, {1280, 720}},
        {{1280, 720}, {0, 0}, false, {1280, 720}},
        {{1280, 720}, {1600, 0}, false, {1280, 720}},
        {{1280, 720}, {0, 0}, true, {1280, 720}},
        {{0, 0}, {1848, 1040}, false, {1848, 1040}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normal_window_size(c.known, c.reported.first, c.reported.second, c.fullscreen),
                  c.expected)
            << c.reported.first << "x" << c.reported.second
            << (c.fullscreen ? " in full screen" : "");
    }
}

}  // namespace
