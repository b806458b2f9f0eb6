// The game in a real window, driven through the window library's events: a
// paused match stands still however much time passes and goes on once resumed;
// a decided match still opens its pause menu, whose "Beenden" ends the loop the
// way closing the window does; with the largest text setting every button the
// script needs stays inside the window.
#include <SDL.h>

#include <array>
#include <chrono>
#include <csignal>
#include <optional>

#include "engine/app/shell.hpp"
#include "engine/app/tests/gpu/shell_window_fixture.hpp"
#include "spiele/morvane/game/eingabe.hpp"
#include "spiele/morvane/game/menue.hpp"
#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::testing {
namespace {

using namespace std::chrono_literals;
using engine_app::shell::Shell;
using engine_app::testing::game_window;

class FakeTime final : public engine_app::clock::TimeSource {
  public:
    engine_app::clock::Instant now() const override { return at; }
    void sleep_for(engine_app::clock::Duration d) const override { at += d; }
    mutable engine_app::clock::Instant at{};
};

void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void press_escape() {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(game_window());
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        e.key.keysym.sym = SDLK_ESCAPE;
        push(e);
    }
}

void click_at(std::int32_t x, std::int32_t y) {
    const Uint32 window = SDL_GetWindowID(game_window());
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
        e.button.button = SDL_BUTTON_LEFT;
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
class ScriptedMorvane final : public game::Morvane {
  public:
    enum class Phase { Menu, Running, Pausing, Paused, Resuming, Leaving, Left };

    explicit ScriptedMorvane(FakeTime& time, bool decide) : time_(time), decide_(decide) {}

    engine_app::game::WindowPrefs window_prefs() override {
        engine_app::game::WindowPrefs prefs = Morvane::window_prefs();
        time_.at += 100ms;
        if (++turns > kMostTurns) {
            std::raise(SIGINT);  // the script is stuck: end the loop, the checks fail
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

    static constexpr int kMostTurns = 400;
    static constexpr int kPausedTurns = 50;  // five seconds on the shell's clock
    Shell* shell = nullptr;
    Phase phase = Phase::Menu;
    int turns = 0;
    std::uint64_t tick_at_pause = 0;
    std::uint64_t counter_at_pause = 0;
    std::uint64_t tick_after_pause = 0;
    std::uint64_t counter_after_pause = 0;
    std::uint64_t tick_resumed = 0;
    std::uint64_t tick_decided = 0;
    bool decided_when_paused = false;
    std::pair<std::uint32_t, std::uint32_t> frame{0, 0};
    /// A button the script wanted that lay (partly) outside the window.
    std::optional<std::uint32_t> off_screen;

  private:
    std::uint64_t tick() const { return shell->world->tick; }

    bool click(std::uint32_t id) {
        for (const auto& b : shell->button_rects) {
            if (b.id != id) continue;
            if (b.rect.x < 0 || b.rect.y < 0 ||
                b.rect.x + std::int64_t{b.rect.width} > frame.first ||
                b.rect.y + std::int64_t{b.rect.height} > frame.second) {
                off_screen = id;
                return false;
            }
            click_at(b.rect.x + static_cast<std::int32_t>(b.rect.width / 2),
                     b.rect.y + static_cast<std::int32_t>(b.rect.height / 2));
            return true;
        }
        return false;
    }

    // Leaves player 1 with nothing that keeps it in the match.
    void defeat_player_one() {
        auto& ecs = shell->world->ecs;
        std::vector<engine_ecs::entity::EntityId> doomed;
        for (const auto& [id, owner] : ecs.collect1<parts::Owner>()) {
            if (owner.player == 1) doomed.push_back(id);
        }
        for (const auto id : doomed) (void)ecs.despawn(id);
    }

    void act() {
        switch (phase) {
            case Phase::Menu:
                if (!shell->world && click(game::menue_id::kStart)) phase = Phase::Running;
                break;
            case Phase::Running:
                if (!shell->world || tick() < 12) break;
                if (decide_) {
                    if (tick_decided == 0) {
                        defeat_player_one();
                        tick_decided = tick() + 1;
                        break;
                    }
                    if (!shell->outcome.decided()) break;
                }
                press_escape();
                phase = Phase::Pausing;
                break;
            case Phase::Pausing:
                // The Escape of the last turn paused this turn, before its steps.
                if (!paused) break;
                tick_at_pause = tick();
                counter_at_pause = shell->step_counter;
                decided_when_paused = shell->outcome.decided();
                phase = decide_ ? Phase::Leaving : Phase::Paused;
                pause_turns_ = 0;
                break;
            case Phase::Paused:
                if (++pause_turns_ < kPausedTurns) break;
                tick_after_pause = tick();
                counter_after_pause = shell->step_counter;
                if (click(game::kPauseResume)) phase = Phase::Resuming;
                break;
            case Phase::Resuming:
                if (paused || tick() < tick_after_pause + 12) break;
                tick_resumed = tick();
                press_escape();
                phase = Phase::Leaving;
                break;
            case Phase::Leaving:
                if (paused && click(game::kPauseQuit)) phase = Phase::Left;
                break;
            case Phase::Left:
                break;
        }
    }

    FakeTime& time_;
    bool decide_;
    int pause_turns_ = 0;
};

class MorvaneWindow : public engine_app::testing::WindowVideoTest {
  protected:
    // Plays the built-in map in a small window on the fake clock until the script
    // has left the match through "Beenden", which ends the loop like a closed
    // window: without an error. Skips the test where no window can be opened.
    void play_through(ScriptedMorvane& game, std::array<std::uint32_t, 2> window = {640, 360}) {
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
        ASSERT_EQ(game.phase, ScriptedMorvane::Phase::Left)
            << "the script got stuck after " << game.turns << " turns";
    }

    FakeTime time;
};

TEST_F(MorvaneWindow, APausedMatchStandsStillAndGoesOnWhenResumed) {
    ScriptedMorvane game(time, false);
    play_through(game);
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_GE(game.tick_at_pause, 12u);
    // Five seconds of frames in the pause panel: not one step.
    EXPECT_EQ(game.tick_after_pause, game.tick_at_pause);
    EXPECT_EQ(game.counter_after_pause, game.counter_at_pause);
    // "Weiter": the match goes on.
    EXPECT_GE(game.tick_resumed, game.tick_after_pause + 12);
}

TEST_F(MorvaneWindow, ADecidedMatchStillPausesAndBeendenEndsTheGame) {
    ScriptedMorvane game(time, true);
    play_through(game);
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_TRUE(game.decided_when_paused);
    EXPECT_EQ(game.tick_at_pause, game.tick_decided);
}

// A settings file holding the largest text setting, in a 1280 x 720 window: the
// main menu's start button and the pause panel's "Weiter" and "Beenden" lie inside
// the window and work, and the choice itself stays.
TEST_F(MorvaneWindow, TheLargestTextSettingLeavesEveryButtonReachable) {
    ScriptedMorvane game(time, false);
    game.set_ui_scale(3);
    play_through(game, {1280, 720});
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_GE(game.tick_resumed, game.tick_after_pause + 12);
    EXPECT_EQ(game.ui_scale, 3u);
}

}  // namespace
}  // namespace morvane::testing
