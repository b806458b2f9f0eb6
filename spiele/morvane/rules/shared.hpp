#pragma once
// Conventions every system of a match shares: tiles of positions, tile centres,
// ownership, the player's treasury, the resource-field entity and cost writes.

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/core/ids.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/sim/nav.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::systems {

using engine_core::ids::PlayerId;
using engine_ecs::entity::EntityId;

/// The tile a point lies on: each coordinate rounded half away from zero, neither
/// below 0, converted saturating to 32 bits (NaN gives 0), inside the grid.
std::optional<std::uint32_t> tile_of_position(const engine_sim::nav::NavGrid& grid, float x, float y);
std::optional<std::uint32_t> tile_of(const engine_sim::world::World& world, const parts::Position& position);

/// True when the tile index is below width × height.
bool on_grid(const engine_sim::nav::NavGrid& grid, std::uint32_t tile);
/// The tile's cost; a tile beyond the cost list counts as 0 (impassable).
std::uint8_t cost_at(const engine_sim::nav::NavGrid& grid, std::uint32_t tile);
/// Sets a cell's cost; only a real change raises the grid's revision. True when it changed.
bool set_nav_cost(engine_sim::nav::NavGrid& grid, std::uint32_t tile, std::uint8_t cost);

struct TileColumnRow {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    bool operator==(const TileColumnRow&) const = default;
};
/// The tile's (column, row), or none when it is not below width × height.
std::optional<TileColumnRow> centre_of(const engine_sim::world::World& world, std::uint32_t tile);

/// True when the entity has an `Owner` holding the player.
bool owns(const engine_sim::world::World& world, PlayerId player, EntityId entity);

/// The first `Treasury` in query order that belongs to the player, with its entity
/// (which also carries the player's `ProductionQueue`).
std::optional<std::pair<EntityId, parts::Treasury>> treasury_of(const engine_sim::world::World& world,
                                                                 PlayerId player);

/// The live entity with the smallest id that carries a `Field`.
std::optional<EntityId> field_entity(const engine_sim::world::World& world);

}  // namespace morvane::systems
