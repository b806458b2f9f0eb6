// Windowed play in a real window, driven through the shell's event path: a
// minimised window draws nothing and draws again, at the window's size, once
// restored; a resized window is filled by the next frames; SIGINT ends the
// loop the way closing the window does; the game is told the size the window
// has as a normal window.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <csignal>

#include "engine/app/shell_math.hpp"
#include "engine/app/tests/gpu/shell_window_fixture.hpp"

namespace {

using namespace engine_app::game;
using engine_app::shell::PlaySettings;
using engine_app::testing::game_window;

void push_window_event(SDL_Window* window, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
}

// Acts on the window from inside the loop, one step per driver turn (each turn
// asks `window_prefs` once), and records what was drawn.
class ScriptedWindowGame final : public engine_app::testing::PlainGame {
  public:
    WindowPrefs window_prefs() override {
        ++turn;
        SDL_Window* window = game_window();
        if (turn == kMinimise) push_window_event(window, SDL_WINDOWEVENT_MINIMIZED);
        if (turn == kMinimise + 2) drawn_when_minimised = drawn;
        if (turn == kRestore) {
            drawn_before_restore = drawn;
            push_window_event(window, SDL_WINDOWEVENT_RESTORED);
        }
        if (turn == kResize) SDL_SetWindowSize(window, 400, 300);
        if (turn == kStop) {
            SDL_Vulkan_GetDrawableSize(window, &window_w, &window_h);
            std::raise(SIGINT);
        }
        return {};
    }
    void overlay(const World&, std::uint32_t w, std::uint32_t h, std::vector<Overlay>&) override {
        ++drawn;
        drawn_size = {w, h};
        if (turn > kRestore && turn < kResize) {
            restored_size = {w, h};
            told_when_restored = told;
        }
    }
    void window_inner_size(std::uint32_t w, std::uint32_t h) override { told = {w, h}; }

    static constexpr int kMinimise = 3;
    static constexpr int kRestore = 15;
    static constexpr int kResize = 25;
    static constexpr int kStop = 45;
    int turn = 0;
    int drawn = 0;
    int drawn_when_minimised = -1;
    int drawn_before_restore = -1;
    int window_w = 0;
    int window_h = 0;
    std::pair<std::uint32_t, std::uint32_t> drawn_size{0, 0};
    std::pair<std::uint32_t, std::uint32_t> restored_size{0, 0};
    std::pair<std::uint32_t, std::uint32_t> told{0, 0};
    std::pair<std::uint32_t, std::uint32_t> told_when_restored{0, 0};
};

class ShellWindowEvents : public engine_app::testing::ShellWindowTest {};

TEST_F(ShellWindowEvents, MinimiseRestoreResizeAndSigint) {
    ScriptedWindowGame game;
    const auto result = engine_app::shell::run_windowed(game, play_settings());
    skip_without_window(result);
    if (IsSkipped()) return;
    // SIGINT ended the loop like a closed window: no error, no further turn.
    ASSERT_TRUE(result.ok()) << result.error().to_text();
    EXPECT_EQ(game.turn, ScriptedWindowGame::kStop);
    // Minimised: the turns went on, nothing was drawn.
    EXPECT_GT(game.drawn_when_minimised, 0);
    EXPECT_EQ(game.drawn_before_restore, game.drawn_when_minimised);
    // Restored at the window's size, then the resized window filled.
    EXPECT_EQ(game.restored_size, (std::pair<std::uint32_t, std::uint32_t>{320, 240}));
    EXPECT_EQ(game.window_w, 400);
    EXPECT_EQ(game.window_h, 300);
    EXPECT_EQ(game.drawn_size, (std::pair<std::uint32_t, std::uint32_t>{400, 300}));
    // The game is told the window's size as a normal window: minimising kept it.
    EXPECT_EQ(game.told_when_restored, (std::pair<std::uint32_t, std::uint32_t>{320, 240}));
    EXPECT_EQ(game.told, (std::pair<std::uint32_t, std::uint32_t>{400, 300}));
}

}  // namespace

