#pragma once
// The timed part of a whole-match benchmark: a fresh match world per iteration,
// built outside the timing, then the computer turns and steps of every tick.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/ai.hpp"
#include "spiele/morvane/rules/schedule.hpp"

namespace morvane::bench {

/// Times `ticks` steps of the world `make_world()` returns, a new one for each
/// iteration, and hands the last world played to `after` (for counters).
template <typename MakeWorld, typename After>
void time_match_ticks(benchmark::State& state, std::uint64_t ticks, MakeWorld make_world,
                      After after) {
    const auto schedule = engine_core::expect(systems::schedule(), "schedule");
    std::vector<engine_sim::command::PlayerCommand> commands;
    for (auto _ : state) {
        state.PauseTiming();
        engine_sim::world::World world = make_world();
        engine_sim::events::EventLog log{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};
        state.ResumeTiming();
        for (std::uint64_t t = 0; t < ticks; ++t) {
            commands.clear();
            ai::all_computer_commands(world, commands);
            engine_sim::schedule::step(world, schedule, commands, log);
            log.events.clear();
        }
        benchmark::DoNotOptimize(world.tick);
        after(world);
    }
}

}  // namespace morvane::bench
