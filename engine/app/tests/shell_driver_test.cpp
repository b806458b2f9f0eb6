// The per-turn driver against a scripted game and a fake clock, without a window.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/app/shell.hpp"
#include "engine/app/tests/plain_game.hpp"

namespace {

using namespace engine_app::game;
using engine_app::shell::EventLoop;
using engine_app::shell::PlaySettings;
using engine_app::shell::Shell;
using namespace std::chrono_literals;

// The clock stands still unless a test adds to at or something sleeps on it, so the time a frame
// sees is exactly what the test put there and step counts can be compared exactly.
class FakeTime final : public engine_app::clock::TimeSource {
public:
    engine_app::clock::Instant now() const override { return at; }
    // Sleeping returns at once and moves the clock on by the requested length, so a caller that
    // waits sees the time pass without the test being slowed down.
    void sleep_for(engine_app::clock::Duration d) const override { at += d; }
    // Mutable because the TimeSource methods are const while a sleep still has to move the time.
    // The tests also add to it directly.
    mutable engine_app::clock::Instant at{};
};

// Stands in for the platform loop: exit leaves a flag for the tests to read, and a request for a
// window fails each time.
class FakeLoop final : public EventLoop {
public:
    void exit() override { exited = true; }
    Result<std::shared_ptr<engine_app::shell::Window>> create_window(const std::string&, std::uint32_t,
                                                                     std::uint32_t) override {
        // AWindowThatCannotBeMadeEndsTheLoop looks for this error code again in shell->error, so
        // the two must stay the same.
        return engine_core::EngineError(engine_core::ErrorCode::WindowUnavailable, "no display here");
    }
    bool exited = false;
};

// Records what the driver asks and answers from a script.
class ScriptedGame final : public engine_app::testing::PlainGame {
public:
    // Three players with player 0 as the local one leave 1 and 2 to the computer, which is what
    // the build test expects in built_computers.
    std::uint32_t player_count() const override { return 3; }
    Result<World> build(const BuildArgs& args) override {
        // Copied into the game's own vectors so that a test can compare them after the build has
        // returned.
        built_levels.assign(args.levels.begin(), args.levels.end());
        built_computers.assign(args.computers.begin(), args.computers.end());
        ++builds;
        return PlainGame::build(args);
    }
    void commands(const World&, const IsoView&, const InputState&, const WidgetInput& widgets,
                  PlayerId local, std::vector<PlayerCommand>& out) override {
        ++command_asks;
        command_widgets = widgets;
        // One command per ask, under the local player's id. The computer's command carries id 2,
        // so the contents of a step show which side supplied them.
        out.push_back(PlayerCommand{{}, local});
    }
    void decided_input(const IsoView&, const InputState& input,
                       const WidgetInput& widgets) override {
        ++decided_asks;
        // The events must be copied here: the shell empties its input at the end of the frame,
        // before the test gets to look.
        decided_events = input.events;
        decided_widgets = widgets;
    }
    void computer_commands(const World&, std::vector<PlayerCommand>& out) override {
        ++computer_asks;
        out.push_back(PlayerCommand{{}, 2});
    }
    Outcome outcome(const World&) override {
        ++outcome_asks;
        // The match is decided from the ask numbered decide_at onwards. With decide_at = 2 the
        // first ask answers running and the second answers won, so a test picks the deciding step
        // by number.
        return outcome_asks >= decide_at ? Outcome::won(1) : Outcome::running();
    }
    bool starts_in_menu() const override { return in_menu; }
    bool menu_start(const InputState&, const WidgetInput&) override { return start; }
    // The exchange leaves an empty optional behind, so a scripted switch is handed out once and
    // not repeated on the next frame.
    std::optional<SceneSwitch> scene_switch(const World&) override { return std::exchange(next_scene, {}); }
    WindowPrefs window_prefs() override {
        // Requests in prefs, such as a camera jump or quit, are handed over once and then reset,
        // so they act on a single frame. The pause and the edge scroll speed are states instead:
        // they are laid over each answer until the test changes them.
        WindowPrefs out = std::exchange(prefs, WindowPrefs{});
        out.paused = paused;
        out.edge_scroll_speed = edge_scroll_speed;
        return out;
    }

