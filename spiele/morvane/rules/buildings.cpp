/*
 * Carries out the player's orders on standing buildings: turning a base into a wagon and back,
 * selling, and switching repair on or off, plus the periodic repair itself. The navigation grid is
 * shared state throughout: a building blocks its tiles and keeps their former costs, which are
 * written back once it is removed. Repair runs through a marker component that toggle_repair sets
 * or clears and repair works off and removes when it ends. Outcomes, including refusals, are
 * reported through the event log.
 */
#include "spiele/morvane/rules/buildings.hpp"

#include <algorithm>
#include <vector>

#include "spiele/morvane/rules/ai.hpp"
#include "spiele/morvane/rules/delivery.hpp"
#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/placement.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/treasury.hpp"
#include "spiele/morvane/rules/visit.hpp"

namespace morvane::systems {

namespace {

// Serves as the full health of an unpacked base and as the scale to which a wagon's health is
// converted.
constexpr std::int32_t kBaseHealth = 1500;
constexpr std::uint32_t kBaseEdge = 3;
constexpr std::uint32_t kRefundPercent = 50;
// Health gained per repair pass, and also its price, since one point costs one credit.
constexpr std::int64_t kRepairStep = 5;

// Packs the base up into a `Bauwagen` on its origin.
void pack_up(World& world, PlayerId player, EntityId base, std::uint32_t cell, EventLog& log) {
    // Health is converted before the base is despawned, because the component is gone afterwards.
    // Without a health component the wagon starts at full health.
    const std::int32_t wagon_health = katalog::unit_entry(parts::UnitKind::Bauwagen).health;
    const parts::Health* health = world.ecs.get<parts::Health>(base);
    const std::int32_t hp = health ? wandel_leben(health->hp, health->max, wagon_health) : wagon_health;
    // A copy, as the saved costs are needed after the entity has been removed.
    const parts::Building building = *world.ecs.get<parts::Building>(base);
    // Checked before anything changes, so this refusal leaves the base standing.
    if (!on_grid(world.nav, building.origin)) {
        log.push(events::kRefused, player, base, std::nullopt, cell);
        return;
    }
    (void)world.ecs.despawn(base);
    // The ground gets its own costs back before the wagon is spawned on the former origin, which
    // was blocked until now.
    build::write_back_costs(world.nav, building);
    const auto wagon =
        build::spawn_finished_unit(world, player, parts::UnitKind::Bauwagen, static_cast<float>(building.origin % world.nav.width),
                                   static_cast<float>(building.origin / world.nav.width), log);
    if (!wagon) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
        return;
    }
    // Replaces the health given at spawning, so packing up does not heal.
    if (parts::Health* made = world.ecs.get_mut<parts::Health>(*wagon)) made->hp = hp;
}

// Unpacks the `Bauwagen` into a `Basis` on the cell or the nearest ground that takes it.
void unpack(World& world, PlayerId player, EntityId wagon, std::uint32_t cell, EventLog& log) {
    const parts::Health* health = world.ecs.get<parts::Health>(wagon);
    // Read before the wagon is despawned, for the same reason as when packing up.
    const std::int32_t hp = health ? wandel_leben(health->hp, health->max, kBaseHealth) : kBaseHealth;
    std::optional<std::uint32_t> origin;
    // The wanted cell is tested here because the ring search below skips its centre.
    if (build::footprint_buildable(world.nav, cell, kBaseEdge, kBaseEdge)) {
        origin = cell;
    } else {
        // No building of the player needs to be near, so a wagon can found a base on open ground.
        origin = ai::buildable_tile_near(world, cell, kBaseEdge, kBaseEdge, false, player);
    }
    if (!origin || !on_grid(world.nav, *origin)) {
        log.push(events::kRefused, player, wagon, std::nullopt, cell);
        return;
    }
    const auto tiles = build::footprint_tiles(world.nav, *origin, kBaseEdge, kBaseEdge);
    std::vector<std::uint8_t> saved;
    if (tiles) {
        // The costs must be read before block_tiles changes them, and in the order of the
        // footprint tiles, nine for a 3 by 3 base.
        for (const std::uint32_t t : *tiles) saved.push_back(cost_at(world.nav, t));
    } else {
        saved.push_back(cost_at(world.nav, *origin));
    }
    const std::uint8_t origin_cost = cost_at(world.nav, *origin);
    (void)world.ecs.despawn(wagon);
    const EntityId base = world.ecs.spawn();
    auto& ecs = world.ecs;
    // The chain stops at the first insert that fails, and the half-made entity is then removed
    // again.
    const bool ok =
        ecs.insert(base, parts::Position{static_cast<float>(*origin % world.nav.width),
                                         static_cast<float>(*origin / world.nav.width)})
            .ok() &&
        ecs.insert(base, parts::Owner{player}).ok() && ecs.insert(base, parts::Health{hp, kBaseHealth}).ok() &&
        ecs.insert(base, parts::Building{parts::BuildingKind::Basis, *origin, origin_cost, std::move(saved)}).ok();
    if (!ok) {
        (void)ecs.despawn(base);
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
        return;
    }
    const std::vector<std::uint32_t> covered = tiles.value_or(std::vector<std::uint32_t>{*origin});
    // Blocking comes after the inserts have succeeded, so a failed base leaves no blocked tiles
    // behind.
    build::block_tiles(world.nav, covered);
    // Units the new base covers would be walled in for good, as under any placed building.
    build::step_units_off(world, covered);
    log.push(events::kBuilt, player, base, std::nullopt, 0);
}

}  // namespace

