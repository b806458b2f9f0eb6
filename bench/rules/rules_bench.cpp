#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/time.hpp"
#include "engine/sim/schedule.hpp"
#include "spiele/morvane/rules/commands.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/movement.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/registration.hpp"
#include "spiele/morvane/rules/schedule.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace {

using namespace morvane;

engine_sim::world::World open_world(std::uint32_t edge) {
    engine_sim::world::World world(engine_core::expect(engine_core::time::TickRate::create(60), "rate"), 1);
    engine_core::expect(parts::register_game_components(world.ecs), "components");
    world.nav = *engine_sim::nav::NavGrid::filled(edge, edge, 2);
    return world;
}

void add_units(engine_sim::world::World& world, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = world.ecs.spawn();
        (void)world.ecs.insert(e, parts::Position{static_cast<float>(i % 90), static_cast<float>(i / 90 % 90)});
        (void)world.ecs.insert(e, parts::Owner{static_cast<std::uint8_t>(i % 2)});
        (void)world.ecs.insert(e, parts::Unit{i % 3 == 0 ? parts::UnitKind::Ernter : parts::UnitKind::Schuetze});
        (void)world.ecs.insert(e, parts::Order::idle());
    }
}

// A tick of a large match with only explosions to expire: the cost of walking past everything else.
void BM_ScheduleStepQuietMatch(benchmark::State& state) {
    engine_sim::world::World world = open_world(96);
    add_units(world, static_cast<std::uint32_t>(state.range(0)));
    for (std::uint32_t i = 0; i < 64; ++i) {
        const auto e = world.ecs.spawn();
        (void)world.ecs.insert(e, parts::Position{1.0f, 1.0f});
        (void)world.ecs.insert(e, revidaror::explosion::Explosion{1u << 30});
    }
    const auto schedule = engine_core::expect(systems::schedule(), "schedule");
    engine_sim::events::EventLog log{{}, 1000, 0, 0};
    for (auto _ : state) {
        engine_sim::schedule::step(world, schedule, {}, log);
        benchmark::DoNotOptimize(world.tick);
    }
}
BENCHMARK(BM_ScheduleStepQuietMatch)->Arg(1000)->Arg(10000);

// One group order to every unit of a player.
void BM_SendGroup(benchmark::State& state) {
    engine_sim::world::World world = open_world(96);
    add_units(world, static_cast<std::uint32_t>(state.range(0)));
    engine_sim::events::EventLog log{{}, 1u << 30, 0, 0};
    for (auto _ : state) {
        log.events.clear();
        systems::send_group(world, 0, 96 * 50 + 50, systems::Group::Others, log);
        benchmark::DoNotOptimize(log.events.size());
    }
}
BENCHMARK(BM_SendGroup)->Arg(1000)->Arg(10000);

// Separation of a crowd of idle units standing in overlapping pairs, each side in its
// own half of the map, so every unit looks for an enemy near it and finds none.
void BM_SeparateCrowd(benchmark::State& state) {
    engine_sim::world::World world = open_world(96);
    const auto count = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t pair = i / 2;
        const auto player = static_cast<std::uint8_t>(pair % 2);
        const std::uint32_t slot = pair / 2;
        const float x = static_cast<float>(slot % 40 + (player == 0 ? 2 : 54));
        const float y = static_cast<float>(slot / 40 % 90 + 2) + (i % 2 == 0 ? 0.0f : 0.1f);
        const auto e = world.ecs.spawn();
        (void)world.ecs.insert(e, parts::Position{x, y});
        (void)world.ecs.insert(e, parts::Owner{player});
        (void)world.ecs.insert(e, parts::Unit{parts::UnitKind::Schuetze});
        (void)world.ecs.insert(e, parts::Order::idle());
    }
    const auto placed = world.ecs.collect1<parts::Position>();
    engine_sim::events::EventLog log{{}, 1000, 0, 0};
    for (auto _ : state) {
        systems::separate_units(world, {}, log);
        // Pushed units would drift apart and stop looking for enemies: put them back.
        state.PauseTiming();
        for (const auto& [id, position] : placed)
            *world.ecs.get_mut<parts::Position>(id) = position;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SeparateCrowd)->Arg(1000)->Arg(5000);

// Ring searches around a walled-in tile (all five rings visited).
void BM_FreeTileNearWalledIn(benchmark::State& state) {
    engine_sim::world::World world = open_world(96);
    for (std::uint32_t y = 40; y <= 60; ++y) {
        for (std::uint32_t x = 40; x <= 60; ++x) world.nav.cells[y * 96 + x] = 0;
    }
    for (auto _ : state) benchmark::DoNotOptimize(build::free_tile_near(world, 50 * 96 + 50));
}
BENCHMARK(BM_FreeTileNearWalledIn);

}  // namespace
