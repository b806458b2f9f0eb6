#pragma once
// Shared set-up of the tests that open real windows: a display and the window
// library's video side (the test is skipped without them); for windowed play
// also a small map and view, and the play settings made from them.

#include <gtest/gtest.h>

#include <SDL.h>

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

namespace engine_app::testing {

/// The newest window of the process (the game's).
inline SDL_Window* game_window() {
    SDL_Window* found = nullptr;
    for (Uint32 id = 1; id < 4096; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) found = w;
    }
    return found;
}

class WindowVideoTest : public engine_gpu::testing::GpuTest {
  protected:
    /// A derived set-up goes on only when `IsSkipped()` is false.
    void SetUp() override {
        GpuTest::SetUp();
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display: window tests need DISPLAY (Xvfb)";
        }
        // The window library's desktop-bus connection keeps a buffer for the life of
        // the process; opening the video side here, outside the leak check, keeps it
        // out of the report (windowed play then shares this initialisation).
#ifdef SHELL_TEST_HAS_LSAN
        __lsan_disable();
#endif
        video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
#ifdef SHELL_TEST_HAS_LSAN
        __lsan_enable();
#endif
        if (!video_) GTEST_SKIP() << "no window could be opened here: " << SDL_GetError();
    }
    void TearDown() override {
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GpuTest::TearDown();
    }

  private:
    bool video_ = false;
};

class ShellWindowTest : public WindowVideoTest {
  protected:
    void SetUp() override {
        WindowVideoTest::SetUp();
        if (IsSkipped()) return;
        view.tile_size = {32, 16};
        view.size = {320, 240};
        view.center_tile = {4, 4};
        view.layers = {engine_core::layer::TerrainLayer::Ground};
    }

    /// Windowed play of `map` in a window of the view's size, drawn as fast as it can.
    engine_app::shell::PlaySettings play_settings() const {
        return {.title = "Fenster", .terrain = map, .view = view, .frame_limit = 0};
    }

    /// Skips the test when `result` says that no window could be opened here;
    /// the caller returns when `IsSkipped()`.
    static void skip_without_window(const engine_core::Result<void>& result) {
        if (!result.ok() && result.error().code() == engine_core::ErrorCode::WindowUnavailable)
            GTEST_SKIP() << "no window could be opened here: " << result.error().message();
    }

    const engine_assets::terrain::Terrain map = plain_map(8);
    engine_scene::format::TerrainViewSpec view;
};

}  // namespace engine_app::testing
