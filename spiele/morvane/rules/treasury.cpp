/*
 * Looks the player's treasury up afresh on each call and keeps no entity or pointer between calls,
 * so spawns and despawns in between do no harm.
 */
#include "spiele/morvane/rules/treasury.hpp"

#include "spiele/morvane/rules/shared.hpp"

namespace morvane::build {

parts::Treasury* treasury_mut(engine_sim::world::World& world, PlayerId player) {
    const auto found = systems::treasury_of(world, player);
    if (!found) return nullptr;
    // The pointer leads into component storage. Use it at once, before the world changes.
    return world.ecs.get_mut<parts::Treasury>(found->first);
}

void record_harvest(engine_sim::world::World& world, PlayerId player, std::uint32_t amount) {
    if (parts::Treasury* treasury = treasury_mut(world, player)) treasury->harvested += amount;
}

bool spend(engine_sim::world::World& world, PlayerId player, std::uint32_t amount) {
    parts::Treasury* treasury = treasury_mut(world, player);
    // Credits are unsigned, so the check must precede the subtraction or they would wrap. An exact
    // amount pays down to 0, and a refusal changes nothing.
    if (treasury == nullptr || treasury->credits < amount) return false;
    treasury->credits -= amount;
    return true;
}

void credit(engine_sim::world::World& world, PlayerId player, std::uint32_t amount) {
    if (parts::Treasury* treasury = treasury_mut(world, player)) treasury->credits += amount;
}

bool can_pay(const engine_sim::world::World& world, PlayerId player, std::uint32_t amount) {
    const auto found = systems::treasury_of(world, player);
    return found && found->second.credits >= amount;
}

}  // namespace morvane::build
