/*
 * Appends events up to the log's bound and answers queries by scanning the whole list in order.
 */
#include "engine/sim/events.hpp"

namespace engine_sim::events {
namespace {

// The player is tested for presence before it is read, so events without one never match.
bool belongs(const Event& event, std::string_view kind, engine_core::ids::PlayerId player) {
    return event.kind == kind && event.player.has_value() && *event.player == player;
}

}  // namespace

void EventLog::push(std::string_view kind, std::optional<engine_core::ids::PlayerId> player,
                    std::optional<engine_ecs::entity::EntityId> entity,
                    std::optional<engine_ecs::entity::EntityId> other, std::uint64_t value) {
    // With max = 2, a third push leaves two events and raises dropped to 1; a max of 0 refuses
    // everything.
    if (events.size() >= max) {
        ++dropped;
        return;
    }
    events.push_back(Event{kind, tick, value, entity, other, player});
}

std::uint64_t EventLog::count_of(std::string_view kind) const {
    std::uint64_t n = 0;
    for (const Event& event : events) n += event.kind == kind ? 1 : 0;
    return n;
}

std::uint64_t EventLog::count_of_for(std::string_view kind, engine_core::ids::PlayerId player) const {
    std::uint64_t n = 0;
    for (const Event& event : events) n += belongs(event, kind, player) ? 1 : 0;
    return n;
}

std::vector<const Event*> EventLog::of_kind_for(std::string_view kind,
                                                engine_core::ids::PlayerId player) const {
    std::vector<const Event*> out;
    for (const Event& event : events) {
        // Points into the vector's own storage, so a later push that reallocates it leaves these
        // pointers dangling.
        if (belongs(event, kind, player)) out.push_back(&event);
    }
    return out;
}

}  // namespace engine_sim::events