    bool in_menu = false;
    bool start = false;
    int builds = 0;
    int computer_asks = 0;
    int command_asks = 0;
    int decided_asks = 0;
    WidgetInput command_widgets;
    std::vector<engine_input::live::InputEvent> decided_events;
    WidgetInput decided_widgets;
    bool paused = false;
    float edge_scroll_speed = 0.0f;
    int outcome_asks = 0;
    // High enough that a test which does not set it stays in a running match.
    int decide_at = 1000;
    std::vector<std::uint8_t> built_levels;
    std::vector<PlayerId> built_computers;
    WindowPrefs prefs;
    std::optional<SceneSwitch> next_scene;
};

// Holds the game, clock, loop and map that the shell works with. Each test keeps its shell in a
// local variable, which is destroyed before these members, so the shell does not outlive what it
// was given.
class ShellDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // A map of 10 by 10 cells, so the last column is 9. The camera test relies on this when it
        // jumps to column 500.
        map = std::make_unique<Terrain>(engine_app::testing::plain_map(10));
        view.tile_size = {64, 32};
        view.size = {640, 480};
        view.center_tile = {5, 5};
        view.layers = {engine_core::layer::TerrainLayer::Ground};
    }
    std::unique_ptr<Shell> prepare() {
        const PlaySettings play{.title = "t", .terrain = *map, .view = view};
        auto shell = engine_app::shell::prepare_shell(game, play, time);
        // An EXPECT and not an ASSERT, because googletest's fatal assertions return without a
        // value and so do not compile in a function that returns one.
        EXPECT_TRUE(shell.ok());
        return std::move(shell).value();
    }
    ScriptedGame game;
    FakeTime time;
    FakeLoop loop;
    std::unique_ptr<Terrain> map;
    TerrainViewSpec view;
};

// The start choice and the start itself arrive in different frames. The first frame takes the
// choice out of the preferences while the menu stays up, so the shell has to remember it for the
// build in the second frame.
TEST_F(ShellDriver, MenuStartBuildsWithTheStartChoiceForEveryComputer) {
    game.in_menu = true;
    auto shell = prepare();
    EXPECT_FALSE(shell->world);
    // This is consumed by the first frame below. By the time start is set, the game's preferences
    // hold their defaults again.
    game.prefs.start_choice = 2;
    shell->drive_frame(loop, 640, 480);
    EXPECT_EQ(game.builds, 0);
    game.start = true;
    shell->drive_frame(loop, 640, 480);
    ASSERT_TRUE(shell->world);
    EXPECT_EQ(game.built_computers, (std::vector<PlayerId>{1, 2}));
    // One level for each computer player, in step with built_computers: both get the choice 2.
    EXPECT_EQ(game.built_levels, (std::vector<std::uint8_t>{2, 2}));
    EXPECT_TRUE(shell->redraw_requested);
}

// Three steps are due, but the second decides the match, so the third must not run. The local
// player's command belongs to the first step alone, while the computer is asked again for each
// step that runs.
TEST_F(ShellDriver, LocalCommandsGoToTheFirstDueStepAndADecisionStopsTheRest) {
    auto shell = prepare();
    ASSERT_TRUE(shell->world);
    game.decide_at = 2;
    // A step lasts 1/60 s, about 16.7 ms, so 60 ms hold 3.6 steps: three are due and the rest
    // stays in the clock.
    time.at += 60ms;  // three and a bit steps at 60 per second
    shell->drive_frame(loop, 640, 480);
    EXPECT_EQ(game.computer_asks, 2);
    EXPECT_EQ(shell->world->tick, 2u);
    EXPECT_TRUE(shell->outcome.decided());
    EXPECT_TRUE(shell->local_commands.empty());
    // The last step carried only the computer's command.
    EXPECT_EQ(shell->step_commands, (std::vector<PlayerCommand>{PlayerCommand{{}, 2}}));
    // Enough time for three more steps. The tick staying at 2 shows that a decided match does not
    // advance in later frames either.
    time.at += 60ms;
    shell->drive_frame(loop, 640, 480);
    EXPECT_EQ(shell->world->tick, 2u);
}

TEST_F(ShellDriver, PreferencesMoveTheCameraAndQuitEndsTheTurn) {
    auto shell = prepare();
    // Column 500 lies off the map and is pulled back to the last one, 9. Row 3 is valid and stays
    // as asked.
    game.prefs.camera_jump = std::pair{500u, 3u};
    game.prefs.zoom = 0;
    // The speed is limited to 400 percent, so the step becomes 1/60 s * 100 / 400 = 1/240 s and
    // not the 1/600 s that 1000 percent would give.
    game.prefs.speed_percent = 1000;
    shell->drive_frame(loop, 640, 480);
    EXPECT_EQ(shell->camera_cell, (std::pair{9u, 3u}));
    EXPECT_EQ(shell->zoom, 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(shell->clock.seconds_per_step()), (1.0f / 60.0f) * 100.0f / 400.0f);
    EXPECT_FALSE(loop.exited);
    // Cleared after the first frame so that the last check is about the quit frame alone: it has
    // to end before it asks for a redraw.
    shell->redraw_requested = false;
    game.prefs.quit = true;
    shell->drive_frame(loop, 640, 480);
    EXPECT_TRUE(loop.exited);
    EXPECT_FALSE(shell->redraw_requested);
}