namespace {

// Resizes the window, then goes to full screen and back, one step per driver
// turn, and records the normal window size the shell tells the game.
class FullscreenWindowGame final : public engine_app::testing::PlainGame {
  public:
    WindowPrefs window_prefs() override {
        ++turn;
        WindowPrefs prefs;
        if (turn == kResize) SDL_SetWindowSize(game_window(), 400, 300);
        if (turn == kFullscreen || turn == kWindowed) prefs.toggle_fullscreen = true;
        if (turn == kWindowed) told_in_fullscreen = told;
        prefs.quit = turn >= kStop;
        return prefs;
    }
    void window_inner_size(std::uint32_t w, std::uint32_t h) override { told = {w, h}; }
    void overlay(const World&, std::uint32_t w, std::uint32_t h, std::vector<Overlay>&) override {
        drawn_size = {w, h};
    }

    static constexpr int kResize = 5;
    static constexpr int kFullscreen = 15;
    static constexpr int kWindowed = 30;
    static constexpr int kStop = 45;
    int turn = 0;
    std::pair<std::uint32_t, std::uint32_t> told{0, 0};
    std::pair<std::uint32_t, std::uint32_t> told_in_fullscreen{0, 0};
    std::pair<std::uint32_t, std::uint32_t> drawn_size{0, 0};
};

// In full screen the game is told the size the window has as a normal window;
// back in a window it is told the size the frames have, also where the window
// library's idea of the size lags behind (under a display without a window
// manager, full screen is asked for but never carried out).
TEST_F(ShellWindowEvents, FullScreenKeepsTheNormalSizeTheGameIsTold) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    FullscreenWindowGame game;
    const auto result = engine_app::shell::run_windowed(game, play_settings());
    skip_without_window(result);
    if (IsSkipped()) return;
    ASSERT_TRUE(result.ok()) << result.error().to_text();
    EXPECT_EQ(game.told_in_fullscreen, (Size{400, 300}));
    EXPECT_EQ(game.drawn_size, (Size{400, 300}));
    EXPECT_EQ(game.told, game.drawn_size);
}

}  // namespace

namespace {

// Asks for a window larger than any display, then records the frames' sizes.
class OversizedWindowGame final : public engine_app::testing::PlainGame {
  public:
    WindowPrefs window_prefs() override {
        ++turn;
        WindowPrefs prefs;
        if (turn == kRequest) {
            drawn_at_start = drawn_size;
            prefs.resolution = std::pair<std::uint32_t, std::uint32_t>{6000, 6000};
        }
        prefs.quit = turn >= kStop;
        return prefs;
    }
    void overlay(const World&, std::uint32_t w, std::uint32_t h, std::vector<Overlay>&) override {
        drawn_size = {w, h};
    }

    static constexpr int kRequest = 10;
    static constexpr int kStop = 30;
    int turn = 0;
    std::pair<std::uint32_t, std::uint32_t> drawn_at_start{0, 0};
    std::pair<std::uint32_t, std::uint32_t> drawn_size{0, 0};
};

// A chosen size larger than the display, at the start or from the options, is
// made smaller in proportion until the display's usable area shows it whole.
TEST_F(ShellWindowEvents, AChosenSizeFitsTheDisplay) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
        GTEST_SKIP() << "the display's usable area is unknown here";
    const Size usable{static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h)};
    OversizedWindowGame game;
    auto play = play_settings();
    play.resolution = Size{8000, 4500};
    const auto result = engine_app::shell::run_windowed(game, play);
    skip_without_window(result);
    if (IsSkipped()) return;
    ASSERT_TRUE(result.ok()) << result.error().to_text();
    EXPECT_EQ(game.drawn_at_start, engine_app::shell::fitted_window_size({8000, 4500}, usable));
    EXPECT_EQ(game.drawn_size, engine_app::shell::fitted_window_size({6000, 6000}, usable));
}

}  // namespace
