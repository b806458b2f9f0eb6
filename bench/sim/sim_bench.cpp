// Path finding and demo tick costs.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/pcg32.hpp"
#include "engine/sim/demo.hpp"
#include "engine/sim/demo_nearest.hpp"
#include "engine/sim/nav.hpp"
#include "engine/sim/schedule.hpp"

namespace nav = engine_sim::nav;

namespace {

std::uint32_t cell(const nav::NavGrid& grid, std::uint32_t x, std::uint32_t y) { return y * grid.width + x; }

/// Walls on every fourth column, open alternately at the bottom and at the top: the
/// way winds through the whole grid.
nav::NavGrid maze(std::uint32_t size) {
    nav::NavGrid grid = *nav::NavGrid::filled(size, size, 1);
    bool gap_at_bottom = true;
    for (std::uint32_t x = 2; x + 1 < size; x += 4) {
        for (std::uint32_t y = 0; y < size; ++y) {
            const bool gap = gap_at_bottom ? y >= size - 2 : y < 2;
            if (!gap) grid.set_cost(cell(grid, x, y), 0);
        }
        gap_at_bottom = !gap_at_bottom;
    }
    return grid;
}

void run_a_star(benchmark::State& state, const nav::NavGrid& grid, std::uint32_t start, std::uint32_t goal) {
    nav::PathScratch scratch;
    std::vector<std::uint32_t> path;
    if (!nav::a_star(grid, scratch, start, goal, path)) state.SkipWithError("no path");
    const std::uint64_t expanded_before = scratch.expanded;
    const std::uint64_t searches_before = scratch.searches;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nav::a_star(grid, scratch, start, goal, path));
    }
    state.counters["expanded"] = static_cast<double>(scratch.expanded - expanded_before) /
                                 static_cast<double>(scratch.searches - searches_before);
    state.counters["path"] = static_cast<double>(path.size());
}

void BM_AStarOpen256(benchmark::State& state) {
    const nav::NavGrid grid = *nav::NavGrid::filled(256, 256, 1);
    run_a_star(state, grid, cell(grid, 0, 0), cell(grid, 255, 255));
}
BENCHMARK(BM_AStarOpen256)->Unit(benchmark::kMicrosecond);

void BM_AStarOpen256Skewed(benchmark::State& state) {
    const nav::NavGrid grid = *nav::NavGrid::filled(256, 256, 1);
    run_a_star(state, grid, cell(grid, 0, 20), cell(grid, 255, 200));
}
BENCHMARK(BM_AStarOpen256Skewed)->Unit(benchmark::kMicrosecond);

void BM_AStarMaze256(benchmark::State& state) {
    const nav::NavGrid grid = maze(256);
    run_a_star(state, grid, cell(grid, 0, 0), cell(grid, 255, 255));
}
BENCHMARK(BM_AStarMaze256)->Unit(benchmark::kMicrosecond);

void BM_AStarOpen96(benchmark::State& state) {
    const nav::NavGrid grid = *nav::NavGrid::filled(96, 96, 1);
    run_a_star(state, grid, cell(grid, 0, 0), cell(grid, 95, 95));
}
BENCHMARK(BM_AStarOpen96)->Unit(benchmark::kMicrosecond);

void BM_AStarOpen96Skewed(benchmark::State& state) {
    const nav::NavGrid grid = *nav::NavGrid::filled(96, 96, 1);
    run_a_star(state, grid, cell(grid, 0, 10), cell(grid, 95, 80));
}
BENCHMARK(BM_AStarOpen96Skewed)->Unit(benchmark::kMicrosecond);

// The costliest pair found on an open 96x96 grid: a coarse sweep of every fifth
// row and column for both ends, then a search of the neighbourhood of the worst.
// It expands 2,351 cells: the whole band of equally cheap ways.
void BM_AStarOpen96WorstPair(benchmark::State& state) {
    const nav::NavGrid grid = *nav::NavGrid::filled(96, 96, 1);
    run_a_star(state, grid, cell(grid, 0, 0), cell(grid, 95, 48));
}
BENCHMARK(BM_AStarOpen96WorstPair)->Unit(benchmark::kMicrosecond);

