#pragma once
// Money of a player: each helper acts on the player's treasury (the first in query
// order) and does nothing, or answers false, when the player has none.

#include <cstdint>

#include "engine/core/ids.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::build {

using engine_core::ids::PlayerId;

/// Adds the amount to `harvested`.
void record_harvest(engine_sim::world::World& world, PlayerId player, std::uint32_t amount);
/// Subtracts the amount when the credits cover it; true when paid.
bool spend(engine_sim::world::World& world, PlayerId player, std::uint32_t amount);
/// Adds the amount to the credits.
void credit(engine_sim::world::World& world, PlayerId player, std::uint32_t amount);
/// True when the credits cover the amount.
bool can_pay(const engine_sim::world::World& world, PlayerId player, std::uint32_t amount);

/// The player's treasury component, changeable in place; null without one.
parts::Treasury* treasury_mut(engine_sim::world::World& world, PlayerId player);

}  // namespace morvane::build
