// The game in a real window, driven through the window library's events: a
// paused match stands still however much time passes and goes on once resumed;
// a decided match still opens its pause menu, whose "Beenden" ends the loop the
// way closing the window does; with the largest text setting every button the
// script needs stays inside the window.
#include "spiele/morvane/game/eingabe.hpp"
#include "spiele/morvane/game/menue.hpp"
#include "spiele/morvane/game/tests/gpu/scripted_window.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::testing {
namespace {

class ScriptedMorvane final : public ScriptedGame {
  public:
    enum class Phase { Menu, Running, Pausing, Paused, Resuming };

    explicit ScriptedMorvane(FakeTime& time, bool decide) : ScriptedGame(time), decide_(decide) {}

    static constexpr int kPausedTurns = 50;  // five seconds on the shell's clock
    Phase phase = Phase::Menu;
    std::uint64_t tick_at_pause = 0;
    std::uint64_t counter_at_pause = 0;
    std::uint64_t tick_after_pause = 0;
    std::uint64_t counter_after_pause = 0;
    std::uint64_t tick_resumed = 0;
    std::uint64_t tick_decided = 0;
    bool decided_when_paused = false;

  private:
    // Leaves player 1 with nothing that keeps it in the match.
    void defeat_player_one() {
        auto& ecs = shell->world->ecs;
        std::vector<engine_ecs::entity::EntityId> doomed;
        for (const auto& [id, owner] : ecs.collect1<parts::Owner>()) {
            if (owner.player == 1) doomed.push_back(id);
        }
        for (const auto id : doomed) (void)ecs.despawn(id);
    }

    void act() override {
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
                if (decide_) {
                    leave();
                } else {
                    phase = Phase::Paused;
                }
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
                leave();
                break;
        }
    }

    bool decide_;
    int pause_turns_ = 0;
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
