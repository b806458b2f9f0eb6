/*
 * Builds the list of the player's unloading footprints anew on each call, then searches it for the
 * nearest tile or for the building covering a tile. Nothing is cached, so a building placed or
 * removed counts from the next call.
 */
#include "spiele/morvane/rules/unload_points.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/shared.hpp"

namespace morvane::build {

namespace {

struct Dock {
    std::vector<std::uint32_t> tiles;
    std::uint8_t exit_side = katalog::kSouth;
};

// The footprints of the player's buildings that take a harvester's load, in query order.
std::vector<Dock> docks_of(const engine_sim::world::World& world, PlayerId player) {
    std::vector<Dock> docks;
    for (const auto& [entity, building, owner] : world.ecs.collect2<parts::Building, parts::Owner>()) {
        if (owner.player != player) continue;
        if (building.kind != parts::BuildingKind::Basis && building.kind != parts::BuildingKind::Raffinerie) continue;
        const katalog::Entry& entry = katalog::building_entry(building.kind);
        auto tiles = footprint_tiles(world.nav, building.origin, entry.width, entry.height);
        // A footprint that does not fit the grid offers no tiles, so the building is left out.
        if (!tiles) continue;
        docks.push_back(Dock{std::move(*tiles), entry.exit_side});
    }
    return docks;
}

}  // namespace

std::optional<std::uint32_t> unload_point_of(const engine_sim::world::World& world, PlayerId player, float x,
                                             float y) {
    std::optional<std::uint32_t> best;
    // Means nothing until `best` is set. The first tile is taken whatever its distance.
    float best_distance = 0.0f;
    for (const Dock& dock : docks_of(world, player)) {
        for (const std::uint32_t tile : dock.tiles) {
            const float dx = static_cast<float>(tile % world.nav.width) - x;
            const float dy = static_cast<float>(tile / world.nav.width) - y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // The tie rule makes the result independent of the order of the buildings. From (4.5,
            // 4) on a grid 10 wide, tiles 44 and 45 are both 0.5 away and 44 wins.
            if (!best || distance < best_distance || (distance == best_distance && tile < *best)) {
                best = tile;
                best_distance = distance;
            }
        }
    }
    return best;
}

std::uint8_t unload_exit_at(const engine_sim::world::World& world, PlayerId player, std::uint32_t tile) {
    for (const Dock& dock : docks_of(world, player)) {
        // Should footprints overlap, the first building in query order decides.
        if (std::find(dock.tiles.begin(), dock.tiles.end(), tile) != dock.tiles.end()) return dock.exit_side;
    }
    return kNoSide;
}

}  // namespace morvane::build
