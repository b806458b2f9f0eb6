#pragma once
// The built-in skirmish demo: two teams of three units on a square arena walk
// toward the nearest enemy, fire projectiles, take hits and die, while small random
// waves of reinforcements arrive. The headless tools know it as "skirmish".

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/world.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/demo_components.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::demo {

// Fixed values of the demo.
inline constexpr float kArenaMin = -12.0f;
inline constexpr float kArenaMax = 12.0f;
inline constexpr std::int32_t kUnitHealth = 30;
inline constexpr float kWalkSpeed = 1.5f;
inline constexpr float kRange = 4.0f;
inline constexpr float kProjectileSpeed = 6.0f;
inline constexpr std::uint32_t kProjectileLifetime = 90;
inline constexpr std::uint32_t kFireCooldown = 25;
inline constexpr float kHitRadius = 0.35f;
inline constexpr std::uint32_t kHitDamage = 7;
inline constexpr float kMinDirection = 0.0001f;
inline constexpr std::uint64_t kWaveInterval = 50;
inline constexpr std::size_t kWaveUnitLimit = 48;

/// Registers the nine demo components in their fixed order (ids 0 to 8 in a fresh world).
engine_core::Result<void> register_components(engine_ecs::world::World& world);

/// The demo's snapshot registry, names "sim.position" to "sim.held"; registers the
/// types in `world` as well.
engine_core::Result<engine_ecs::snapshot::SnapshotRegistry> snapshot_registry(
    engine_ecs::world::World& world);

/// The start world: six units, teams 0 and 1 facing each other, generator seeded from `seed`.
engine_core::Result<world::World> skirmish(engine_core::time::TickRate tick_rate, std::uint64_t seed);

/// The demo's nine systems in tick order.
engine_core::Result<schedule::Schedule> schedule();

/// A unit of `team` at (x, y) clamped to the arena, at rest, with full health.
EntityId spawn_unit(world::World& world, std::uint8_t team, float x, float y);
/// A projectile at (x, y) (not clamped) flying at (vx, vy) toward `target`.
EntityId spawn_projectile(world::World& world, float x, float y, float vx, float vy, EntityId target);
/// The number of entities that hold a Health.
std::size_t unit_count(const world::World& world);
/// Despawns a live entity; a dead id is a fatal invariant failure.
void despawn(world::World& world, EntityId id);

/// A coordinate clamped to the arena; NaN stays NaN.
inline float clamp_to_arena(float c) {
    if (c < kArenaMin) return kArenaMin;
    if (c > kArenaMax) return kArenaMax;
    return c;
}

/// The single-precision length of (dx, dy): sqrt(dx * dx + dy * dy), rounded step by step.
inline float vector_length(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

// Systems (engine_sim::combat holds the others).
void apply_commands(world::World& world, std::span<const command::PlayerCommand> commands,
                    events::EventLog& log);
void seek_nearest_enemy(world::World& world, std::span<const command::PlayerCommand> commands,
                        events::EventLog& log);
void spawn_wave(world::World& world, std::span<const command::PlayerCommand> commands,
                events::EventLog& log);
void integrate_motion(world::World& world, std::span<const command::PlayerCommand> commands,
                      events::EventLog& log);

}  // namespace engine_sim::demo
