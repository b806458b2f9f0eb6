// Reading, checksumming and flooding the largest map the text form allows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/pcg32.hpp"

namespace {

using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;

// A 1024x1024 map: mostly open ground with scattered blocking tiles and fields.
const Terrain& largest_map() {
    // Built on the first call and shared by every benchmark here. Each one fetches the map before
    // its timing loop, so the building is not timed.
    static const Terrain map = [] {
        constexpr std::uint32_t edge = 1024;
        engine_core::pcg32::Pcg32 rng(481516);
        std::vector<Ground> ground(edge * edge);
        std::vector<std::uint8_t> amounts(edge * edge);
        for (std::size_t i = 0; i < ground.size(); ++i) {
            const std::uint32_t r = rng.next_u32() % 100;
            // One draw from 0 to 99 picks the ground: 0 to 7 is cliff, 8 to 11 water, 12 to 15
            // tree. The remaining 84 values are spread over the enum values 0 to 2, so 16 gives 1,
            // 17 gives 2 and 18 gives 0.
            ground[i] = r < 8 ? Ground::Cliff : r < 12 ? Ground::Water : r < 16 ? Ground::Tree
                                                   : static_cast<Ground>(r % 3);
            // About one tile in seven draws an amount from 0 to 12. The second draw happens only
            // on a hit, so tiles use up two or three random numbers, and a change here shifts the
            // ground and amounts of all later tiles.
            amounts[i] = static_cast<std::uint8_t>(rng.next_u32() % 7 == 0 ? rng.next_u32() % 13 : 0);
        }
        // The two corners are the start tiles handed to from_parts below. They are set after the
        // random fill, which may have put a cliff or water there.
        ground[0] = Ground::Road;
        ground[edge * edge - 1] = Ground::Road;
        std::vector<std::uint32_t> blossoms;
        for (std::uint32_t i = 0; i < edge * edge; i += 997) blossoms.push_back(i);
        return engine_core::expect(Terrain::from_parts(edge, edge, 2, 7, std::move(ground),
                                                       std::move(amounts), {0, edge * edge - 1},
                                                       std::move(blossoms)),
                                   "the benchmark map is valid");
    }();
    return map;
}

void BM_ParseText1024(benchmark::State& state) {
    const std::string text = largest_map().to_text();
    for (auto _ : state) {
        auto map = Terrain::parse_text(text, "bench.map");
        benchmark::DoNotOptimize(map);
    }
    // The text is the same in every iteration, so iterations times its size is the total parsed,
    // reported as a byte rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseText1024)->Unit(benchmark::kMillisecond);

void BM_ParseAndChecksum1024(benchmark::State& state) {
    const std::string text = largest_map().to_text();
    for (auto _ : state) {
        auto map = engine_core::expect(Terrain::parse_text(text, "bench.map"), "parses");
        benchmark::DoNotOptimize(map.checksum());
    }
}
BENCHMARK(BM_ParseAndChecksum1024)->Unit(benchmark::kMillisecond);

void BM_Checksum1024(benchmark::State& state) {
    const Terrain& map = largest_map();
    for (auto _ : state) benchmark::DoNotOptimize(map.checksum());
}
BENCHMARK(BM_Checksum1024)->Unit(benchmark::kMillisecond);

void BM_ToText1024(benchmark::State& state) {
    const Terrain& map = largest_map();
    for (auto _ : state) benchmark::DoNotOptimize(map.to_text());
}
BENCHMARK(BM_ToText1024)->Unit(benchmark::kMillisecond);

void BM_Flood1024(benchmark::State& state) {
    const Terrain& map = largest_map();
    for (auto _ : state) benchmark::DoNotOptimize(map.reachable_tiles());
}
BENCHMARK(BM_Flood1024)->Unit(benchmark::kMillisecond);

}  // namespace
