// The sounds the game synthesises at start-up, and the scatter of props over the
// built-in map that every match set-up runs.

#include <benchmark/benchmark.h>

#include "engine/assets/terrain.hpp"
#include "spiele/morvane/game/builtin_map.hpp"
#include "spiele/morvane/klang/musik.hpp"
#include "spiele/morvane/klang/synth.hpp"
#include "spiele/morvane/look/prop_scatter.hpp"

namespace {

// Both tracks are synthesised afresh in each iteration, so the reported time is their sum,
// including freeing the samples at the end of the iteration.
void BM_BothMusicLoops(benchmark::State& state) {
    for (auto _ : state) {
        auto calm = morvane::musik::ruhe_track();
        auto battle = morvane::musik::kampf_track();
        // Handing over the sample pointers keeps the compiler from dropping synthesis whose result
        // nothing else reads.
        benchmark::DoNotOptimize(calm.samples.data());
        benchmark::DoNotOptimize(battle.samples.data());
    }
}
BENCHMARK(BM_BothMusicLoops)->Unit(benchmark::kMillisecond);

void BM_SoundEffects(benchmark::State& state) {
    for (auto _ : state) {
        auto chime = morvane::synth::built_chime();
        auto blip = morvane::synth::credit_blip();
        benchmark::DoNotOptimize(chime.samples.data());
        benchmark::DoNotOptimize(blip.samples.data());
    }
}
BENCHMARK(BM_SoundEffects)->Unit(benchmark::kMicrosecond);

void BM_PropScatterBuiltinMap(benchmark::State& state) {
    // The built-in map is parsed once ahead of the loop, so only the scatter is timed. The map is
    // const and each iteration starts from the same input.
    const auto map = engine_core::expect(
        engine_assets::terrain::Terrain::parse_text(morvane::karten::builtin_map_text(), "<built in>"), "map");
    for (auto _ : state) {
        auto props = morvane::look::prop_field(map);
        benchmark::DoNotOptimize(props.data());
    }
}
BENCHMARK(BM_PropScatterBuiltinMap)->Unit(benchmark::kMicrosecond);

}  // namespace
