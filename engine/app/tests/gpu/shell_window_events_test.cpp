// Windowed play in a real window, driven through the shell's event path: a
// minimised window draws nothing and draws again, at the window's size, once
// restored; a resized window is filled by the next frames; SIGINT ends the
// loop the way closing the window does.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_vulkan.h>

#include <csignal>
#include <cstdlib>

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define SHELL_TEST_HAS_LSAN 1
#endif
#endif

#include "engine/app/shell.hpp"
#include "engine/app/tests/plain_game.hpp"
#include "engine/gpu/tests/gpu_test_support.hpp"

namespace {

using namespace engine_app::game;
using engine_app::shell::PlaySettings;

/// The newest window of the process (the game's).
SDL_Window* game_window() {
    SDL_Window* found = nullptr;
    for (Uint32 id = 1; id < 4096; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) found = w;
    }
    return found;
}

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
        if (turn > kRestore && turn < kResize) restored_size = {w, h};
    }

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
};

class ShellWindowEvents : public engine_gpu::testing::GpuTest {};

TEST_F(ShellWindowEvents, MinimiseRestoreResizeAndSigint) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: window tests need DISPLAY (Xvfb)";
    const auto map = engine_app::testing::plain_map(8);
    TerrainViewSpec view;
    view.tile_size = {32, 16};
    view.size = {320, 240};
    view.center_tile = {4, 4};
    view.layers = {engine_core::layer::TerrainLayer::Ground};
#ifdef SHELL_TEST_HAS_LSAN
    __lsan_disable();
#endif
    const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
#ifdef SHELL_TEST_HAS_LSAN
    __lsan_enable();
#endif
    if (!video) GTEST_SKIP() << "no window could be opened here: " << SDL_GetError();
    ScriptedWindowGame game;
    const PlaySettings play{.title = "Fenster", .terrain = map, .view = view, .frame_limit = 0};
    const auto result = engine_app::shell::run_windowed(game, play);
    if (!result.ok() && result.error().code() == engine_core::ErrorCode::WindowUnavailable) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GTEST_SKIP() << "no window could be opened here: " << result.error().message();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
}

}  // namespace
