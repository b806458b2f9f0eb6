/*
 * Puts new units into the world and settles what they cost. Both spawn_finished_unit and
 * train_unit build the entity through one helper that either completes it or removes it; the first
 * is free of charge, the second takes the price from the player's treasury. A click runs through
 * order_from_tile, which finds the building, checks its owner, looks for a walkable tile and the
 * unit sold there, and then calls train_unit. Success is logged by the function that made the
 * unit, a refused click by order_from_tile.
 */
#include "spiele/morvane/rules/delivery.hpp"

#include <algorithm>

#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/treasury.hpp"

namespace morvane::build {

namespace {

// Spawns the unit with every component a unit starts with; none (and the entity
// despawned) when the entity world refuses one.
std::optional<EntityId> spawn_unit_entity(engine_sim::world::World& world, PlayerId player, parts::UnitKind kind,
                                          float x, float y) {
    auto& ecs = world.ecs;
    const std::int32_t health = katalog::unit_entry(kind).health;
    const EntityId unit = ecs.spawn();
    // The chain stops at the first component that is refused, and the half-built entity is then
    // despawned, so other systems do not meet a unit that lacks, say, its `Order`.
    bool ok = ecs.insert(unit, parts::Position{x, y}).ok() && ecs.insert(unit, parts::Owner{player}).ok() &&
              ecs.insert(unit, parts::Health{health, health}).ok() && ecs.insert(unit, parts::Unit{kind}).ok() &&
              ecs.insert(unit, parts::Order::idle()).ok() && ecs.insert(unit, parts::Cooldown{0}).ok();
    if (ok && kind == parts::UnitKind::Ernter) ok = ecs.insert(unit, parts::Cargo{0, false}).ok();
    if (!ok) {
        (void)ecs.despawn(unit);
        return std::nullopt;
    }
    return unit;
}

// The unit a building kind sells at a click: a harvester at a `Basis` or
// `Raffinerie`, a `Schuetze` at a `Kaserne`.
std::optional<parts::UnitKind> unit_sold_by(parts::BuildingKind kind) {
    switch (kind) {
        case parts::BuildingKind::Basis:
        case parts::BuildingKind::Raffinerie: return parts::UnitKind::Ernter;
        case parts::BuildingKind::Kaserne: return parts::UnitKind::Schuetze;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<EntityId> spawn_finished_unit(engine_sim::world::World& world, PlayerId player,
                                            parts::UnitKind kind, float x, float y,
                                            engine_sim::events::EventLog& log) {
    const auto unit = spawn_unit_entity(world, player, kind, x, y);
    if (!unit) return std::nullopt;
    // A player without a treasury still gets the unit; only the count is left out.
    if (parts::Treasury* treasury = treasury_mut(world, player)) treasury->produced += 1;
    log.push(events::kTrained, player, *unit, std::nullopt, parts::byte_of(kind));
    return unit;
}

std::optional<EntityId> train_unit(engine_sim::world::World& world, PlayerId player, parts::UnitKind kind,
                                   float x, float y, engine_sim::events::EventLog& log) {
    const std::uint32_t cost = katalog::unit_entry(kind).cost;
    // Tested before spawning, so a player who cannot pay causes no change to the entity world. A
    // price of 0 needs no treasury.
    if (cost != 0 && !can_pay(world, player, cost)) return std::nullopt;
    const auto unit = spawn_unit_entity(world, player, kind, x, y);
    if (!unit) return std::nullopt;
    if (cost != 0) {
        parts::Treasury* treasury = treasury_mut(world, player);
        // The credits are tested once more at the moment of payment, which keeps the unsigned
        // subtraction below from wrapping; the unit already made is taken back if this fails.
        if (treasury == nullptr || treasury->credits < cost) {
            (void)world.ecs.despawn(*unit);
            return std::nullopt;
        }
        treasury->credits -= cost;
        treasury->produced += 1;
    }
    log.push(events::kTrained, player, *unit, std::nullopt, parts::byte_of(kind));
    return unit;
}

void order_from_tile(engine_sim::world::World& world, PlayerId player, std::uint32_t tile,
                     engine_sim::events::EventLog& log) {
    std::optional<std::pair<EntityId, parts::BuildingKind>> clicked;
    // The first building whose footprint covers the tile wins. One whose footprint does not fit on
    // the grid is passed over.
    for (const auto& [entity, building] : world.ecs.collect1<parts::Building>()) {
        const katalog::Entry& entry = katalog::building_entry(building.kind);
        const auto tiles = footprint_tiles(world.nav, building.origin, entry.width, entry.height);
        if (tiles && std::find(tiles->begin(), tiles->end(), tile) != tiles->end()) {
            clicked = std::pair{entity, building.kind};
            break;
        }
    }
    if (!clicked) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, tile);
        return;
    }
    const auto [building, kind] = *clicked;
    if (!systems::owns(world, player, building)) {
        log.push(events::kRefused, player, building, std::nullopt, tile);
        return;
    }
    // The search starts at the clicked tile, not at the building's exit, and leaves out the
    // clicked tile itself.
    const auto free = free_tile_near(world, tile);
    const auto place = free ? systems::centre_of(world, *free) : std::nullopt;
    if (!place) {
        log.push(events::kRefused, player, building, std::nullopt, tile);
        return;
    }
    const auto sold = unit_sold_by(kind);
    if (!sold) {
        log.push(events::kRefused, player, building, std::nullopt, tile);
        return;
    }
    const auto unit = train_unit(world, player, *sold, static_cast<float>(place->column),
                                 static_cast<float>(place->row), log);
    // Carries the kind of unit in the last field, where the refusals above carry the clicked tile.
    if (!unit) log.push(events::kRefusedFunds, player, building, std::nullopt, parts::byte_of(*sold));
}

}  // namespace morvane::build
