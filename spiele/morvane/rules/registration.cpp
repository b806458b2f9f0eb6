/*
 * Registers the component types of a match with the ECS world, one after another, and reports the
 * first failure to the caller.
 */
#include "spiele/morvane/rules/registration.hpp"

#include "spiele/morvane/rules/parts.hpp"
#include "spiele/revidaror/computer.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::parts {

namespace {

template <typename... Ts>
engine_core::Result<void> register_all(engine_ecs::world::World& world) {
    engine_core::Result<void> outcome;
    // Left to right; the first failure stops the rest.
    ((outcome.ok() ? [&] {
        auto id = world.register_component<Ts>();
        // An error stored here makes the remaining types skip their registration, so a failed
        // world is left partly registered.
        if (!id.ok()) outcome = std::move(id).error();
    }() : void()), ...);
    return outcome;
}

}  // namespace

engine_core::Result<void> register_game_components(engine_ecs::world::World& world) {
    // The order of this list is the order of registration; moving an entry would shift the ids
    // behind it.
    return register_all<Position, Owner, Health, Unit, Building, Order, Cargo, Cooldown, Treasury, Field, Shot,
                        revidaror::computer::Computer, revidaror::explosion::Explosion, ProductionQueue,
                        AttackTarget, Stance, Repairing, SalvoState, Docking, Rally>(world);
}

}  // namespace morvane::parts
