// seek_nearest_enemy and integrate_motion: units without orders walk toward the
// nearest enemy; everything with a velocity moves, clamped to the arena.

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/sim/demo.hpp"
#include "engine/sim/demo_holders.hpp"
#include "engine/sim/demo_invariants.hpp"
#include "engine/sim/demo_nearest.hpp"

namespace engine_sim::demo {
namespace {

/// Whether two vectors are the same down to the bits: a sign of zero or a NaN's
/// payload reaches the checksum.
template <typename V>
bool same_bits(const V& a, const V& b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y);
}

}  // namespace

void seek_nearest_enemy(world::World& world, std::span<const command::PlayerCommand>,
                        events::EventLog&) {
    const auto rows = world.ecs.collect3<Position, Team, Health>();
    // Seeking only sets velocities, so no unit gains or loses an order meanwhile.
    const Holders ordered = Holders::of<Destination, Held>(world.ecs);
    // Each unit's velocity changes only here, while it is handled.
    const auto velocities = ValuesByIndex<Velocity, Health>::of(world.ecs);
    const auto set_velocity = [&](EntityId u, const Velocity& v) {
        const Velocity* now = velocities.find(u);
        if (now == nullptr || !same_bits(*now, v)) invariant::insert(world, u, v);
    };
    const EnemyFinder enemies(rows);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto& [u, p, t, h] = rows[row];
        if (ordered.holds(u)) continue;
        // With an enemy in range the unit stands, whichever enemy is the nearest.
        if (enemies.surely_enemy_within(row, kRange)) {
            set_velocity(u, Velocity{0.0f, 0.0f});
            continue;
        }
        const std::optional<std::size_t> best = enemies.nearest(row, std::nullopt);
        if (!best) continue;
        const Position& q = std::get<1>(rows[*best]);
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const float len = vector_length(dx, dy);
        Velocity v{0.0f, 0.0f};
        if (!(len <= kRange) && std::isfinite(len)) {
            const float k = kWalkSpeed / len;
            v = Velocity{dx * k, dy * k};
        }
        set_velocity(u, v);
    }
}

void integrate_motion(world::World& world, std::span<const command::PlayerCommand>,
                      events::EventLog&) {
    const float dt = 1.0f / static_cast<float>(world.tick_rate.hz());
    const auto rows = world.ecs.collect2<Position, Velocity>();
    // Only the entity that arrives gives up its destination, after its own check.
    const Holders walking = Holders::of<Destination>(world.ecs);
    for (const auto& [e, p, v] : rows) {
        const float sx = v.x * dt;
        const float sy = v.y * dt;
        if (const Destination* found = walking.holds(e) ? world.ecs.get<Destination>(e) : nullptr) {
            const Destination d = *found;
            if (vector_length(sx, sy) >= vector_length(d.x - p.x, d.y - p.y)) {
                invariant::insert(world, e, Position{d.x, d.y});
                invariant::insert(world, e, Velocity{0.0f, 0.0f});
                invariant::remove<Destination>(world, e);
                continue;
            }
        }
        const Position moved{clamp_to_arena(p.x + sx), clamp_to_arena(p.y + sy)};
        // An entity at rest keeps its very bits (an added zero can still turn -0 into
        // +0, or clamping move it): writing them again would change nothing.
        if (!same_bits(moved, p)) invariant::insert(world, e, moved);
    }
}

}  // namespace engine_sim::demo
