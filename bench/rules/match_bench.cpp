// A computer-against-computer match on the small fair map: 36,000 ticks, the
// length of the match test's limit. A decided match goes on ticking what is left.

#include <benchmark/benchmark.h>

#include "spiele/morvane/rules/tests/match_harness.hpp"

namespace {

using namespace morvane;

constexpr std::uint64_t kTicks = 36000;

void BM_ComputerMatch36000Ticks(benchmark::State& state) {
    const auto map = harness::fair_map();
    const auto schedule = engine_core::expect(systems::schedule(), "schedule");
    std::vector<engine_sim::command::PlayerCommand> commands;
    {
        // The same match as the test: reported so an optimised build can be compared with it.
        auto world = harness::build_match(map, 481516, false);
        const harness::MatchResult result = harness::play(world, kTicks);
        state.counters["decided_at_tick"] = static_cast<double>(result.winner ? result.ticks : 0);
        state.counters["winner"] = static_cast<double>(result.winner.value_or(-2));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto world = harness::build_match(map, 481516, false);
        engine_sim::events::EventLog log{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};
        state.ResumeTiming();
        for (std::uint64_t t = 0; t < kTicks; ++t) {
            commands.clear();
            ai::all_computer_commands(world, commands);
            engine_sim::schedule::step(world, schedule, commands, log);
            log.events.clear();
        }
        benchmark::DoNotOptimize(world.tick);
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(kTicks) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComputerMatch36000Ticks)->Unit(benchmark::kMillisecond);

}  // namespace
