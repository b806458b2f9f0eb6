// The entity world's hot paths over 100,000 entities, beside a plain vector baseline.
#include <benchmark/benchmark.h>

#include <tuple>
#include <vector>

#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/tests/fixtures.hpp"
#include "engine/ecs/world.hpp"

namespace {

// The tests' small component types, with the same fields and forms.
using ecs_test::Hp;
using ecs_test::Pos;
using ecs_test::Vel;
using engine_core::checksum::ChecksumHasher;
using engine_ecs::entity::EntityId;
using engine_ecs::snapshot::SnapshotRegistry;
using engine_ecs::world::World;

constexpr int kEntities = 100000;

// Call this before fill(), which inserts these three types. The snapshot benchmarks keep the
// returned registry to save and load with; the others call this for its effect on the world and
// drop the result.
SnapshotRegistry register_all(World& world) {
    SnapshotRegistry registry;
    engine_core::expect(registry.register_serializable<Pos>(world, "bench.pos"), "register Pos");
    engine_core::expect(registry.register_serializable<Vel>(world, "bench.vel"), "register Vel");
    engine_core::expect(registry.register_serializable<Hp>(world, "bench.hp"), "register Hp");
    return registry;
}

// The components go in one at a time, so each entity passes through the sets {Pos} and {Pos, Vel}
// before it reaches {Pos, Vel, Hp}. The time of BM_Spawn100kThreeComponents includes those steps.
void fill(World& world, int count) {
    for (int i = 0; i < count; ++i) {
        const EntityId e = world.spawn();
        // Indices below 100000 are exactly representable in a float, so each entity gets a
        // distinct position.
        const float f = static_cast<float>(i);
        engine_core::expect(world.insert(e, Pos{f, -f}), "insert Pos");
        engine_core::expect(world.insert(e, Vel{0.5f, 0.25f}), "insert Vel");
        engine_core::expect(world.insert(e, Hp{i, 100}), "insert Hp");
    }
}

void BM_Spawn100kThreeComponents(benchmark::State& state) {
    for (auto _ : state) {
        // A new world for each iteration means that spawning starts from empty storage; creating
        // it and registering the types are timed too.
        World world;
        engine_core::expect(world.register_component<Pos>(), "register Pos");
        engine_core::expect(world.register_component<Vel>(), "register Vel");
        engine_core::expect(world.register_component<Hp>(), "register Hp");
        fill(world, kEntities);
        benchmark::DoNotOptimize(world.allocator().live());
        // The world would otherwise be destroyed at the end of the loop body, after timing has
        // resumed. Moving it into an inner scope makes its contents die while the clock is
        // stopped.
        state.PauseTiming();
        { World dropped = std::move(world); }  // teardown is not part of spawning
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Spawn100kThreeComponents)->Unit(benchmark::kMillisecond);

void BM_Collect2(benchmark::State& state) {
    World world;
    register_all(world);
    fill(world, kEntities);
    for (auto _ : state) {
        // The result is a local of the loop body, so releasing it is timed along with collecting
        // it. The baseline's rows are treated the same way.
        auto rows = world.collect2<Pos, Vel>();
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Collect2)->Unit(benchmark::kMicrosecond);

// The same rows copied out of a plain vector of structs.
void BM_Collect2Baseline(benchmark::State& state) {
    struct Row {
        EntityId id;
        Pos pos;
        Vel vel;
        // Hp is stored but never copied out, so the baseline has to step over data it does not
        // want, just as the query leaves out a component its entities have.
        Hp hp;
    };
    std::vector<Row> table;
    for (int i = 0; i < kEntities; ++i) {
        const float f = static_cast<float>(i);
        table.push_back(Row{EntityId{static_cast<std::uint32_t>(i), 0}, Pos{f, -f},
                            Vel{0.5f, 0.25f}, Hp{i, 100}});
    }
    for (auto _ : state) {
        std::vector<std::tuple<EntityId, Pos, Vel>> rows;
        // Reserving up front leaves one allocation per iteration, so the baseline does not pay for
        // a growing vector.
        rows.reserve(table.size());
        for (const Row& row : table) rows.emplace_back(row.id, row.pos, row.vel);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Collect2Baseline)->Unit(benchmark::kMicrosecond);

// A system's sweep over a large archetype: every third of 4,000 entities, in index
// order, gains a marker and so moves to another archetype from the middle of its
// own; a reader then walks every archetype's rows (without allocating), and the
// sweep back takes the markers off again.
std::size_t read_every_row(const World& world) {
    std::size_t rows = 0;
    // Only the length of each entity list is used; no component value is read.
    for (const auto& arch : world.archetypes()) rows += arch.entities().size();
    return rows;
}

void BM_MiddleRowSweeps4000(benchmark::State& state) {
    World world;
    register_all(world);
    // Mark is not among the types register_all() covers, so it needs its own registration before
    // the first insert.
    engine_core::expect(world.register_component<ecs_test::Mark>(), "register Mark");
    fill(world, 4000);
    // The ids are held in a vector of their own, so the sweeps can move entities between
    // archetypes without disturbing the list they step through.
    const std::vector<EntityId> ids = world.live_entities();
    std::size_t moves = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < ids.size(); i += 3) {
            engine_core::expect(world.insert(ids[i], ecs_test::Mark{}), "insert Mark");
        }
        benchmark::DoNotOptimize(read_every_row(world));
        // This has to visit the same indices as the sweep above, so that each iteration ends with
        // no markers left and the next one starts from unmarked entities.
        for (std::size_t i = 0; i < ids.size(); i += 3) {
            engine_core::expect(world.remove<ecs_test::Mark>(ids[i]), "remove Mark");
        }
        benchmark::DoNotOptimize(read_every_row(world));
        // Rounding up counts index 0 as well: for 4000 ids, (4000 + 2) / 3 = 1334 entities, the
        // last at index 3999. With both sweeps that makes 2668 moves an iteration.
        moves += 2 * ((ids.size() + 2) / 3);
    }
    // Items here are moves between archetypes, not entities as in the other benchmarks of this
    // file.
    state.SetItemsProcessed(static_cast<std::int64_t>(moves));
}
BENCHMARK(BM_MiddleRowSweeps4000)->Unit(benchmark::kMicrosecond);

void BM_WorldChecksum(benchmark::State& state) {
    World world;
    register_all(world);
    fill(world, kEntities);
    for (auto _ : state) {
        // The hasher is new each time and the world does not change, so each iteration does the
        // same work.
        ChecksumHasher hasher;
        world.write_checksum(hasher);
        benchmark::DoNotOptimize(hasher.finish());
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_WorldChecksum)->Unit(benchmark::kMillisecond);

void BM_SnapshotSave(benchmark::State& state) {
    World world;
    SnapshotRegistry registry = register_all(world);
    fill(world, kEntities);
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = engine_core::expect(registry.serialize_world(world), "serialise");
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    // This reports the size of the last snapshot in bytes, as a plain value and not as a rate.
    state.counters["bytes"] = static_cast<double>(size);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_SnapshotSave)->Unit(benchmark::kMillisecond);

void BM_SnapshotLoad(benchmark::State& state) {
    World source;
    SnapshotRegistry registry = register_all(source);
    fill(source, kEntities);
    // The snapshot is made once, outside the timing, and each iteration loads these same bytes.
    const auto bytes = engine_core::expect(registry.serialize_world(source), "serialise");
    for (auto _ : state) {
        World world;
        // The receiving world gets its own registry, filled by the same function as the source's,
        // so both sides use the same component names. This registration falls within the timed
        // part.
        SnapshotRegistry loader = register_all(world);
        engine_core::expect(loader.deserialize_world(world, bytes), "deserialise");
        benchmark::DoNotOptimize(world.allocator().live());
        // As in the spawn benchmark, the loaded world is torn down while the clock is stopped, so
        // only set-up and loading count.
        state.PauseTiming();
        { World dropped = std::move(world); }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_SnapshotLoad)->Unit(benchmark::kMillisecond);

}  // namespace
