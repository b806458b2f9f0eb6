// seek_nearest_enemy and integrate_motion: units without orders walk toward the
// nearest enemy; everything with a velocity moves, clamped to the arena.

#include <cmath>
#include <optional>

#include "engine/sim/demo.hpp"
#include "engine/sim/demo_invariants.hpp"
#include "engine/sim/demo_nearest.hpp"

namespace engine_sim::demo {

void seek_nearest_enemy(world::World& world, std::span<const command::PlayerCommand>, events::EventLog&) {
    const auto rows = world.ecs.collect3<Position, Team, Health>();
    const EnemyFinder enemies(rows);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto& [u, p, t, h] = rows[row];
        if (world.ecs.get<Destination>(u) != nullptr || world.ecs.get<Held>(u) != nullptr) continue;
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
        invariant::insert(world, u, v);
    }
}

void integrate_motion(world::World& world, std::span<const command::PlayerCommand>, events::EventLog&) {
    const float dt = 1.0f / static_cast<float>(world.tick_rate.hz());
    const auto rows = world.ecs.collect2<Position, Velocity>();
    for (const auto& [e, p, v] : rows) {
        const float sx = v.x * dt;
        const float sy = v.y * dt;
        if (const Destination* found = world.ecs.get<Destination>(e)) {
            const Destination d = *found;
            if (vector_length(sx, sy) >= vector_length(d.x - p.x, d.y - p.y)) {
                invariant::insert(world, e, Position{d.x, d.y});
                invariant::insert(world, e, Velocity{0.0f, 0.0f});
                invariant::remove<Destination>(world, e);
                continue;
            }
        }
        invariant::insert(world, e, Position{clamp_to_arena(p.x + sx), clamp_to_arena(p.y + sy)});
    }
}

}  // namespace engine_sim::demo
