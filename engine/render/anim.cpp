/*
 * Plays cell animations from tick numbers and switches between them on triggers. A clip lists
 * cells and how long each is shown, a state adds frame events and transitions to a clip, and the
 * animator holds the states together with the current one and the tick it was entered. Nothing
 * advances by itself: the cell and event are computed from the tick passed in, and only a trigger
 * changes the animator. Events and transitions are kept sorted as they are added, because the
 * lookups use binary search.
 */
#include "engine/render/anim.hpp"

#include <algorithm>

namespace engine_render::anim {

using engine_core::EngineError;
using engine_core::error::ErrorCode;

engine_core::Result<Clip> Clip::create(std::vector<std::uint32_t> cells, std::uint32_t ticks_per_frame) {
    // Both checks protect later arithmetic, which divides by the tick count and takes a remainder
    // by the number of cells.
    if (cells.empty()) return EngineError(ErrorCode::InvalidArgument, "a clip needs at least one cell");
    if (ticks_per_frame == 0) {
        return EngineError(ErrorCode::InvalidArgument, "a clip frame is shown for at least one tick");
    }
    Clip clip;
    clip.cells = std::move(cells);
    clip.ticks_per_frame = ticks_per_frame;
    return clip;
}

std::uint64_t Clip::duration_ticks() const {
    // Widening before the multiplication keeps the product in 64 bits even where size_t is
    // narrower.
    return static_cast<std::uint64_t>(cells.size()) * ticks_per_frame;
}

namespace {

/// Inserts the entry at its place in a list sorted by `key`, or replaces the
/// entry with the same key.
template <class Entry, class Key>
void insert_sorted(std::vector<Entry>& list, Entry entry, Key Entry::*key) {
    // Finds the first entry whose key is not smaller. With keys 2 and 5, key 3 goes before 5,
    // while a second 5 replaces the old entry, so keys stay unique.
    auto at = std::lower_bound(list.begin(), list.end(), entry.*key,
                               [key](const Entry& e, const auto& k) { return e.*key < k; });
    if (at != list.end() && (*at).*key == entry.*key) {
        *at = entry;
    } else {
        list.insert(at, entry);
    }
}

}  // namespace

// Works only on an expiring state and moves it back out, which allows chained calls without
// copying the lists. A second event for the same frame replaces the first.
AnimState AnimState::on_frame(std::uint32_t frame, std::uint32_t event) && {
    insert_sorted(frame_events, FrameEvent{frame, event}, &FrameEvent::frame);
    return std::move(*this);
}

AnimState AnimState::on_trigger(std::uint32_t trigger, std::size_t target) && {
    // The target is stored unchecked, since a state does not know the list it will belong to.
    // Animator::create checks it.
    insert_sorted(transitions, Transition{trigger, target}, &Transition::trigger);
    return std::move(*this);
}

std::optional<std::uint32_t> AnimState::event_at(std::uint64_t elapsed) const {
    const std::uint64_t per_frame = clip.ticks_per_frame;
    // An event belongs to the first tick of its frame only. At 4 ticks per frame, elapsed 8 looks
    // up frame 2 and elapsed 9 gives none. The zero test must come before the remainder.
    if (per_frame == 0 || clip.cells.empty() || elapsed % per_frame != 0) return std::nullopt;
    // Wraps around with the clip, so events repeat on each pass: with 3 cells of 4 ticks, elapsed
    // 12 is frame 0 again.
    const auto frame = static_cast<std::uint32_t>((elapsed / per_frame) % clip.cells.size());
    auto at = std::lower_bound(frame_events.begin(), frame_events.end(), frame,
                               [](const FrameEvent& e, std::uint32_t f) { return e.frame < f; });
    if (at == frame_events.end() || at->frame != frame) return std::nullopt;
    return at->event;
}

const AnimState::Transition* AnimState::transition_for(std::uint32_t trigger) const {
    auto at = std::lower_bound(transitions.begin(), transitions.end(), trigger,
                               [](const Transition& t, std::uint32_t k) { return t.trigger < k; });
    if (at == transitions.end() || at->trigger != trigger) return nullptr;
    // Points into the transitions list, so it must not be kept across a change to that list.
    return &*at;
}

engine_core::Result<Animator> Animator::create(std::vector<AnimState> states, std::size_t start,
                                               std::uint64_t start_tick) {
    if (states.empty()) return EngineError(ErrorCode::InvalidArgument, "an animator needs at least one state");
    if (start >= states.size()) return EngineError(ErrorCode::InvalidArgument, "the start state is out of range");
    for (const AnimState& state : states) {
        // A clip built by hand around Clip::create would divide by zero later.
        if (state.clip.cells.empty() || state.clip.ticks_per_frame == 0) {
            return EngineError(ErrorCode::InvalidArgument,
                               "an animator state needs a clip with at least one cell and one tick per frame");
        }
        for (const AnimState::Transition& t : state.transitions) {
            // Once this holds, trigger can take a target as the current index without checking it
            // again.
            if (t.target >= states.size()) {
                return EngineError(ErrorCode::InvalidArgument, "a transition points at a state that does not exist");
            }
        }
    }
    return Animator(std::move(states), start, start_tick);
}

std::uint32_t Animator::cell(std::uint64_t tick) const {
    const Clip& clip = states_[current_].clip;
    // With 3 cells of 4 ticks, elapsed 17 is frame 4, which wraps to index 1. Clips therefore loop
    // until a trigger leaves the state.
    const std::uint64_t frame = elapsed(tick) / clip.ticks_per_frame;
    return clip.cells[static_cast<std::size_t>(frame % clip.cells.size())];
}

bool Animator::trigger(std::uint32_t trigger, std::uint64_t tick) {
    const AnimState::Transition* t = states_[current_].transition_for(trigger);
    if (t == nullptr) return false;
    current_ = t->target;
    // Entering a state restarts its clip from this tick, also when a transition leads back to the
    // same state. An unknown trigger returns earlier and leaves the running clip undisturbed.
    entered_at_ = tick;
    return true;
}

std::optional<std::uint32_t> Animator::event_at(std::uint64_t tick) const {
    // Nothing is remembered between calls: asking twice for one tick gives the event twice, and a
    // tick that is never asked for loses its event.
    return states_[current_].event_at(elapsed(tick));
}

}  // namespace engine_render::anim
