/*
 * Turns the players' commands into changes of the world. Commands are applied in list order; each
 * is sorted by its type, and numbered game verbs go first through a production table and then
 * through a switch that checks the shape of the target. The handlers here verify ownership and
 * destination before they write, and then leave components such as Order, AttackTarget, Stance or
 * Rally for other systems to act on. Outcomes are reported through the event log, not through
 * return values, so a refused command shows up only as an event.
 */
#include "spiele/morvane/rules/commands.hpp"

#include <array>
#include <variant>

#include "spiele/morvane/rules/buildings.hpp"
#include "spiele/morvane/rules/delivery.hpp"
#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/production.hpp"
#include "spiele/morvane/rules/shared.hpp"

namespace morvane::systems {

namespace {

using engine_sim::command::Command;
using engine_sim::command::CommandTarget;
using engine_sim::command::PlayerCommand;
using parts::Bauart;
using parts::BuildingKind;
using parts::UnitKind;

// One row ties a verb number to what it queues. The table is searched in both directions and the
// first match wins, so neither a verb nor a product should appear twice.
struct ProductionVerb {
    std::uint16_t verb;
    Bauart what;
};

// These numbers are looked up before the switch in dispatch_verb, so a case there with a number
// from this table would not be reached. A new row also needs a verb no greater than kLastVerb, or
// game_verb turns it away first.
constexpr std::array<ProductionVerb, 14> kProductionVerbs{{
    {1, Bauart::building(BuildingKind::Raffinerie)},
    {2, Bauart::building(BuildingKind::Kaserne)},
    {3, Bauart::unit(UnitKind::Ernter)},
    {4, Bauart::unit(UnitKind::Schuetze)},
    {5, Bauart::unit(UnitKind::Panzer)},
    {8, Bauart::building(BuildingKind::Kraftwerk)},
    {12, Bauart::building(BuildingKind::Waffenfabrik)},
    {13, Bauart::building(BuildingKind::Radarkuppel)},
    {14, Bauart::building(BuildingKind::Technikzentrum)},
    {15, Bauart::unit(UnitKind::Raketensoldat)},
    {16, Bauart::unit(UnitKind::Spaehwagen)},
    {17, Bauart::unit(UnitKind::SchwererPanzer)},
    {19, Bauart::building(BuildingKind::Geschuetzturm)},
    {20, Bauart::building(BuildingKind::Raketenturm)},
}};

// (dx, dy) by direction number, clockwise from north, y growing downwards.
constexpr std::array<std::array<std::int8_t, 2>, 8> kRallyDirections{{
    {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1},
}};


// Checks ownership, then the position, then the Order component, and writes only when all three
// hold. Refusals carry 0 until the tile is known. The tile is taken as given, without the search
// for a passable neighbour that order_one makes.
void move_to(World& world, PlayerId player, const Command::MoveTo& move, EventLog& log) {
    if (!owns(world, player, move.entity)) {
        log.push(events::kRefused, player, move.entity, std::nullopt, 0);
        return;
    }
    const auto tile = tile_of_position(world.nav, move.x, move.y);
    if (!tile) {
        log.push(events::kRefused, player, move.entity, std::nullopt, 0);
        return;
    }
    parts::Order* order = world.ecs.get_mut<parts::Order>(move.entity);
    if (order == nullptr) {
        log.push(events::kRefused, player, move.entity, std::nullopt, *tile);
        return;
    }
    *order = parts::Order::move_to(*tile);
    log.push(events::kOrdered, player, move.entity, std::nullopt, *tile);
}

void stop(World& world, PlayerId player, const Command::Stop& stop, EventLog& log) {
    // A foreign entity and one without an Order both end as a null pointer, so they share one
    // refusal.
    parts::Order* order = owns(world, player, stop.entity) ? world.ecs.get_mut<parts::Order>(stop.entity) : nullptr;
    if (order == nullptr) {
        log.push(events::kRefused, player, stop.entity, std::nullopt, 0);
        return;
    }
    *order = parts::Order::idle();
    log.push(events::kStopped, player, stop.entity, std::nullopt, 0);
}

// True when the verb accepted the target and acted on it.
bool dispatch_verb(World& world, PlayerId player, std::uint16_t verb, const CommandTarget& target, EventLog& log) {
    // Production verbs ignore the target completely, so any target is accepted. Here and below,
    // true means that the target had the right form, not that the handler succeeded; handlers log
    // their own refusals.
    if (const auto what = queued_by_verb(verb)) {
        enqueue(world, player, what->is_unit(), what->kind, log);
        return true;
    }
    // At most one of the two pointers is set. A target of another form leaves both null, and the
    // verbs below then return false, which game_verb reports as kWrongTarget.
    const auto* cell = std::get_if<CommandTarget::Cell>(&target.value);
    const auto* at = std::get_if<CommandTarget::EntityAt>(&target.value);
    switch (verb) {
        // With a cell, verb 6 sends the harvesters and verb 7 all other units. With an entity, the
        // two verbs do the same thing and move just that entity.
        case 6:
        case 7:
            if (cell != nullptr) {
                send_group(world, player, cell->cell, verb == 6 ? Group::Harvesters : Group::Others, log);
                return true;
            }
            if (at != nullptr) {
                order_one(world, player, at->entity, at->cell, log);
                return true;
            }
            return false;
        case 9:
            if (cell == nullptr) return false;
            place_ready_building(world, player, cell->cell, log);
            return true;
        case 10:
            if (cell != nullptr) {
                set_rally(world, player, cell->cell, log);
                return true;
            }
            // An entity target sets the rally of that one building to a fixed tile, while a bare
            // cell sets the one kept in the player's production queue.
            if (at != nullptr) {
                set_building_rally(world, player, at->entity, parts::Rally::at_tile(at->cell), log);
                return true;
            }
            return false;
        case 11:
            if (cell == nullptr) return false;
            take_back(world, player, cell->cell, log);
            return true;
        case 18:
            if (cell == nullptr) return false;
            deploy_at(world, player, cell->cell, log);
            return true;
        case 21:
            if (at == nullptr) return false;
            attack_target_at(world, player, at->entity, at->cell, log);
            return true;
        case 22:
            if (at == nullptr) return false;
            // The cell field carries the stance number here, not a place on the map.
            set_stance_of(world, player, at->entity, at->cell, log);
            return true;
        case 23:
            if (at == nullptr) return false;
            sell_building(world, player, at->entity, log);
            return true;
        case 24:
            if (at == nullptr) return false;
            toggle_repair(world, player, at->entity, log);
            return true;
        case 25:
            if (at == nullptr) return false;
            // The cell field carries a direction number here, which becomes an offset instead of
            // the fixed tile that verb 10 sets.
            set_building_rally(world, player, at->entity, rally_direction(at->cell), log);
            return true;
        default: return false;
    }
}

void game_verb(World& world, PlayerId player, const Command::GameVerb& verb, EventLog& log) {
    // Only numbers outside 1 to kLastVerb count as unknown. A number inside the range that
    // dispatch_verb has no case for is reported as kWrongTarget.
    if (verb.verb == 0 || verb.verb > kLastVerb) {
        log.push(events::kUnknownVerb, player, std::nullopt, std::nullopt, verb.verb);
        return;
    }
    if (!dispatch_verb(world, player, verb.verb, verb.target, log)) {
        log.push(events::kWrongTarget, player, std::nullopt, std::nullopt, verb.verb);
    }
}

}  // namespace

// The reverse of verb_queueing: 5 gives the Panzer unit, and that unit gives 5 again. Verbs that
// queue nothing give nullopt, which sends dispatch_verb on to its switch.
std::optional<parts::Bauart> queued_by_verb(std::uint16_t verb) {
    for (const ProductionVerb& row : kProductionVerbs) {
        if (row.verb == verb) return row.what;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> verb_queueing(parts::Bauart what) {
    for (const ProductionVerb& row : kProductionVerbs) {
        // The kind number has a meaning only together with the unit flag, so both must match.
        if (row.what.is_unit() == what.is_unit() && row.what.kind == what.kind) return row.verb;
    }
    return std::nullopt;
}

parts::Rally rally_direction(std::uint32_t number) {
    // The remainder keeps every number inside the table: 10 becomes 2, which is the offset (1, 0),
    // one tile east.
    const auto& d = kRallyDirections[number % kRallyDirections.size()];
    return parts::Rally::offset(d[0], d[1]);
}

void apply_commands(World& world, Commands commands, EventLog& log) {
    // Each command sees the changes made by those before it, so the order of the list affects the
    // result.
    for (const PlayerCommand& command : commands) apply_one(world, command, log);
}

void apply_one(World& world, const PlayerCommand& command, EventLog& log) {
    const PlayerId player = command.player;
    // The branch is picked at compile time from the type held by the command. The last one takes
    // whatever is not named above it, so a new command type needs its own branch or must fit
    // game_verb.
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Command::SpawnUnit>) {
                const auto tile = tile_of_position(world.nav, c.x, c.y);
                if (!tile) {
                    log.push(events::kRefused, player, std::nullopt, std::nullopt, 0);
                    return;
                }
                // Nothing is spawned directly; the position is only turned into a tile and passed
                // on as an order from that tile.
                build::order_from_tile(world, player, *tile, log);
            } else if constexpr (std::is_same_v<C, Command::MoveTo>) {
                move_to(world, player, c, log);
            } else if constexpr (std::is_same_v<C, Command::Stop>) {
                stop(world, player, c, log);
            } else {
                game_verb(world, player, c, log);
            }
        },
        command.command.value);
}