// While the game reports a pause, frames with elapsed time run no step (the
// computer player is not asked either), drop their time instead of saving it up,
// and leave the camera where it is although an arrow key is held and the pointer
// rests at the screen's edge. Resumed, the match goes on from its own frame's time.
TEST_F(ShellDriver, APausedMatchRunsNoStepDropsItsTimeAndHoldsTheCamera) {
    namespace ev = engine_input::live::event;
    using engine_input::live::Key;
    using engine_input::live::KeyKind;
    auto shell = prepare();
    ASSERT_TRUE(shell->world);
    game.paused = true;
    game.edge_scroll_speed = 1.0f;
    // No release follows, so the key counts as held in each of the frames below, including the one
    // after the pause.
    shell->input.apply(ev::KeyPressed{Key(KeyKind::Right)});
    // The top-left corner lies within the edge margin. Together with the edge speed set above,
    // this gives the camera a second reason to move.
    shell->input.apply(ev::PointerMoved{0, 0});
    const auto cell = shell->camera_cell;
    const auto offset = shell->camera_offset;
    // Compared exactly later on, not within a tolerance: a paused frame may not leave even a
    // fraction of its time in the accumulator.
    const double remainder = shell->clock.accumulated();
    // Fifty frames of 100 ms would make 300 steps at 60 per second, so time that leaked through
    // the pause could not go unnoticed.
    for (int frame = 0; frame < 50; ++frame) {  // five seconds
        time.at += 100ms;
        shell->drive_frame(loop, 640, 480);
    }
    EXPECT_EQ(shell->world->tick, 0u);
    EXPECT_EQ(shell->step_counter, 0u);
    EXPECT_EQ(game.computer_asks, 0);
    EXPECT_FALSE(shell->ticked);
    EXPECT_EQ(shell->clock.accumulated(), remainder) << "the paused time is dropped";
    EXPECT_EQ(shell->camera_cell, cell);
    EXPECT_EQ(shell->camera_offset, offset);
    // Commands are asked once per frame, pause or not. A pause stops the steps and the camera, not
    // the player's dealings with the game.
    EXPECT_EQ(game.command_asks, 50) << "the game still takes the player's input";

    game.paused = false;
    // At 60 steps per second 60 ms hold 3.6 steps, so the tick must be exactly 3. Any saved pause
    // time would raise it.
    time.at += 60ms;  // the frame's own time: three steps and a bit, nothing saved up
    shell->drive_frame(loop, 640, 480);
    EXPECT_EQ(shell->world->tick, 3u);
    EXPECT_EQ(shell->step_counter, shell->world->tick);
    // The key is still held, so the camera moves again with no new input event.
    EXPECT_NE(shell->camera_cell, cell);
}

// Once decided, the game's commands are no longer asked; the frame's events and
// widget input (a pressed button) go to the game's input of a decided match
// instead, and no step runs.
TEST_F(ShellDriver, ADecidedMatchHandsItsInputToTheGameWithoutCommands) {
    namespace ev = engine_input::live::event;
    using engine_input::live::Key;
    using engine_input::live::KeyKind;
    auto shell = prepare();
    game.decide_at = 1;
    // 20 ms hold one step of 16.7 ms, and with decide_at = 1 that step decides the match. The
    // commands were asked before it ran, which is why this frame still counts one command ask and
    // no decided ask.
    time.at += 20ms;
    shell->drive_frame(loop, 640, 480);
    ASSERT_TRUE(shell->outcome.decided());
    EXPECT_EQ(game.command_asks, 1);
    EXPECT_EQ(game.decided_asks, 0);
    const auto tick = shell->world->tick;

    // Set by hand, as no window has drawn a button. The numbers are x, y, width and height, so the
    // button covers x from 10 to 60 and y from 10 to 30.
    shell->button_rects = {engine_app::shell::ButtonRect{112, {10, 10, 50, 20}}};
    shell->input.apply(ev::KeyPressed{Key(KeyKind::Escape)});
    // The move has to come before the press: a press carries no position and acts where the
    // pointer was left, here inside the button.
    shell->input.apply(ev::PointerMoved{20, 20});
    shell->input.apply(ev::ButtonPressed{engine_input::live::MouseButton::Left});
    time.at += 20ms;
    shell->drive_frame(loop, 640, 480);
    EXPECT_EQ(game.command_asks, 1);
    EXPECT_EQ(game.decided_asks, 1);
    EXPECT_EQ(game.decided_widgets.clicked, 112u);
    // Escape was applied first and is still first, so the events reach the game in the order they
    // arrived.
    EXPECT_EQ(game.decided_events.front(),
              engine_input::live::InputEvent(ev::KeyPressed{Key(KeyKind::Escape)}));
    EXPECT_TRUE(shell->local_commands.empty());
    EXPECT_EQ(shell->world->tick, tick);
    // The frame uses up its events even when they go to decided_input, so the next frame does not
    // see the same press again.
    EXPECT_TRUE(shell->input.events.empty());
}

