/*
 * Builds the demo's starting world, lists the systems of a tick, and creates, counts and removes
 * entities. Components are registered before the first spawn because spawning inserts them. Units
 * carry Health and Team while projectiles carry Lifetime and Target, and unit_count relies on that
 * difference.
 */
#include "engine/core/panic.hpp"
#include "engine/sim/combat.hpp"
#include "engine/sim/demo.hpp"
#include "engine/sim/demo_invariants.hpp"

namespace engine_sim::demo {

engine_core::Result<world::World> skirmish(engine_core::time::TickRate tick_rate, std::uint64_t seed) {
    world::World out(tick_rate, seed);
    ENGINE_TRY(register_components(out.ecs));
    for (int i = 0; i < 3; ++i) {
        // i = 0, 1, 2 gives y = -3, 0, 3, so three pairs face each other across x = -6 and x = 6.
        const float y = static_cast<float>(i - 1) * 3.0f;
        spawn_unit(out, 0, -6.0f, y);
        spawn_unit(out, 1, 6.0f, y);
    }
    return out;
}

engine_core::Result<schedule::Schedule> schedule() {
    schedule::Schedule out;
    ENGINE_TRY(out.add("apply_commands", apply_commands));
    ENGINE_TRY(out.add("seek_nearest_enemy", seek_nearest_enemy));
    ENGINE_TRY(out.add("advance_cooldowns", combat::advance_cooldowns));
    // Taken in this order, a wave arrives after seek_nearest_enemy, which first sees the new units
    // on the next tick.
    ENGINE_TRY(out.add("spawn_wave", spawn_wave));
    ENGINE_TRY(out.add("fire_projectiles", combat::fire_projectiles));
    ENGINE_TRY(out.add("integrate_motion", integrate_motion));
    ENGINE_TRY(out.add("resolve_hits", combat::resolve_hits));
    ENGINE_TRY(out.add("expire_lifetimes", combat::expire_lifetimes));
    ENGINE_TRY(out.add("despawn_dead", combat::despawn_dead));
    return out;
}

EntityId spawn_unit(world::World& world, std::uint8_t team, float x, float y) {
    const EntityId id = world.ecs.spawn();
    invariant::insert(world, id, Position{clamp_to_arena(x), clamp_to_arena(y)});
    invariant::insert(world, id, Velocity{0.0f, 0.0f});
    invariant::insert(world, id, Health{kUnitHealth, kUnitHealth});
    invariant::insert(world, id, Team{team});
    return id;
}

EntityId spawn_projectile(world::World& world, float x, float y, float vx, float vy, EntityId target) {
    const EntityId id = world.ecs.spawn();
    // The start point is stored unclamped, unlike a unit's.
    invariant::insert(world, id, Position{x, y});
    invariant::insert(world, id, Velocity{vx, vy});
    invariant::insert(world, id, Lifetime{kProjectileLifetime});
    invariant::insert(world, id, Target{target});
    return id;
}

// Counts units of both teams, including those at zero health that still exist.
std::size_t unit_count(const world::World& world) { return world.ecs.collect1<Health>().size(); }

void despawn(world::World& world, EntityId id) { invariant::despawn(world, id); }

}  // namespace engine_sim::demo