void BM_FlowFieldRebuild256(benchmark::State& state) {
    const nav::NavGrid grid = *nav::NavGrid::filled(256, 256, 1);
    nav::PathScratch scratch;
    nav::FlowField field;
    for (auto _ : state) {
        field.rebuild(grid, scratch, cell(grid, 128, 128));
        benchmark::DoNotOptimize(field.cost.data());
    }
}
BENCHMARK(BM_FlowFieldRebuild256)->Unit(benchmark::kMillisecond);

void BM_DemoTicks10000(benchmark::State& state) {
    const auto rate = *engine_core::time::TickRate::create(60);
    const auto schedule = *engine_sim::demo::schedule();
    for (auto _ : state) {
        auto world = *engine_sim::demo::skirmish(rate, 1);
        engine_sim::events::EventLog log{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};
        for (int i = 0; i < 10000; ++i) engine_sim::schedule::step(world, schedule, {}, log);
        benchmark::DoNotOptimize(world.tick);
    }
}
BENCHMARK(BM_DemoTicks10000)->Unit(benchmark::kMillisecond);

// 4,000 units ordered into the arena by commands on the first step, then 99 more
// steps of walking, firing and dying.
void BM_Demo4000SpawnedUnits100Steps(benchmark::State& state) {
    const auto rate = *engine_core::time::TickRate::create(60);
    const auto schedule = *engine_sim::demo::schedule();
    std::vector<engine_sim::command::PlayerCommand> spawns;
    engine_core::pcg32::Pcg32 rng(4000);
    for (int i = 0; i < 4000; ++i) {
        const float x = rng.next_f32() * 24.0f - 12.0f;
        const float y = rng.next_f32() * 24.0f - 12.0f;
        spawns.push_back({engine_sim::command::Command{engine_sim::command::Command::SpawnUnit{x, y}},
                          static_cast<std::uint8_t>(i & 1)});
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto world = *engine_sim::demo::skirmish(rate, 1);
        engine_sim::events::EventLog log{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};
        state.ResumeTiming();
        engine_sim::schedule::step(world, schedule, spawns, log);
        for (int i = 1; i < 100; ++i) engine_sim::schedule::step(world, schedule, {}, log);
        benchmark::DoNotOptimize(world.tick);
    }
}
BENCHMARK(BM_Demo4000SpawnedUnits100Steps)->Unit(benchmark::kMillisecond);

// The nearest-enemy grid alone, over 4,000 units of two teams spread over the arena
// as in the benchmark above: made once, then asked once by every unit the question
// seeking asks (is an enemy in range?) or the one firing asks (which enemy in range
// is nearest?).
template <typename Ask>
void run_enemy_questions(benchmark::State& state, const Ask& ask) {
    std::vector<engine_sim::demo::UnitRow> rows;
    engine_core::pcg32::Pcg32 rng(4000);
    for (std::uint32_t i = 0; i < 4000; ++i) {
        const float x = rng.next_f32() * 24.0f - 12.0f;
        const float y = rng.next_f32() * 24.0f - 12.0f;
        rows.emplace_back(engine_ecs::entity::EntityId{i, 0}, engine_sim::demo::Position{x, y},
                          engine_sim::demo::Team{static_cast<std::uint8_t>(i & 1)},
                          engine_sim::demo::Health{30, 30});
    }
    for (auto _ : state) {
        const engine_sim::demo::EnemyFinder finder(rows);
        std::size_t answered = 0;
        for (std::size_t row = 0; row < rows.size(); ++row) answered += ask(finder, row) ? 1 : 0;
        benchmark::DoNotOptimize(answered);
    }
}

void BM_EnemyInRange4000(benchmark::State& state) {
    run_enemy_questions(state, [](const engine_sim::demo::EnemyFinder& finder, std::size_t row) {
        return finder.surely_enemy_within(row, engine_sim::demo::kRange);
    });
}
BENCHMARK(BM_EnemyInRange4000)->Unit(benchmark::kMicrosecond);

void BM_NearestEnemyInRange4000(benchmark::State& state) {
    run_enemy_questions(state, [](const engine_sim::demo::EnemyFinder& finder, std::size_t row) {
        return finder.nearest(row, engine_sim::demo::kRange).has_value();
    });
}
BENCHMARK(BM_NearestEnemyInRange4000)->Unit(benchmark::kMicrosecond);

}  // namespace