// A frame's events begin where the last frame's ended: a press made before the
// frame's first move names the widget there, not the one under the pointer when
// the frame is read.
TEST_F(ShellDriver, APressBeforeTheFramesFirstMoveActsWhereTheLastFrameEnded) {
    namespace ev = engine_input::live::event;
    using engine_input::live::MouseButton;
    auto shell = prepare();
    engine_render::text::Overlay::Button row;
    row.id = 7;
    row.x = 10;
    row.y = 10;
    row.width = 50;
    row.height = 20;
    // The same rectangle is given twice because it is read in two ways: the overlays settle hover
    // and presses, the button rectangles settle clicks.
    shell->overlays = {row};
    shell->button_rects = {engine_app::shell::ButtonRect{7, {10, 10, 50, 20}}};
    // This frame only parks the pointer on the row. Its end position, (20, 20), is where the next
    // frame's events begin.
    shell->input.apply(ev::PointerMoved{20, 20});
    time.at += 20ms;
    shell->drive_frame(loop, 640, 480);
    EXPECT_EQ(game.command_widgets.hovered, 7u);

    // The press precedes the move and so belongs to (20, 20). The release happens over empty space
    // at (300, 300) and must not change which widget was pressed.
    shell->input.apply(ev::ButtonPressed{MouseButton::Left});
    shell->input.apply(ev::PointerMoved{300, 300});
    shell->input.apply(ev::ButtonReleased{MouseButton::Left});
    time.at += 20ms;
    shell->drive_frame(loop, 640, 480);
    const WidgetInput& widgets = game.command_widgets;
    EXPECT_EQ(widgets.pointer_before, (std::pair{20, 20}));
    // The 0 is the place of the press among the frame's events, and 7 is the row under the pointer
    // at that event.
    EXPECT_EQ(widgets.presses, (std::vector<PressedWidget>{{0, MouseButton::Left, 7u}}));
    EXPECT_EQ(widgets.clicked, 7u);
    // Hover follows the pointer at the end of the frame, so it is empty although the same frame
    // reports a click on the row.
    EXPECT_FALSE(widgets.hovered);
}

// The switch is taken up during a frame, where no caller waits for a result. The failure is
// therefore kept in shell->error and the loop is told to exit.
TEST_F(ShellDriver, ASceneThatDoesNotParseEndsPlayWithItsError) {
    auto shell = prepare();
    game.next_scene = SceneSwitch{"not a map", "broken.map", view, 9};
    shell->drive_frame(loop, 640, 480);
    EXPECT_TRUE(loop.exited);
    ASSERT_TRUE(shell->error);
}

TEST_F(ShellDriver, AWindowThatCannotBeMadeEndsTheLoop) {
    auto shell = prepare();
    // The shell asks for its window here, not in prepare_shell, which is why the shell could be
    // prepared without a display.
    shell->resumed(loop);
    EXPECT_TRUE(loop.exited);
    ASSERT_TRUE(shell->error);
    EXPECT_EQ(shell->error->code(), engine_core::ErrorCode::WindowUnavailable);
    // A search from the back limited to position 0 finds the text only at the very start, so this
    // tests the prefix. The shell adds its own words in front but keeps the error code it was
    // given.
    EXPECT_EQ(shell->error->message().rfind("cannot create a window: ", 0), 0u);
    // Without a window the driver does nothing at all.
    shell->redraw_requested = false;
    shell->about_to_wait(loop);
    EXPECT_FALSE(shell->redraw_requested);
}

// A rate of 0 has no step length, as that would be 1/0. The check comes before the build, so a
// refused start leaves the game untouched.
TEST_F(ShellDriver, AnInvalidTickRateIsRefusedBeforeTheGameIsAsked) {
    const PlaySettings play{.title = "t", .terrain = *map, .view = view, .tick_rate_hz = 0};
    auto shell = engine_app::shell::prepare_shell(game, play, time);
    ASSERT_FALSE(shell.ok());
    EXPECT_EQ(shell.error().code(), engine_core::ErrorCode::InvalidTickRate);
    EXPECT_EQ(game.builds, 0);
}

}  // namespace
