#pragma once
// A schedule is the fixed, named sequence of systems that makes up one tick, and
// step() is the single place where a tick happens.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/lookup.hpp"
#include "engine/core/result.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::schedule {

/// A system: a plain function without captured state. Systems cannot fail; they
/// change the world and push events.
using System = void (*)(world::World& world, std::span<const command::PlayerCommand> commands,
                        events::EventLog& log);

class Schedule {
public:
    Schedule() = default;

    /// Appends a system under a name that lives for the whole program; a name already
    /// taken fails with SYSTEM_NAME_DUPLICATE and leaves the schedule unchanged.
    engine_core::Result<void> add(std::string_view name, System system);

    /// Runs every system once in order, touching neither the world's nor the log's tick.
    void run(world::World& world, std::span<const command::PlayerCommand> commands,
             events::EventLog& log) const;

    /// Debug form: Schedule { names: ["a", "b"] } (multi-line when `alternate`).
    std::string debug(bool alternate = false) const;

    std::vector<std::string_view> names;
    std::vector<System> systems;
    /// Each name's position; only ever looked up, never iterated.
    engine_core::lookup::LookupMap<std::string_view, std::size_t> index;
};

std::ostream& operator<<(std::ostream& out, const Schedule& schedule);

/// One tick: stamps the log with the world's tick, runs every system in order with
/// the same command list, then adds one to the world's tick (saturating).
void step(world::World& world, const Schedule& schedule,
          std::span<const command::PlayerCommand> commands, events::EventLog& log);

}  // namespace engine_sim::schedule