// Settles the destination before it collects the units, so the whole group gets the same tile. A
// cell off the grid is refused, one with no passable tile at or near it is reported as
// unreachable, and an empty selection is refused too.
void send_group(World& world, PlayerId player, std::uint32_t cell, Group group, EventLog& log) {
    if (!on_grid(world.nav, cell)) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
        return;
    }
    const auto target = build::passable_or_near(world, cell);
    if (!target) {
        log.push(events::kUnreachable, player, std::nullopt, std::nullopt, cell);
        return;
    }
    std::vector<EntityId> selected;
    for (const auto& [entity, unit, owner] : world.ecs.collect2<parts::Unit, parts::Owner>()) {
        if (owner.player != player) continue;
        const bool harvester = unit.kind == UnitKind::Ernter;
        // Comparing the two truths covers both groups: a tank gives false, which equals the false
        // of Group::Others, so it is selected there and left out for Group::Harvesters.
        if (harvester == (group == Group::Harvesters)) selected.push_back(entity);
    }
    if (selected.empty()) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
        return;
    }
    for (const EntityId entity : selected) {
        parts::Order* order = world.ecs.get_mut<parts::Order>(entity);
        // Units without an Order are passed over without an event; the others still go.
        if (order == nullptr) continue;
        *order = parts::Order::move_to(*target);
        log.push(events::kOrdered, player, entity, std::nullopt, *target);
    }
}

