#pragma once
// The match tick: fourteen systems in a fixed order, and the navigation grid a
// match derives from its map.

#include <array>

#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"
#include "engine/sim/nav.hpp"
#include "engine/sim/schedule.hpp"
#include "spiele/revidaror/schedule.hpp"

namespace morvane::systems {

/// The systems of a tick in running order.
const std::array<revidaror::schedule::SystemRow, 14>& system_table();
/// The schedule over system_table(); with fourteen distinct names it never fails.
engine_core::Result<engine_sim::schedule::Schedule> schedule();

/// Navigation cost of a ground kind: earth and sand 2, rubble 3, road 1, the rest 0.
std::uint8_t ground_cost(engine_assets::terrain::Ground ground);
/// The map's grid: one cost per tile; the revision counts the tiles that are not road.
engine_sim::nav::NavGrid nav_from_terrain(const engine_assets::terrain::Terrain& terrain);

}  // namespace morvane::systems
