#pragma once
// Animation clips: sheet cells shown one after another, each for a number of
// ticks, and a small state machine over looping clips with frame events and
// triggered transitions. Free of GPU code so that the game rules can use them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/result.hpp"

namespace engine_render::anim {

struct Clip {
    /// Fails with INVALID_ARGUMENT for an empty cell list ("a clip needs at least
    /// one cell"), then for 0 ticks ("a clip frame is shown for at least one tick").
    static engine_core::Result<Clip> create(std::vector<std::uint32_t> cells, std::uint32_t ticks_per_frame);

    /// Ticks the clip lasts once: cells * ticks_per_frame (64 bits).
    std::uint64_t duration_ticks() const;

    std::vector<std::uint32_t> cells;
    std::uint32_t ticks_per_frame = 1;
};

/// A looping clip with events raised when given frames start and transitions
/// taken on triggers. Both lists stay sorted, with at most one entry per key.
struct AnimState {
    struct FrameEvent {
        std::uint32_t frame;
        std::uint32_t event;
        bool operator==(const FrameEvent&) const = default;
    };
    struct Transition {
        std::uint32_t trigger;
        std::size_t target;
        bool operator==(const Transition&) const = default;
    };

    explicit AnimState(Clip c) : clip(std::move(c)) {}

    /// Adds the event to the frame, replacing an event already there.
    AnimState on_frame(std::uint32_t frame, std::uint32_t event) &&;
    /// Adds the transition for the trigger, replacing one already there.
    AnimState on_trigger(std::uint32_t trigger, std::size_t target) &&;

    /// The event of the frame that starts at `elapsed` ticks from the state's start.
    std::optional<std::uint32_t> event_at(std::uint64_t elapsed) const;
    /// The transition for the trigger, if any.
    const Transition* transition_for(std::uint32_t trigger) const;

    Clip clip;
    std::vector<FrameEvent> frame_events;  // ascending by frame
    std::vector<Transition> transitions;   // ascending by trigger
};

/// Runs a machine over states; time is given by the caller on every call.
class Animator {
public:
    /// Fails with INVALID_ARGUMENT without states, for a start index out of
    /// range, or for a transition to a state that does not exist.
    static engine_core::Result<Animator> create(std::vector<AnimState> states, std::size_t start,
                                                std::uint64_t start_tick);

    /// The sheet cell to show at the tick.
    std::uint32_t cell(std::uint64_t tick) const;
    /// Takes the current state's transition for the trigger, entering its target
    /// at the tick (a transition to the current state restarts it). False, and
    /// nothing changes, when the current state has none.
    bool trigger(std::uint32_t trigger, std::uint64_t tick);
    /// The event that fires at the tick, if any.
    std::optional<std::uint32_t> event_at(std::uint64_t tick) const;

    const std::vector<AnimState>& states() const { return states_; }
    std::size_t current() const { return current_; }
    std::uint64_t entered_at() const { return entered_at_; }

private:
    Animator(std::vector<AnimState> states, std::size_t current, std::uint64_t entered_at)
        : states_(std::move(states)), current_(current), entered_at_(entered_at) {}
    /// Ticks since the current state was entered; 0 for an earlier tick.
    std::uint64_t elapsed(std::uint64_t tick) const { return tick < entered_at_ ? 0 : tick - entered_at_; }

    std::vector<AnimState> states_;
    std::size_t current_;
    std::uint64_t entered_at_;
};

}  // namespace engine_render::anim
