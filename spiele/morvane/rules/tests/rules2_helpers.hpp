#pragma once
// Small helpers for the tests of production, harvesting, movement, combat,
// buildings and the computer player: running one system tick by tick and
// reading the log.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/system_types.hpp"

namespace morvane::testing {

using SystemFn = void (*)(engine_sim::world::World&, systems::Commands, engine_sim::events::EventLog&);

/// Runs the systems in order for `ticks` ticks, stamping the log like the schedule's step.
inline void run_ticks(engine_sim::world::World& world, engine_sim::events::EventLog& log,
                      std::initializer_list<SystemFn> fns, std::uint64_t ticks = 1) {
    for (std::uint64_t i = 0; i < ticks; ++i) {
        log.tick = world.tick;
        for (SystemFn fn : fns) fn(world, {}, log);
        world.tick += 1;
    }
}

/// The ticks of the events of one kind, in log order.
inline std::vector<std::uint64_t> ticks_of(const engine_sim::events::EventLog& log, std::string_view kind) {
    std::vector<std::uint64_t> out;
    for (const auto& e : log.events) {
        if (e.kind == kind) out.push_back(e.tick);
    }
    return out;
}

/// The values of the events of one kind, in log order.
inline std::vector<std::uint64_t> values_of(const engine_sim::events::EventLog& log, std::string_view kind) {
    std::vector<std::uint64_t> out;
    for (const auto& e : log.events) {
        if (e.kind == kind) out.push_back(e.value);
    }
    return out;
}

}  // namespace morvane::testing
