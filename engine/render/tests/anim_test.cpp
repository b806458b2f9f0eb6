// The animation state machine: cells and events over ticks, triggers, building.

#include <gtest/gtest.h>

#include <optional>

#include "engine/render/anim.hpp"

namespace {

using engine_render::anim::AnimState;
using engine_render::anim::Animator;
using engine_render::anim::Clip;

// A failed EXPECT_TRUE does not stop the helper, and the value is moved out right after it, so
// callers must pass at least one cell and at least one tick a frame. Clip::create refuses anything
// less.
Clip clip_of(std::vector<std::uint32_t> cells, std::uint32_t ticks) {
    auto c = Clip::create(std::move(cells), ticks);
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
}

/// Cells [4, 5, 6], 2 ticks a frame, an event 7 on frame 1, entered at tick 10.
Animator walking() {
    // Frame 1 starts two ticks after entry, at tick 12, and a whole pass takes 3 * 2 = 6 ticks.
    // The expected values in the tests that use this machine follow from those two numbers.
    auto a = Animator::create({AnimState(clip_of({4, 5, 6}, 2)).on_frame(1, 7)}, 0, 10);
    EXPECT_TRUE(a.ok());
    return std::move(a).value();
}

TEST(Animator, CellsLoopFromTheTickTheStateWasEntered) {
    const Animator a = walking();
    const struct {
        std::uint64_t tick;
        std::uint32_t cell;
    } cases[] = {{0, 4}, {5, 4}, {10, 4}, {11, 4}, {12, 5}, {13, 5}, {14, 6}, {16, 4}, {22, 4}, {24, 5}};
    // The cell comes from the ticks since entry, wrapped to one pass. Tick 24 is 14 ticks in, 14 %
    // 6 = 2, and 2 / 2 is frame 1, so cell 5. Ticks 0 and 5 lie before entry and show the first
    // frame.
    for (const auto& c : cases) EXPECT_EQ(a.cell(c.tick), c.cell) << "tick " << c.tick;
}

TEST(Animator, EventsFireOnTheFirstTickOfTheirFrameOnEveryPass) {
    const Animator a = walking();
    for (std::uint64_t tick = 0; tick < 40; ++tick) {
        // Expected at 12, 18, 24, 30 and 36. The tick >= 12 guard must come first: the subtraction
        // is unsigned, and its wrapped result would also be divisible by 6 at ticks 2 and 8.
        const bool fires = tick >= 12 && (tick - 12) % 6 == 0;
        EXPECT_EQ(a.event_at(tick), fires ? std::optional<std::uint32_t>(7) : std::nullopt) << "tick " << tick;
    }
}

TEST(AnimState, EventsOnFrameZeroAndBeyondTheClip) {
    // AnimState::event_at takes ticks since entry, while Animator::event_at takes absolute ticks.
    // With three frames of one tick, elapsed tick 3 is frame 0 of the second pass, so it gives
    // event 5 and not the 9 stored for frame 3.
    const AnimState s = AnimState(clip_of({1, 2, 3}, 1)).on_frame(3, 9).on_frame(0, 5);
    EXPECT_EQ(s.event_at(0), 5u);
    EXPECT_EQ(s.event_at(3), 5u);
    for (std::uint64_t e : {1u, 2u, 4u, 5u}) EXPECT_EQ(s.event_at(e), std::nullopt) << e;  // frame 3 never starts

    // A tick before the state was entered counts as its first tick.
    auto a = Animator::create({AnimState(clip_of({8, 9}, 3)).on_frame(0, 5)}, 0, 100);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->cell(20), 8u);
    EXPECT_EQ(a->event_at(20), 5u);
}

TEST(AnimState, ListsStaySortedAndTheLaterEntryForAKeyWins) {
    const AnimState s = AnimState(clip_of({1}, 1))
                            .on_trigger(5, 0)
                            .on_trigger(1, 2)
                            .on_trigger(3, 1)
                            .on_trigger(1, 4)
                            .on_frame(2, 20)
                            .on_frame(0, 10)
                            .on_frame(2, 21);
    // Trigger 1 was added twice, first to state 2 and then to state 4. The second call replaces
    // the first entry, which leaves three transitions from four calls, ordered by trigger and not
    // by call.
    EXPECT_EQ(s.transitions, (std::vector<AnimState::Transition>{{1, 4}, {3, 1}, {5, 0}}));
    EXPECT_EQ(s.frame_events, (std::vector<AnimState::FrameEvent>{{0, 10}, {2, 21}}));
}

TEST(Animator, TriggersMoveBetweenStatesAndRestart) {
    auto made = Animator::create({AnimState(clip_of({1, 2}, 1)).on_trigger(1, 1),
                                  AnimState(clip_of({7, 8, 9}, 1)).on_trigger(2, 1).on_trigger(3, 0)},
                                 0, 0);
    ASSERT_TRUE(made.ok());
    Animator a = std::move(made).value();

    EXPECT_FALSE(a.trigger(2, 5));  // no such transition in state 0: nothing changes
    EXPECT_EQ(a.current(), 0u);
    EXPECT_EQ(a.entered_at(), 0u);

    EXPECT_TRUE(a.trigger(1, 5));
    EXPECT_EQ(a.current(), 1u);
    EXPECT_EQ(a.entered_at(), 5u);
    // State 1 was entered at tick 5, so tick 6 is one tick in and shows its second cell.
    EXPECT_EQ(a.cell(6), 8u);

    // A transition to the current state still moves the entry tick. At tick 6 the cell goes from 8
    // back to 7, although the state index stays 1.
    EXPECT_TRUE(a.trigger(2, 6));  // to itself: restarts
    EXPECT_EQ(a.current(), 1u);
    EXPECT_EQ(a.entered_at(), 6u);
    EXPECT_EQ(a.cell(6), 7u);

    EXPECT_TRUE(a.trigger(3, 9));
    EXPECT_EQ(a.current(), 0u);
    EXPECT_EQ(a.cell(10), 2u);
}

TEST(Animator, BuildingRefusesBrokenMachines) {
    // Only state 1 has a transition, and it leads to target. Targets 0 and 1 exist, 2 is one past
    // the end.
    const auto two = [](std::size_t target) {
        std::vector<AnimState> v;
        v.push_back(AnimState(clip_of({1}, 1)));
        v.push_back(AnimState(clip_of({2}, 1)).on_trigger(0, target));
        return v;
    };
    // The empty list comes with start 5, which is out of range too, so its message shows that the
    // state count is checked first. The bad target is tried with both starts because transitions
    // are checked in every state, not just in the one the machine starts in.
    const struct {
        std::vector<AnimState> states;
        std::size_t start;
        const char* message;
    } cases[] = {
        {{}, 5, "an animator needs at least one state"},
        {two(0), 2, "the start state is out of range"},
        {two(2), 0, "a transition points at a state that does not exist"},
        {two(2), 1, "a transition points at a state that does not exist"},
    };
    for (const auto& c : cases) {
        auto a = Animator::create(c.states, c.start, 0);
        ASSERT_FALSE(a.ok()) << c.message;
        EXPECT_EQ(a.error().code(), engine_core::error::ErrorCode::InvalidArgument);
        EXPECT_EQ(a.error().message(), c.message);
    }
    auto ok = Animator::create(two(1), 1, 3);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->current(), 1u);
    EXPECT_EQ(ok->entered_at(), 3u);

    // A clip assembled by hand without cells cannot be played.
    AnimState empty(Clip{});
    empty.clip.cells.clear();
    EXPECT_FALSE(Animator::create({empty}, 0, 0).ok());
}

}  // namespace
