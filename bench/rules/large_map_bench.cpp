// Computer-against-computer matches on the two large maps: the full 36,000 steps of
// the match tool's limit, where the cost must follow the units' work rather than
// the map's area.

#include <benchmark/benchmark.h>

#include "bench/maps/large_maps.hpp"
#include "bench/rules/match_ticks.hpp"
#include "spiele/morvane/rules/tests/match_harness.hpp"

namespace {

using namespace morvane;

constexpr std::uint64_t kTicks = 36000;

void run_match(benchmark::State& state, const engine_assets::terrain::Terrain& map) {
    bench::time_match_ticks(
        state, kTicks, [&] { return harness::build_match(map, 1, false); },
        [&](const engine_sim::world::World& world) {
            state.counters["field_builds"] = static_cast<double>(world.scratch.field_builds);
            state.counters["field_expanded"] = static_cast<double>(world.scratch.field_expanded);
            state.counters["a_star_expanded"] = static_cast<double>(world.scratch.expanded);
        });
}

void BM_LargeRichMapMatch36000Ticks(benchmark::State& state) {
    static const auto map = bench_maps::rich_map();
    run_match(state, map);
}
BENCHMARK(BM_LargeRichMapMatch36000Ticks)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LargeSparseMapMatch36000Ticks(benchmark::State& state) {
    static const auto map = bench_maps::sparse_map();
    run_match(state, map);
}
BENCHMARK(BM_LargeSparseMapMatch36000Ticks)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
