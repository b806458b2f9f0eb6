// Full snapshots: the entity world's snapshot bytes plus the tick, the generator,
// the navigation grid, the seed and the rate, in the compact binary form.

#include "engine/ecs/snapshot.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::world {

engine_core::Result<std::vector<std::uint8_t>> World::save_full(
    const engine_ecs::snapshot::SnapshotRegistry& registry) const {
    FullSnapshot snapshot;
    ENGINE_TRY_ASSIGN(snapshot.world, registry.serialize_world(ecs));
    snapshot.tick = tick;
    snapshot.rng_state = rng_state;
    snapshot.rng_increment = rng_increment;
    snapshot.nav = nav;
    snapshot.seed = seed;
    snapshot.tick_rate_hz = tick_rate.hz();
    // Writing into a growing byte list cannot fail.
    engine_core::compact::Writer writer;
    snapshot.encode(writer);
    return std::move(writer).take();
}

engine_core::Result<void> World::load_full(const engine_ecs::snapshot::SnapshotRegistry& registry,
                                           std::span<const std::uint8_t> bytes) {
    engine_core::compact::Reader reader(bytes);
    auto decoded = FullSnapshot::decode(reader);
    if (!decoded.ok()) {
        return engine_core::EngineError(
            engine_core::ErrorCode::InvalidArgument,
            "a full world snapshot is not valid compact binary: " + decoded.error().message());
    }
    FullSnapshot snapshot = std::move(decoded).value();
    ENGINE_TRY(registry.deserialize_world(ecs, snapshot.world));
    tick = snapshot.tick;
    rng_state = snapshot.rng_state;
    seed = snapshot.seed;
    rng_increment = snapshot.rng_increment | 1u;
    nav = std::move(snapshot.nav);
    ENGINE_TRY_ASSIGN(tick_rate, engine_core::time::TickRate::create(snapshot.tick_rate_hz));
    scratch = engine_sim::nav::PathScratch{};
    flow_cache = engine_sim::nav::FlowFieldCache{};
    return {};
}

}  // namespace engine_sim::world