// Carries the share of health over to another maximum, rounding down: 750 of 1500 becomes 200 of
// 400. The result is at least 1, so 1 of 1500 does not turn into a dead unit.
std::int32_t wandel_leben(std::int32_t hp, std::int32_t max, std::int32_t new_max) {
    // A maximum of zero or below would divide by zero or flip the sign, so 1 stands in for it.
    const std::int64_t d = max >= 2 ? max : 1;
    // The product is formed in 64 bits, as two large health values would overflow 32.
    const std::int64_t converted = static_cast<std::int64_t>(hp) * new_max / d;
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, converted));
}

// One order serves both directions. A base of the player covering the cell is packed up, and only
// without one is a wagon on that cell looked for, so the base wins if both are there.
void deploy_at(World& world, PlayerId player, std::uint32_t cell, EventLog& log) {
    std::optional<EntityId> base;
    visit<parts::Building, parts::Owner>(world.ecs, [&](EntityId id, const parts::Building& b, const parts::Owner& o) {
        if (base || o.player != player || b.kind != parts::BuildingKind::Basis) return;
        const auto tiles = build::footprint_tiles(world.nav, b.origin, kBaseEdge, kBaseEdge);
        // Any tile of the footprint will do, not just the origin. The visit merely notes the id,
        // and entities are removed and created after it has ended.
        if (tiles && std::find(tiles->begin(), tiles->end(), cell) != tiles->end()) base = id;
    });
    if (base) {
        pack_up(world, player, *base, cell, log);
        return;
    }
    std::optional<EntityId> wagon;
    visit<parts::Unit, parts::Position>(world.ecs, [&](EntityId id, const parts::Unit& u, const parts::Position& p) {
        // The visit does not ask for an owner, so ownership is checked separately for each wagon.
        if (wagon || u.kind != parts::UnitKind::Bauwagen || !owns(world, player, id)) return;
        if (tile_of(world, p) == cell) wagon = id;
    });
    if (!wagon) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
        return;
    }
    unpack(world, player, *wagon, cell, log);
}

