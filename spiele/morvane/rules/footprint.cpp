/*
 * Answers questions about tiles for buildings and units: which tiles a building covers, whether
 * its ground can be built on, where a unit can stand nearby or leave a building, and where a
 * player's base is. Tiles are single numbers, row times grid width plus column; the functions
 * split them into column and row, step in signed numbers, and turn the result back only after
 * checking the edges. Searches go from near to far in a fixed order and give the first walkable
 * tiles, so the same grid gives the same answer. Nothing here changes the world.
 */
#include "spiele/morvane/rules/footprint.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>

#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/shared.hpp"

namespace morvane::build {

namespace {

using engine_sim::nav::NavGrid;

// Five rings hold 8 + 16 + 24 + 32 + 40 = 120 cells, the most one search looks at.
constexpr std::int64_t kRings = 5;
// Applies to columns and rows separately, so the area is a square and not a circle.
constexpr std::int64_t kNearReach = 6;
constexpr std::uint32_t kExitDepth = 6;

bool walkable(const NavGrid& grid, std::uint32_t tile) { return systems::cost_at(grid, tile) != 0; }

// Narrower than walkable: a tile of cost 3 can be walked on but not built on.
bool buildable_cost(std::uint8_t cost) { return cost == 1 || cost == 2; }

// The tile at (x, y) when that lies on the grid.
std::optional<std::uint32_t> tile_at(const NavGrid& grid, std::int64_t x, std::int64_t y) {
    // Without the column test a step over the right edge would land in the next row: at width 10,
    // column 10 of row 2 would become tile 30, which is column 0 of row 3.
    if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(grid.width) ||
        y >= static_cast<std::int64_t>(grid.height)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(y * static_cast<std::int64_t>(grid.width) + x);
}

struct Cell {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
};

// The cells of ring r: rows dy from −r to r, within a row columns dx from −r to r,
// keeping those with |dx| = r or |dy| = r.
std::vector<Cell> ring_cells(std::int64_t r) {
    std::vector<Cell> cells;
    // Ring r has 8r cells, for example 25 - 9 = 16 for r = 2.
    cells.reserve(static_cast<std::size_t>(8 * r));
    for (std::int64_t dy = -r; dy <= r; ++dy) {
        for (std::int64_t dx = -r; dx <= r; ++dx) {
            if (std::llabs(dx) == r || std::llabs(dy) == r) cells.push_back(Cell{dx, dy});
        }
    }
    return cells;
}

// Offsets 0 to n − 1 from the middle outwards (m = n div 2, then m − 1, m + 1, m − 2,
// m + 2, ...), keeping only those below `limit`: larger offsets lie beyond the grid's
// edge, so dropping them keeps the result and bounds the work by the grid.
std::vector<std::uint32_t> middle_out(std::uint32_t n, std::uint64_t limit) {
    std::vector<std::uint32_t> order;
    const std::int64_t m = n / 2;
    const std::int64_t lim = static_cast<std::int64_t>(std::min<std::uint64_t>(n, limit));
    if (lim == 0) return order;
    // Skips the steps that would yield nothing when the middle lies beyond the limit. For n = 10
    // and a limit of 3, m is 5 and k starts at 3, giving 2, 1, 0; for n = 4 with room enough the
    // order is 2, 1, 3, 0.
    std::int64_t k = m >= lim ? m - lim + 1 : 0;
    for (; m - k >= 0 || m + k < lim; ++k) {
        if (k == 0) {
            order.push_back(static_cast<std::uint32_t>(m));
            continue;
        }
        if (m - k >= 0 && m - k < lim) order.push_back(static_cast<std::uint32_t>(m - k));
        if (m + k < lim) order.push_back(static_cast<std::uint32_t>(m + k));
    }
    return order;
}

}  // namespace

std::optional<SideDirection> side_direction(std::uint8_t side) {
    // Indexed by the side number, with rows growing downwards, so north is a step of -1 in y.
    static constexpr std::array<SideDirection, 4> kDirections{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
    if (side >= kDirections.size()) return std::nullopt;
    return kDirections[side];
}

std::optional<std::vector<std::uint32_t>> footprint_tiles(const NavGrid& grid, std::uint32_t origin,
                                                          std::uint32_t width, std::uint32_t height) {
    if (!systems::on_grid(grid, origin)) return std::nullopt;
    const std::uint64_t x0 = origin % grid.width;
    const std::uint64_t y0 = origin / grid.width;
    std::vector<std::uint32_t> tiles;
    // All or nothing: one tile over the right or lower edge gives none, not a shortened list. The
    // tiles come row by row, and a width or height of 0 that starts on the grid gives an empty
    // list.
    for (std::uint64_t j = 0; j < height; ++j) {
        if (y0 + j >= grid.height) return std::nullopt;
        for (std::uint64_t i = 0; i < width; ++i) {
            if (x0 + i >= grid.width) return std::nullopt;
            tiles.push_back(static_cast<std::uint32_t>(origin + j * grid.width + i));
        }
    }
    return tiles;
}

std::optional<std::vector<std::uint8_t>> footprint_ground(const NavGrid& grid, std::uint32_t origin,
                                                          std::uint32_t width, std::uint32_t height) {
    const auto tiles = footprint_tiles(grid, origin, width, height);
    if (!tiles) return std::nullopt;
    std::vector<std::uint8_t> costs;
    costs.reserve(tiles->size());
    for (const std::uint32_t tile : *tiles) costs.push_back(systems::cost_at(grid, tile));
    return costs;
}

std::optional<std::uint32_t> passable_or_near(const engine_sim::world::World& world, std::uint32_t tile) {
    // The tile itself must be tested here, because free_tile_near begins one ring further out.
    if (systems::cost_at(world.nav, tile) != 0) return tile;
    return free_tile_near(world, tile);
}

bool footprint_buildable(const NavGrid& grid, std::uint32_t origin, std::uint32_t width, std::uint32_t height) {
    const auto costs = footprint_ground(grid, origin, width, height);
    return costs && std::all_of(costs->begin(), costs->end(), buildable_cost);
}

std::vector<std::uint8_t> footprint_cost_uniform(parts::BuildingKind kind, std::uint8_t fill) {
    const katalog::Entry& entry = katalog::building_entry(kind);
    return std::vector<std::uint8_t>(static_cast<std::size_t>(entry.width) * entry.height, fill);
}

bool near_own_building(const engine_sim::world::World& world, PlayerId player, std::uint32_t tile) {
    const NavGrid& grid = world.nav;
    if (!systems::on_grid(grid, tile)) return false;
    const std::int64_t tx = tile % grid.width;
    const std::int64_t ty = tile / grid.width;
    for (const auto& [entity, building, owner] : world.ecs.collect2<parts::Building, parts::Owner>()) {
        if (owner.player != player) continue;
        const katalog::Entry& entry = katalog::building_entry(building.kind);
        // A footprint that runs over the edge is reduced to its origin tile, so the building still
        // counts for nearness.
        std::vector<std::uint32_t> tiles =
            footprint_tiles(grid, building.origin, entry.width, entry.height).value_or(std::vector{building.origin});
        for (const std::uint32_t t : tiles) {
            if (!systems::on_grid(grid, t)) continue;
            const std::int64_t column = t % grid.width;
            const std::int64_t row = t / grid.width;
            // Measured to each covered tile, not just the origin: a building on columns 10 to 12
            // reaches column 18, but not 19.
            if (std::llabs(column - tx) <= kNearReach && std::llabs(row - ty) <= kNearReach) return true;
        }
    }
    return false;
}

std::optional<std::vector<std::uint32_t>> free_tiles_near(const engine_sim::world::World& world,
                                                          std::uint32_t tile, std::uint32_t count) {
    const NavGrid& grid = world.nav;
    if (!systems::on_grid(grid, tile)) return std::nullopt;
    const std::int64_t cx = tile % grid.width;
    const std::int64_t cy = tile / grid.width;
    std::vector<std::uint32_t> found;
    // A count of 0 is met at once; without this test the loop would add a tile before comparing.
    if (found.size() >= count) return found;
    for (std::int64_t r = 1; r <= kRings; ++r) {
        for (const Cell& cell : ring_cells(r)) {
            const auto t = tile_at(grid, cx + cell.dx, cy + cell.dy);
            if (!t || !walkable(grid, *t)) continue;
            found.push_back(*t);
            if (found.size() >= count) return found;
        }
    }
    // Fewer tiles than asked for count as failure, and those already found are dropped.
    return std::nullopt;
}

std::optional<std::uint32_t> free_tile_near(const engine_sim::world::World& world, std::uint32_t tile) {
    const auto found = free_tiles_near(world, tile, 1);
    if (!found) return std::nullopt;
    return found->front();
}

std::optional<std::vector<std::uint32_t>> free_tiles_toward(const engine_sim::world::World& world,
                                                            std::uint32_t tile, std::uint32_t count,
                                                            std::int64_t fx, std::int64_t fy) {
    const NavGrid& grid = world.nav;
    if (!systems::on_grid(grid, tile)) return std::nullopt;
    const std::int64_t cx = tile % grid.width;
    const std::int64_t cy = tile / grid.width;
    // Straight ahead first, then less ahead; among equals nearer the centre line,
    // the negative cross value before the positive.
    const auto key = [&](const Cell& c) {
        // Facing south (0, 1), ring 1 is tried as (0, 1), (-1, 1), (1, 1), (-1, 0), (1, 0), (0,
        // -1), (-1, -1), (1, -1).
        const std::int64_t cross = fy * c.dx - fx * c.dy;
        return std::tuple{-(fx * c.dx + fy * c.dy), std::llabs(cross), cross};
    };
    std::vector<std::uint32_t> found;
    if (found.size() >= count) return found;
    for (std::int64_t r = 1; r <= kRings; ++r) {
        std::vector<Cell> cells = ring_cells(r);
        // Sorting stays within a ring, so a walkable tile behind in ring 1 still comes before one
        // straight ahead in ring 2.
        std::stable_sort(cells.begin(), cells.end(), [&](const Cell& a, const Cell& b) { return key(a) < key(b); });
        for (const Cell& cell : cells) {
            const auto t = tile_at(grid, cx + cell.dx, cy + cell.dy);
            if (!t || !walkable(grid, *t)) continue;
            found.push_back(*t);
            if (found.size() >= count) return found;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> free_tile_near_front(const engine_sim::world::World& world, std::uint32_t tile,
                                                  std::uint8_t side) {
    const auto direction = side_direction(side);
    if (!direction) return std::nullopt;
    const auto found = free_tiles_toward(world, tile, 1, direction->dx, direction->dy);
    if (!found) return std::nullopt;
    return found->front();
}

std::optional<std::uint32_t> exit_tile(const NavGrid& grid, std::uint32_t origin, std::uint32_t width,
                                       std::uint32_t height, std::uint8_t side) {
    if (!systems::on_grid(grid, origin) || side > katalog::kWest) return std::nullopt;
    const std::int64_t x0 = origin % grid.width;
    const std::int64_t y0 = origin / grid.width;
    const std::uint32_t n = (side == katalog::kNorth || side == katalog::kSouth) ? width : height;
    if (n == 0) return std::nullopt;
    const bool across_columns = side == katalog::kNorth || side == katalog::kSouth;
    // Tiles from the origin to the grid's edge along the exit side; middle_out uses it to leave
    // out offsets that cannot lie on the grid.
    const std::uint64_t room = across_columns ? grid.width - static_cast<std::uint64_t>(x0)
                                              : grid.height - static_cast<std::uint64_t>(y0);
    const std::vector<std::uint32_t> offsets = middle_out(n, room);
    const std::int64_t w = width;
    const std::int64_t h = height;
    // The whole width of the side is tried at one distance before going a tile further. For a 3 by
    // 2 building at column 4, row 4 with a south exit, the order is (5, 6), (4, 6), (6, 6), then
    // (5, 7).
    for (std::int64_t d = 1; d <= kExitDepth; ++d) {
        for (const std::uint32_t offset : offsets) {
            const std::int64_t o = offset;
            std::optional<std::uint32_t> t;
            switch (side) {
                case katalog::kNorth: t = tile_at(grid, x0 + o, y0 - d); break;
                case katalog::kEast: t = tile_at(grid, x0 + w - 1 + d, y0 + o); break;
                case katalog::kSouth: t = tile_at(grid, x0 + o, y0 + h - 1 + d); break;
                // Only west is left here, since larger side numbers were turned away at the start.
                default: t = tile_at(grid, x0 - d, y0 + o); break;
            }
            if (t && walkable(grid, *t)) return t;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> exit_tile_of(const engine_sim::world::World& world, const parts::Building& building) {
    const katalog::Entry& entry = katalog::building_entry(building.kind);
    const auto tile = exit_tile(world.nav, building.origin, entry.width, entry.height, entry.exit_side);
    if (tile) return tile;
    // With the exit side blocked or off the grid, a tile on another side will do; the rings are
    // counted from the origin tile, not from the footprint's edge.
    return free_tile_near(world, building.origin);
}

std::optional<std::uint32_t> base_tile_of(const engine_sim::world::World& world, PlayerId player) {
    std::optional<std::uint32_t> best;
    for (const auto& [entity, building, owner] : world.ecs.collect2<parts::Building, parts::Owner>()) {
        if (owner.player != player || building.kind != parts::BuildingKind::Basis) continue;
        // Of several bases the one with the lowest origin tile wins, so the answer does not depend
        // on the order in which the entities are listed.
        if (!best || building.origin < *best) best = building.origin;
    }
    return best;
}

}  // namespace morvane::build
