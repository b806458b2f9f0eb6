#pragma once
// The event log of one run: an append-only, bounded list of what happened during
// the ticks. Systems push events; the run's owner reads them afterwards. A full
// log refuses further events silently and counts them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/ids.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_sim::events {

/// The bound every creator of a log in this engine uses.
inline constexpr std::uint64_t kDefaultMaxEvents = 100000;

struct Event {
    /// The event word; must name text that lives for the whole program. Compared by content.
    std::string_view kind;
    std::uint64_t tick = 0;
    std::uint64_t value = 0;
    std::optional<engine_ecs::entity::EntityId> entity;
    std::optional<engine_ecs::entity::EntityId> other;
    std::optional<engine_core::ids::PlayerId> player;

    bool operator==(const Event&) const = default;
};

/// Built as a literal by the run's owner: EventLog{{}, kDefaultMaxEvents, 0, 0}.
struct EventLog {
    std::vector<Event> events;
    std::uint64_t max = 0;
    std::uint64_t dropped = 0;
    /// Stamped on every event pushed from now on; the tick step sets it.
    std::uint64_t tick = 0;

    void push(std::string_view kind, std::optional<engine_core::ids::PlayerId> player,
              std::optional<engine_ecs::entity::EntityId> entity,
              std::optional<engine_ecs::entity::EntityId> other, std::uint64_t value);

    std::uint64_t count_of(std::string_view kind) const;
    /// Events of `kind` that carry `player`; events without a player never count.
    std::uint64_t count_of_for(std::string_view kind, engine_core::ids::PlayerId player) const;
    /// The events `count_of_for` counts, in log order; the pointers borrow the log.
    std::vector<const Event*> of_kind_for(std::string_view kind,
                                          engine_core::ids::PlayerId player) const;
};

}  // namespace engine_sim::events