void sell_building(World& world, PlayerId player, EntityId building, EventLog& log) {
    // Foreign buildings and entities that are not buildings both end up as null and share one
    // refusal.
    const parts::Building* found = owns(world, player, building) ? world.ecs.get<parts::Building>(building) : nullptr;
    if (found == nullptr) {
        log.push(events::kRefused, player, building, std::nullopt, 0);
        return;
    }
    const parts::Building sold = *found;
    const std::uint32_t cost = katalog::building_entry(sold.kind).cost;
    // Half the price, rounded down and independent of damage: a cost of 75 refunds 37.
    const std::uint32_t refund = cost * kRefundPercent / 100;
    // True exactly when the refund is at least 1. A cost of 1 gives 50, which is not above 99, so
    // nothing is credited.
    if (cost * kRefundPercent > 99) build::credit(world, player, refund);
    log.push(events::kSold, player, building, std::nullopt, refund);
    (void)world.ecs.despawn(building);
    // Uses the copy made above, since the component went with the entity.
    build::write_back_costs(world.nav, sold);
}

// Only flips the marker. Health and credits are not looked at here; the next repair pass takes an
// undamaged building off again.
void toggle_repair(World& world, PlayerId player, EntityId building, EventLog& log) {
    if (!owns(world, player, building) || world.ecs.get<parts::Building>(building) == nullptr) {
        log.push(events::kRefused, player, building, std::nullopt, 0);
        return;
    }
    if (world.ecs.get<parts::Repairing>(building) != nullptr) {
        (void)world.ecs.remove<parts::Repairing>(building);
        log.push(events::kRepairOff, player, building, std::nullopt, 0);
    } else {
        (void)world.ecs.insert(building, parts::Repairing{});
        log.push(events::kRepairOn, player, building, std::nullopt, 0);
    }
}

void repair(World& world, Commands, EventLog& log) {
    if (world.tick % kRepairPeriod != 0) return;
    // Goes through ids instead of a visit, because the loop removes the very component it selects
    // by.
    for (const EntityId id : ids_with<parts::Repairing>(world.ecs)) {
        const parts::Health* health = world.ecs.get<parts::Health>(id);
        const parts::Owner* owner_component = world.ecs.get<parts::Owner>(id);
        // With no health to raise or no owner to charge, the marker is dropped without an event.
        if (health == nullptr || owner_component == nullptr) {
            (void)world.ecs.remove<parts::Repairing>(id);
            continue;
        }
        const PlayerId owner = owner_component->player;
        if (health->hp >= health->max) {
            (void)world.ecs.remove<parts::Repairing>(id);
            log.push(events::kRepaired, owner, id, std::nullopt, 0);
            continue;
        }
        const std::int64_t missing = static_cast<std::int64_t>(health->max) - health->hp;
        // The last step shrinks to what is missing: with 3 points to go it heals 3 and costs 3
        // credits.
        const auto step = static_cast<std::uint32_t>(std::min(missing, kRepairStep));
        parts::Treasury* treasury = build::treasury_mut(world, owner);
        // A step is paid in full or not at all. With 4 credits left and 5 due, repair stops and
        // has to be switched on again. Buildings of one owner draw on the same treasury in turn,
        // so earlier ones are served first.
        if (treasury == nullptr || treasury->credits < step) {
            (void)world.ecs.remove<parts::Repairing>(id);
            log.push(events::kRepairStopped, owner, id, std::nullopt, 0);
            continue;
        }
        treasury->credits -= step;
        parts::Health* healed = world.ecs.get_mut<parts::Health>(id);
        healed->hp += static_cast<std::int32_t>(step);
        log.push(events::kRepairStep, owner, id, std::nullopt, step);
        // Finishing in the same pass logs the step and the completion together, rather than
        // leaving the marker for another period.
        if (healed->hp >= healed->max) {
            (void)world.ecs.remove<parts::Repairing>(id);
            log.push(events::kRepaired, owner, id, std::nullopt, 0);
        }
    }
}

}  // namespace morvane::systems