// Moves to the cell itself or to a passable tile near it, and logs the tile actually chosen. That
// lets a player point at a blocked cell, such as one under a building, which attack_target_at
// relies on for its approach.
void order_one(World& world, PlayerId player, EntityId entity, std::uint32_t cell, EventLog& log) {
    if (!owns(world, player, entity)) {
        log.push(events::kRefused, player, entity, std::nullopt, cell);
        return;
    }
    const auto target = build::passable_or_near(world, cell);
    if (!target) {
        log.push(events::kUnreachable, player, std::nullopt, std::nullopt, cell);
        return;
    }
    parts::Order* order = world.ecs.get_mut<parts::Order>(entity);
    if (order == nullptr) {
        log.push(events::kRefused, player, entity, std::nullopt, *target);
        return;
    }
    *order = parts::Order::move_to(*target);
    log.push(events::kOrdered, player, entity, std::nullopt, *target);
}

// Combines an attack target with a move: the victim is whatever stands on the cell now, and the
// order sends the unit there. The fire system later redirects the chase if the victim moves, and
// ends it once the weapon reaches.
void attack_target_at(World& world, PlayerId player, EntityId entity, std::uint32_t cell, EventLog& log) {
    if (!owns(world, player, entity)) {
        log.push(events::kRefused, player, entity, std::nullopt, cell);
        return;
    }
    std::optional<EntityId> victim;
    for (const auto& [candidate, health, position] : world.ecs.collect2<parts::Health, parts::Position>()) {
        // Everything the player does not own qualifies, including entities without an owner,
        // provided it has Health and a Position.
        if (owns(world, player, candidate)) continue;
        // An empty optional is unequal to any cell, so an entity without a tile is skipped here
        // too.
        if (tile_of(world, position) != cell) continue;
        // With several on one cell, the lowest id wins, whatever order they are collected in.
        if (!victim || candidate < *victim) victim = candidate;
    }
    // An empty cell clears an earlier attack target, which leaves a plain move.
    if (victim) {
        (void)world.ecs.insert(entity, parts::AttackTarget{*victim});
    } else {
        (void)world.ecs.remove<parts::AttackTarget>(entity);
    }
    order_one(world, player, entity, cell, log);
}

