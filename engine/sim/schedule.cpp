/*
 * Keeps systems as function pointers in the order they were added and runs them one after another.
 * Names and systems are parallel vectors, and the index maps a name to its position in both, so
 * the three must grow together, as they do in add. step puts the tick bookkeeping around a run.
 */
#include "engine/sim/schedule.hpp"

#include <fmt/format.h>

#include <limits>

#include "engine/core/text.hpp"

namespace engine_sim::schedule {

engine_core::Result<void> Schedule::add(std::string_view name, System system) {
    if (index.contains(name)) {
        return engine_core::EngineError(
                   engine_core::ErrorCode::SystemNameDuplicate,
                   fmt::format("a system named {} is already registered in this schedule", name))
            .with_hint("system names appear in engine state and must each name one system");
    }
    // Read before the push, the size is the new system's own position: 2 for the third one added.
    index.insert(name, systems.size());
    names.push_back(name);
    systems.push_back(system);
    return {};
}

void Schedule::run(world::World& world, std::span<const command::PlayerCommand> commands,
                   events::EventLog& log) const {
    // Order matters: a system works on the world and log as the systems before it left them.
    for (System system : systems) system(world, commands, log);
}

std::string Schedule::debug(bool alternate) const {
    if (!alternate) {
        std::string out = "Schedule { names: [";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) out += ", ";
            out += engine_core::text::quoted(names[i]);
        }
        return out + "] }";
    }
    std::string out = "Schedule {\n    names: [";
    if (names.empty()) return out + "],\n}";
    out += "\n";
    for (std::string_view name : names) out += "        " + engine_core::text::quoted(name) + ",\n";
    return out + "    ],\n}";
}

std::ostream& operator<<(std::ostream& out, const Schedule& schedule) { return out << schedule.debug(); }

void step(world::World& world, const Schedule& schedule,
          std::span<const command::PlayerCommand> commands, events::EventLog& log) {
    // Stamped before the run, so systems push their events into a log that already carries the
    // current tick.
    log.tick = world.tick;
    schedule.run(world, commands, log);
    // At the largest value the tick stays where it is instead of wrapping to 0.
    if (world.tick != std::numeric_limits<std::uint64_t>::max()) ++world.tick;
}

}  // namespace engine_sim::schedule
