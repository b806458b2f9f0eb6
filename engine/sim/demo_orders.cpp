// apply_commands: spawn, move and stop orders. Moves and stops act on the named
// entity whatever its team; orders naming dead entities do nothing, and the results
// of their inserts and removals are not examined.

#include <cmath>
#include <type_traits>
#include <variant>

#include "engine/sim/demo.hpp"

namespace engine_sim::demo {
namespace {

void move_to(world::World& world, EntityId e, float x, float y) {
    auto& ecs = world.ecs;
    const Position* at = ecs.get<Position>(e);
    if (at == nullptr) return;
    const Position p = *at;
    const Destination d{clamp_to_arena(x), clamp_to_arena(y)};
    const float dx = d.x - p.x;
    const float dy = d.y - p.y;
    const float len = vector_length(dx, dy);
    if (ecs.is_alive(e)) (void)ecs.remove<Held>(e);
    Velocity v{0.0f, 0.0f};
    if (!(len < kMinDirection) && std::isfinite(len)) {
        const float k = kWalkSpeed / len;
        v = Velocity{dx * k, dy * k};
    }
    if (v.x == 0.0f && v.y == 0.0f) {
        if (ecs.is_alive(e)) (void)ecs.insert(e, Velocity{0.0f, 0.0f});
        if (ecs.is_alive(e)) (void)ecs.remove<Destination>(e);
    } else {
        if (ecs.is_alive(e)) (void)ecs.insert(e, v);
        if (ecs.is_alive(e)) (void)ecs.insert(e, d);
    }
}

void stop(world::World& world, EntityId e) {
    auto& ecs = world.ecs;
    if (ecs.is_alive(e)) (void)ecs.insert(e, Velocity{0.0f, 0.0f});
    if (ecs.is_alive(e)) (void)ecs.remove<Destination>(e);
    if (ecs.is_alive(e)) (void)ecs.insert(e, Held{});
}

}  // namespace

void apply_commands(world::World& world, std::span<const command::PlayerCommand> commands,
                    events::EventLog&) {
    for (const command::PlayerCommand& order : commands) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, command::Command::SpawnUnit>) {
                    spawn_unit(world, static_cast<std::uint8_t>(order.player & 1u), c.x, c.y);
                } else if constexpr (std::is_same_v<C, command::Command::MoveTo>) {
                    move_to(world, c.entity, c.x, c.y);
                } else if constexpr (std::is_same_v<C, command::Command::Stop>) {
                    stop(world, c.entity);
                }
                // Game verbs mean nothing to the demo.
            },
            order.command.value);
    }
}

}  // namespace engine_sim::demo