void set_stance_of(World& world, PlayerId player, EntityId entity, std::uint32_t stance, EventLog& log) {
    if (!owns(world, player, entity)) {
        log.push(events::kRefused, player, entity, std::nullopt, stance);
        return;
    }
    // Checked at full width before the value is narrowed to eight bits; otherwise 256 would turn
    // into 0 and pass.
    if (stance > parts::kRuhig) {
        log.push(events::kWrongTarget, player, entity, std::nullopt, stance);
        return;
    }
    // This stance is stored as the absence of the component, which fire reads as kAngriff.
    if (stance == parts::kAngriff) {
        (void)world.ecs.remove<parts::Stance>(entity);
    } else {
        (void)world.ecs.insert(entity, parts::Stance{static_cast<std::uint8_t>(stance)});
    }
    log.push(events::kStance, player, entity, std::nullopt, stance);
}

// Sets the player's general rally, which lives in the production queue on the treasury entity. A
// player without a treasury or queue is refused, as is a cell off the grid; whether the cell is
// passable is not checked.
void set_rally(World& world, PlayerId player, std::uint32_t cell, EventLog& log) {
    const auto treasury = treasury_of(world, player);
    parts::ProductionQueue* queue =
        treasury ? world.ecs.get_mut<parts::ProductionQueue>(treasury->first) : nullptr;
    if (!on_grid(world.nav, cell) || queue == nullptr) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
        return;
    }
    queue->rally = cell;
    log.push(events::kRally, player, std::nullopt, std::nullopt, cell);
}

// Serves verb 10 with a fixed tile and verb 25 with an offset. Only a Kaserne or Waffenfabrik
// accepts a rally; another own entity gives kWrongTarget, while a foreign one is refused before
// its kind is looked at.
void set_building_rally(World& world, PlayerId player, EntityId entity, parts::Rally rally, EventLog& log) {
    if (!owns(world, player, entity)) {
        log.push(events::kRefused, player, entity, std::nullopt, 0);
        return;
    }
    const parts::Building* building = world.ecs.get<parts::Building>(entity);
    if (building == nullptr ||
        (building->kind != BuildingKind::Kaserne && building->kind != BuildingKind::Waffenfabrik)) {
        log.push(events::kWrongTarget, player, entity, std::nullopt, 0);
        return;
    }
    // The event for success is logged only after the component has really been stored.
    if (!world.ecs.insert(entity, rally).ok()) {
        log.push(events::kRefused, player, entity, std::nullopt, 0);
        return;
    }
    log.push(events::kRally, player, entity, std::nullopt, 0);
}

}  // namespace morvane::systems
