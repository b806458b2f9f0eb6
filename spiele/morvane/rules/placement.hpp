#pragma once
// The two operations that put a building into the world. Both refuse only by
// returning none and log "built" on success.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/ids.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::build {

using engine_core::ids::PlayerId;
using engine_ecs::entity::EntityId;

/// Places a building bought outright (the opening `Basis` costs nothing and needs no
/// own building near it); a priced kind needs an own building near and the credits.
std::optional<EntityId> place_building(engine_sim::world::World& world, PlayerId player,
                                       parts::BuildingKind kind, std::uint32_t origin,
                                       engine_sim::events::EventLog& log);

/// Places a building whose production is complete (already paid); it must stand near
/// an own building. A `Raffinerie` comes with a free `Ernter`.
std::optional<EntityId> place_finished_building(engine_sim::world::World& world, PlayerId player,
                                                parts::BuildingKind kind, std::uint32_t origin,
                                                engine_sim::events::EventLog& log);

/// Sets every footprint tile's cost to 0, raising the revision once per changed cell.
void block_tiles(engine_sim::nav::NavGrid& grid, const std::vector<std::uint32_t>& tiles);

/// Moves every unit that stands on one of the tiles to the nearest free tile around
/// where it stood (rings 1 to 5); it keeps its order. Called after tiles were blocked.
void step_units_off(engine_sim::world::World& world, const std::vector<std::uint32_t>& tiles);

/// Gives a removed building's ground back: each footprint tile of its kind at its origin
/// gets the cost saved for it (a footprint that leaves the grid: the origin gets
/// `origin_cost`); tiles beyond the cells are skipped, each changed cell raises the revision.
void write_back_costs(engine_sim::nav::NavGrid& grid, const parts::Building& building);

}  // namespace morvane::build
