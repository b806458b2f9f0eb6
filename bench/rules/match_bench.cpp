// A computer-against-computer match on the small fair map: 36,000 ticks, the
// length of the match test's limit. A decided match goes on ticking what is left.

#include <benchmark/benchmark.h>

#include "bench/rules/match_ticks.hpp"
#include "spiele/morvane/rules/tests/match_harness.hpp"

namespace {

using namespace morvane;

constexpr std::uint64_t kTicks = 36000;

void BM_ComputerMatch36000Ticks(benchmark::State& state) {
    const auto map = harness::fair_map();
    {
        // The same match as the test: reported so an optimised build can be compared with it.
        auto world = harness::build_match(map, 481516, false);
        const harness::MatchResult result = harness::play(world, kTicks);
        state.counters["decided_at_tick"] = static_cast<double>(result.winner ? result.ticks : 0);
        state.counters["winner"] = static_cast<double>(result.winner.value_or(-2));
    }
    bench::time_match_ticks(
        state, kTicks, [&] { return harness::build_match(map, 481516, false); },
        [](const engine_sim::world::World&) {});
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(kTicks) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComputerMatch36000Ticks)->Unit(benchmark::kMillisecond);

}  // namespace
