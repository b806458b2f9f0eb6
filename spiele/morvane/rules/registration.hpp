#pragma once
// The components of a match world, registered in their fixed order: their
// component ids 0 to 19 are part of every snapshot and checksum.

#include "engine/core/result.hpp"
#include "engine/ecs/world.hpp"

namespace morvane::parts {

/// Position, Owner, Health, Unit, Building, Order, Cargo, Cooldown, Treasury, Field,
/// Shot, Computer, Explosion, ProductionQueue, AttackTarget, Stance, Repairing,
/// SalvoState, Docking, Rally; the first refusal ends the registration.
engine_core::Result<void> register_game_components(engine_ecs::world::World& world);

}  // namespace morvane::parts
