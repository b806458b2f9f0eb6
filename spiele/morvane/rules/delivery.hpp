#pragma once
// New units: delivered finished by production, bought outright, or bought by a
// click on a building that sells one.

#include <cstdint>
#include <optional>

#include "engine/core/ids.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::build {

using engine_core::ids::PlayerId;
using engine_ecs::entity::EntityId;

/// Creates a finished unit at (x, y) without payment, counts it as produced and
/// logs "trained"; none (nothing logged) when the entity world refuses a component.
std::optional<EntityId> spawn_finished_unit(engine_sim::world::World& world, PlayerId player,
                                            parts::UnitKind kind, float x, float y,
                                            engine_sim::events::EventLog& log);

/// Buys a unit at (x, y) for its whole price; none (nothing logged) when the
/// player's treasury cannot pay or the entity world refuses a component.
std::optional<EntityId> train_unit(engine_sim::world::World& world, PlayerId player, parts::UnitKind kind,
                                   float x, float y, engine_sim::events::EventLog& log);

/// A click on a tile: buys the unit that the player's building there sells, on the
/// first walkable tile around the click. Every outcome is logged.
void order_from_tile(engine_sim::world::World& world, PlayerId player, std::uint32_t tile,
                     engine_sim::events::EventLog& log);

}  // namespace morvane::build
