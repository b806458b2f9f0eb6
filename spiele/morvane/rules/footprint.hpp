#pragma once
// Tile geometry of the rules: which tiles a building covers, which ground takes a
// building, nearness to own buildings, the ring searches for a walkable tile and
// the tiles where units leave a building. None of these logs anything.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/ids.hpp"
#include "engine/sim/nav.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::build {

using engine_core::ids::PlayerId;

/// Direction (dx, dy) of a side: 0 north (0, −1), 1 east (1, 0), 2 south (0, 1), 3 west (−1, 0).
struct SideDirection {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};
std::optional<SideDirection> side_direction(std::uint8_t side);

/// The width × height tiles from the origin, row by row, left to right; none when
/// the origin is off the grid or the footprint crosses the right or bottom edge.
std::optional<std::vector<std::uint32_t>> footprint_tiles(const engine_sim::nav::NavGrid& grid,
                                                          std::uint32_t origin, std::uint32_t width,
                                                          std::uint32_t height);
/// The cost bytes of the footprint's tiles.
std::optional<std::vector<std::uint8_t>> footprint_ground(const engine_sim::nav::NavGrid& grid,
                                                          std::uint32_t origin, std::uint32_t width,
                                                          std::uint32_t height);
/// True when the footprint exists and every tile costs 1 or 2.
bool footprint_buildable(const engine_sim::nav::NavGrid& grid, std::uint32_t origin, std::uint32_t width,
                         std::uint32_t height);
/// Width × height bytes of the building kind, all equal to `fill`.
std::vector<std::uint8_t> footprint_cost_uniform(parts::BuildingKind kind, std::uint8_t fill);

/// True when the tile is on the grid and within 6 columns and 6 rows of a footprint
/// tile of one of the player's buildings (a footprint that does not fit counts by its origin).
bool near_own_building(const engine_sim::world::World& world, PlayerId player, std::uint32_t tile);

/// The first walkable tile on the rings 1 to 5 around the tile (rows top to bottom,
/// columns left to right); never the tile itself.
std::optional<std::uint32_t> free_tile_near(const engine_sim::world::World& world, std::uint32_t tile);

/// The tile itself when it is passable, else free_tile_near it: where an order to a
/// tile leads (a building's own tiles are blocked).
std::optional<std::uint32_t> passable_or_near(const engine_sim::world::World& world, std::uint32_t tile);
/// The first `count` such tiles, or none when the rings hold fewer.
std::optional<std::vector<std::uint32_t>> free_tiles_near(const engine_sim::world::World& world,
                                                          std::uint32_t tile, std::uint32_t count);
/// The first `count` walkable tiles on the rings 1 to 5 around the tile, each ring tried
/// from straight ahead of the direction (fx, fy) outwards; none when the rings hold fewer.
std::optional<std::vector<std::uint32_t>> free_tiles_toward(const engine_sim::world::World& world,
                                                            std::uint32_t tile, std::uint32_t count,
                                                            std::int64_t fx, std::int64_t fy);

/// Like free_tile_near, but each ring tried from straight ahead of the side outwards.
std::optional<std::uint32_t> free_tile_near_front(const engine_sim::world::World& world, std::uint32_t tile,
                                                  std::uint8_t side);

/// The first walkable tile beside the footprint on the side, depth 1 to 6, offsets
/// from the middle of the side outwards.
std::optional<std::uint32_t> exit_tile(const engine_sim::nav::NavGrid& grid, std::uint32_t origin,
                                       std::uint32_t width, std::uint32_t height, std::uint8_t side);
/// exit_tile for the building's catalogue footprint and side, else free_tile_near its origin.
std::optional<std::uint32_t> exit_tile_of(const engine_sim::world::World& world, const parts::Building& building);

/// The smallest origin among the player's `Basis` buildings.
std::optional<std::uint32_t> base_tile_of(const engine_sim::world::World& world, PlayerId player);

}  // namespace morvane::build
