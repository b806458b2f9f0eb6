/*
 * Places buildings on the map, either bought on the spot or already finished, and restores the
 * ground under a building. Both placements first check the site and save the footprint's
 * navigation costs, then spawn the entity, block its tiles, move units off them and log the event.
 * The order matters: blocking overwrites the costs that write_back_costs later needs from the
 * building component. Navigation grid and treasury change only once the entity exists, so a
 * refused spawn leaves both as they were.
 */
#include "spiele/morvane/rules/placement.hpp"

#include <algorithm>

#include "spiele/morvane/rules/delivery.hpp"
#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/treasury.hpp"
#include "spiele/morvane/rules/visit.hpp"

namespace morvane::build {

namespace {

// Spawns the building with its components; none (and the entity despawned) when
// the entity world refuses one.
std::optional<EntityId> spawn_building(engine_sim::world::World& world, PlayerId player, parts::BuildingKind kind,
                                       std::uint32_t origin, std::uint8_t origin_cost,
                                       std::vector<std::uint8_t> saved_costs) {
    const katalog::Entry& entry = katalog::building_entry(kind);
    // Resolved before the spawn, so an origin without a centre leaves no entity to remove.
    const auto place = systems::centre_of(world, origin);
    if (!place) return std::nullopt;
    auto& ecs = world.ecs;
    const EntityId building = ecs.spawn();
    // The chain stops at the first refused insert; the entity may then hold only some of its
    // components and is despawned below.
    bool ok = ecs.insert(building, parts::Position{static_cast<float>(place->column), static_cast<float>(place->row)})
                  .ok() &&
              ecs.insert(building, parts::Owner{player}).ok() &&
              ecs.insert(building, parts::Health{entry.health, entry.health}).ok() &&
              ecs.insert(building, parts::Building{kind, origin, origin_cost, std::move(saved_costs)}).ok();
    // Only armed buildings get a cooldown; starting at 0, the weapon is ready at once.
    if (ok && entry.weapon) ok = ecs.insert(building, parts::Cooldown{0}).ok();
    if (!ok) {
        (void)ecs.despawn(building);
        return std::nullopt;
    }
    return building;
}

}  // namespace

// A unit standing where a building now stands would be walled in for good: its
// tile is impassable, so no path ever leads out again. Each such unit steps to
// the nearest free tile around where it stood and keeps its order.
void step_units_off(engine_sim::world::World& world, const std::vector<std::uint32_t>& tiles) {
    // Collected first, so that no position changes while the visit is still reading positions.
    std::vector<std::pair<EntityId, std::uint32_t>> covered;
    systems::visit<parts::Unit, parts::Position>(
        world.ecs, [&](EntityId id, const parts::Unit&, const parts::Position& position) {
            const auto tile = systems::tile_of(world, position);
            if (tile && std::find(tiles.begin(), tiles.end(), *tile) != tiles.end()) covered.emplace_back(id, *tile);
        });
    for (const auto& [unit, tile] : covered) {
        // Both callers block the footprint beforehand, so the search already sees those tiles at
        // cost 0.
        const auto free = free_tile_near(world, tile);
        const auto place = free ? systems::centre_of(world, *free) : std::nullopt;
        // A unit for which no free tile is found keeps its position.
        if (!place) continue;
        *world.ecs.get_mut<parts::Position>(unit) =
            parts::Position{static_cast<float>(place->column), static_cast<float>(place->row)};
    }
}

// Cost 0 makes a tile impassable. The old costs are lost here, so callers must have saved them
// before.
void block_tiles(engine_sim::nav::NavGrid& grid, const std::vector<std::uint32_t>& tiles) {
    for (const std::uint32_t tile : tiles) systems::set_nav_cost(grid, tile, 0);
}

// Recomputes the footprint from the building's kind and gives the i-th tile the i-th saved cost,
// so the saved list must keep the tile order of the footprint.
void write_back_costs(engine_sim::nav::NavGrid& grid, const parts::Building& building) {
    const katalog::Entry& entry = katalog::building_entry(building.kind);
    const auto tiles = footprint_tiles(grid, building.origin, entry.width, entry.height);
    // Without a footprint the saved list cannot be matched to tiles; only the origin is restored,
    // from its separately stored cost.
    if (!tiles) {
        systems::set_nav_cost(grid, building.origin, building.origin_cost);
        return;
    }
    // Lists of unequal length are paired as far as both reach: with 6 tiles and 4 saved costs, the
    // first 4 tiles are restored.
    const std::size_t pairs = std::min(tiles->size(), building.saved_costs.size());
    for (std::size_t i = 0; i < pairs; ++i) systems::set_nav_cost(grid, (*tiles)[i], building.saved_costs[i]);
}

// Builds at once and charges the full price. Returns none if the site, the payment or the spawn
// fails, with costs and credits unchanged.
std::optional<EntityId> place_building(engine_sim::world::World& world, PlayerId player,
                                       parts::BuildingKind kind, std::uint32_t origin,
                                       engine_sim::events::EventLog& log) {
    const katalog::Entry& entry = katalog::building_entry(kind);
    const std::uint32_t cost = entry.cost;
    const std::uint8_t origin_cost = systems::cost_at(world.nav, origin);
    if (!footprint_buildable(world.nav, origin, entry.width, entry.height)) return std::nullopt;
    const auto tiles = footprint_tiles(world.nav, origin, entry.width, entry.height);
    auto saved = footprint_ground(world.nav, origin, entry.width, entry.height);
    if (!tiles || !saved) return std::nullopt;
    // A kind that costs nothing skips both tests and may stand anywhere buildable; any other needs
    // an own building nearby as well as the credits.
    if (cost != 0 && (!near_own_building(world, player, origin) || !can_pay(world, player, cost))) {
        return std::nullopt;
    }
    const auto building = spawn_building(world, player, kind, origin, origin_cost, std::move(*saved));
    if (!building) return std::nullopt;
    if (cost != 0) {
        parts::Treasury* treasury = treasury_mut(world, player);
        // Checked again on the treasury that is actually charged, which keeps the unsigned
        // subtraction from wrapping: 1000 credits less 600 leave 400. On failure, despawning the
        // entity is enough, because no tile is blocked yet.
        if (treasury == nullptr || treasury->credits < cost) {
            (void)world.ecs.despawn(*building);
            return std::nullopt;
        }
        treasury->credits -= cost;
    }
    block_tiles(world.nav, *tiles);
    step_units_off(world, *tiles);
    // Kinds without a price do not count as produced here.
    if (cost != 0) {
        if (parts::Treasury* treasury = treasury_mut(world, player)) treasury->produced += 1;
    }
    log.push(events::kBuilt, player, *building, std::nullopt, parts::byte_of(kind));
    return building;
}

// Places a building without charging credits. Unlike place_building, it demands an own building
// nearby whatever the price, and counts each success as produced if the player has a treasury.
std::optional<EntityId> place_finished_building(engine_sim::world::World& world, PlayerId player,
                                                parts::BuildingKind kind, std::uint32_t origin,
                                                engine_sim::events::EventLog& log) {
    const katalog::Entry& entry = katalog::building_entry(kind);
    if (!footprint_buildable(world.nav, origin, entry.width, entry.height) ||
        !near_own_building(world, player, origin)) {
        return std::nullopt;
    }
    const auto tiles = footprint_tiles(world.nav, origin, entry.width, entry.height);
    auto saved = footprint_ground(world.nav, origin, entry.width, entry.height);
    if (!tiles || !saved) return std::nullopt;
    // Must be read before block_tiles, which sets the origin's cost to 0 as well.
    const std::uint8_t origin_cost = systems::cost_at(world.nav, origin);
    const auto building = spawn_building(world, player, kind, origin, origin_cost, std::move(*saved));
    if (!building) return std::nullopt;
    block_tiles(world.nav, *tiles);
    step_units_off(world, *tiles);
    if (parts::Treasury* treasury = treasury_mut(world, player)) treasury->produced += 1;
    log.push(events::kBuilt, player, *building, std::nullopt, parts::byte_of(kind));
    // A Raffinerie brings its own Ernter. The tile is sought after blocking and stepping off, so
    // the search works on the map with the new building in place; if none is found, the building
    // stands without one.
    if (kind == parts::BuildingKind::Raffinerie) {
        const auto free = free_tile_near(world, origin);
        const auto place = free ? systems::centre_of(world, *free) : std::nullopt;
        if (place) {
            (void)spawn_finished_unit(world, player, parts::UnitKind::Ernter, static_cast<float>(place->column),
                                      static_cast<float>(place->row), log);
        }
    }
    return building;
}

}  // namespace morvane::build
