/*
 * Names the demo's nine component types in two parallel lists: one registers them in an ECS world,
 * the other pairs each with a text name in a snapshot registry. Each list stops at its first
 * failure and returns that error. A new component that is to be both used and saved needs a line
 * in each.
 */
#include "engine/sim/demo.hpp"

namespace engine_sim::demo {

engine_core::Result<void> register_components(engine_ecs::world::World& world) {
    ENGINE_TRY(world.register_component<Position>());
    ENGINE_TRY(world.register_component<Velocity>());
    ENGINE_TRY(world.register_component<Health>());
    ENGINE_TRY(world.register_component<Team>());
    ENGINE_TRY(world.register_component<Lifetime>());
    ENGINE_TRY(world.register_component<Cooldown>());
    ENGINE_TRY(world.register_component<Target>());
    ENGINE_TRY(world.register_component<Destination>());
    ENGINE_TRY(world.register_component<Held>());
    return {};
}

// The names are plain text, separate from the C++ type names, so renaming a type leaves its
// snapshot name as it was.
engine_core::Result<engine_ecs::snapshot::SnapshotRegistry> snapshot_registry(
    engine_ecs::world::World& world) {
    engine_ecs::snapshot::SnapshotRegistry registry;
    ENGINE_TRY(registry.register_serializable<Position>(world, "sim.position"));
    ENGINE_TRY(registry.register_serializable<Velocity>(world, "sim.velocity"));
    ENGINE_TRY(registry.register_serializable<Health>(world, "sim.health"));
    ENGINE_TRY(registry.register_serializable<Team>(world, "sim.team"));
    ENGINE_TRY(registry.register_serializable<Lifetime>(world, "sim.lifetime"));
    ENGINE_TRY(registry.register_serializable<Cooldown>(world, "sim.cooldown"));
    ENGINE_TRY(registry.register_serializable<Target>(world, "sim.target"));
    ENGINE_TRY(registry.register_serializable<Destination>(world, "sim.destination"));
    ENGINE_TRY(registry.register_serializable<Held>(world, "sim.held"));
    return registry;
}

}  // namespace engine_sim::demo
