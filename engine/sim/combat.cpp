// The demo's combat systems. Each collects its query rows first and then changes
// the world one entity at a time.

#include "engine/sim/combat.hpp"

#include <cmath>
#include <optional>

#include "engine/sim/demo.hpp"
#include "engine/sim/demo_holders.hpp"
#include "engine/sim/demo_invariants.hpp"
#include "engine/sim/demo_nearest.hpp"

namespace engine_sim::combat {

using namespace engine_sim::demo;
namespace invariant = engine_sim::demo::invariant;

void advance_cooldowns(world::World& world, std::span<const command::PlayerCommand>, events::EventLog&) {
    for (const auto& [e, cooldown] : world.ecs.collect1<Cooldown>()) {
        if (cooldown.remaining <= 1) {
            invariant::remove<Cooldown>(world, e);
        } else {
            invariant::insert(world, e, Cooldown{cooldown.remaining - 1});
        }
    }
}

void fire_projectiles(world::World& world, std::span<const command::PlayerCommand>, events::EventLog&) {
    const auto rows = world.ecs.collect3<Position, Team, Health>();
    // A unit takes its cooldown only after its own check, and projectiles are never rows.
    const Holders cooling = Holders::of<Cooldown>(world.ecs);
    // Most ticks every unit is cooling down: the grid is made only when one asks.
    std::optional<EnemyFinder> enemies;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto& [u, p, t, h] = rows[row];
        if (cooling.holds(u)) continue;
        if (!enemies) enemies.emplace(rows);
        const std::optional<std::size_t> best = enemies->nearest(row, kRange);
        if (!best) continue;
        const auto& [target, q, target_team, target_health] = rows[*best];
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const float len = vector_length(dx, dy);
        float vx = 0.0f;
        float vy = 0.0f;
        if (std::isfinite(len) && !(len < kMinDirection)) {
            const float k = kProjectileSpeed / len;
            vx = dx * k;
            vy = dy * k;
        }
        if (vx == 0.0f && vy == 0.0f) continue;
        spawn_projectile(world, p.x, p.y, vx, vy, target);
        invariant::insert(world, u, Cooldown{kFireCooldown});
    }
}

void resolve_hits(world::World& world, std::span<const command::PlayerCommand>, events::EventLog&) {
    for (const auto& [j, p, lifetime, target] : world.ecs.collect3<Position, Lifetime, Target>()) {
        const Position* found = world.ecs.get<Position>(target.entity);
        if (found == nullptr) continue;  // the target died: the projectile flies on
        const Position q = *found;
        if (vector_length(q.x - p.x, q.y - p.y) > kHitRadius) continue;
        if (Health* health = world.ecs.get_mut<Health>(target.entity)) {
            // Two's complement wrap, computed unsigned.
            health->current = static_cast<std::int32_t>(static_cast<std::uint32_t>(health->current) - kHitDamage);
        }
        invariant::insert(world, j, Lifetime{0});
    }
}

void expire_lifetimes(world::World& world, std::span<const command::PlayerCommand>, events::EventLog&) {
    for (const auto& [e, lifetime] : world.ecs.collect1<Lifetime>()) {
        if (lifetime.remaining == 0) {
            invariant::despawn(world, e);
        } else {
            invariant::insert(world, e, Lifetime{lifetime.remaining - 1});
        }
    }
}

void despawn_dead(world::World& world, std::span<const command::PlayerCommand>, events::EventLog&) {
    for (const auto& [e, health] : world.ecs.collect1<Health>()) {
        if (health.current <= 0) invariant::despawn(world, e);
    }
}

}  // namespace engine_sim::combat
