#pragma once
// The game in a real window, played by a script: the game object runs a step of
// the script once per loop turn, on a fake clock that lets a tenth of a second pass
// each turn, and acts only through the window library's events, on what the window
// shows.

#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <chrono>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

#include "engine/app/shell.hpp"
#include "engine/app/tests/gpu/shell_window_fixture.hpp"
#include "spiele/morvane/game/eingabe.hpp"
#include "spiele/morvane/game/morvane.hpp"

namespace morvane::testing {

class FakeTime final : public engine_app::clock::TimeSource {
  public:
    engine_app::clock::Instant now() const override { return at; }
    void sleep_for(engine_app::clock::Duration d) const override { at += d; }
    mutable engine_app::clock::Instant at{};
};

inline void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

/// The key goes down and up.
inline void press_key(SDL_Scancode scancode, SDL_Keycode sym) {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(engine_app::testing::game_window());
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        push(e);
    }
}

inline void press_escape() {
    press_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
}

/// The pointer moves to (x, y) and `button` (left unless given) goes down and up there.
inline void click_at(std::int32_t x, std::int32_t y, Uint8 button = SDL_BUTTON_LEFT) {
    const Uint32 window = SDL_GetWindowID(engine_app::testing::game_window());
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = window;
    move.motion.x = x;
    move.motion.y = y;
    push(move);
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = window;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
}

// The game with a script that runs once per loop turn (each turn asks for the
// window preferences once): it lets a tenth of a second pass on the shell's
// clock, watches the match through the shell and acts through window events.
// Once the script calls `leave`, the pause panel's "Beenden" ends the game.
class ScriptedGame : public game::Morvane {
  public:
    explicit ScriptedGame(FakeTime& time) : time_(time) {}

    engine_app::game::WindowPrefs window_prefs() override {
        engine_app::game::WindowPrefs prefs = Morvane::window_prefs();
        time_.at += std::chrono::milliseconds(100);
        if (++turns > kMostTurns) {
            std::raise(SIGINT);  // the script is stuck: end the loop, the checks fail
        } else if (leaving_) {
            if (!left_ && paused && click(game::kPauseQuit)) left_ = true;
        } else {
            act();
        }
        return prefs;
    }

    // The size of the frames drawn, so that the script clicks only what a player sees.
    void menu(std::uint32_t width, std::uint32_t height,
              std::vector<engine_app::game::Overlay>& out) override {
        frame = {width, height};
        Morvane::menu(width, height, out);
    }
    void overlay(const engine_sim::world::World& world, std::uint32_t width, std::uint32_t height,
                 std::vector<engine_app::game::Overlay>& out) override {
        frame = {width, height};
        Morvane::overlay(world, width, height, out);
    }

    /// True once the script has left the match through "Beenden".
    bool left() const { return left_; }

    static constexpr int kMostTurns = 400;
    engine_app::shell::Shell* shell = nullptr;
    int turns = 0;
    std::pair<std::uint32_t, std::uint32_t> frame{0, 0};
    /// A button the script wanted that lay (partly) outside the window.
    std::optional<std::uint32_t> off_screen;

  protected:
    /// One step of the script.
    virtual void act() = 0;

    std::uint64_t tick() const { return shell->world->tick; }

    /// Ends the script: Escape brings up the pause panel unless it is up already.
    void leave() {
        if (!paused) press_escape();
        leaving_ = true;
    }

    /// Clicks the middle of the button `id` drawn last, with `button`; false when
    /// no such button was drawn or it lies (partly) outside the window.
    bool click(std::uint32_t id, Uint8 button = SDL_BUTTON_LEFT) {
        for (const auto& b : shell->button_rects) {
            if (b.id != id) continue;
            if (b.rect.x < 0 || b.rect.y < 0 ||
                b.rect.x + std::int64_t{b.rect.width} > frame.first ||
                b.rect.y + std::int64_t{b.rect.height} > frame.second) {
                off_screen = id;
                return false;
            }
            click_at(b.rect.x + static_cast<std::int32_t>(b.rect.width / 2),
                     b.rect.y + static_cast<std::int32_t>(b.rect.height / 2), button);
            return true;
        }
        return false;
    }

  private:
    FakeTime& time_;
    bool leaving_ = false;
    bool left_ = false;
};

class MorvaneWindow : public engine_app::testing::WindowVideoTest {
  protected:
    // Plays the built-in map in a small window on the fake clock until the script
    // has left the match through "Beenden", which ends the loop like a closed
    // window: without an error. Skips the test where no window can be opened.
    void play_through(ScriptedGame& game, std::array<std::uint32_t, 2> window = {640, 360}) {
        const auto map =
            engine_core::expect(engine_assets::terrain::Terrain::parse_text(
                                    std::string(game.default_map_text()), "<built in>"),
                                "map parses");
        auto view = engine_core::expect(game.default_view(), "the game has a view");
        view.size = window;
        const engine_app::shell::PlaySettings settings{
            .title = "Morvane", .terrain = map, .view = view, .frame_limit = 0};
        auto prepared = engine_app::shell::prepare_shell(game, settings, time);
        ASSERT_TRUE(prepared.ok()) << prepared.error().to_text();
        auto shell = std::move(prepared).value();
        game.shell = shell.get();
        const auto result = engine_app::shell::run_prepared(std::move(shell));
        if (!result.ok() && result.error().code() == engine_core::ErrorCode::WindowUnavailable)
            GTEST_SKIP() << "no window could be opened here: " << result.error().message();
        ASSERT_TRUE(result.ok()) << result.error().to_text();
        ASSERT_FALSE(game.off_screen) << "button " << *game.off_screen << " lies outside the "
                                      << game.frame.first << "x" << game.frame.second << " window";
        ASSERT_TRUE(game.left()) << "the script got stuck after " << game.turns << " turns";
    }

    FakeTime time;
};

}  // namespace morvane::testing
