/*
 * Runs each player's production from order to delivery. The queue sits on the entity that holds
 * the player's treasury and is one list shared by the posts: new orders go to the end, and the
 * oldest entry of a post is the one that progresses. advance_production steps and charges these
 * entries, then hands finished units to finish_unit, while a finished building waits until
 * place_ready_building puts it down. Payment is spread over the steps, so taking an entry back
 * refunds only what it has paid so far. Requests that cannot be met change nothing in the queue
 * and are logged.
 */
#include "spiele/morvane/rules/production.hpp"

#include <algorithm>
#include <array>

#include "spiele/morvane/rules/commands.hpp"
#include "spiele/morvane/rules/delivery.hpp"
#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/placement.hpp"
#include "spiele/morvane/rules/production_math.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/treasury.hpp"
#include "spiele/morvane/rules/visit.hpp"

namespace morvane::systems {

namespace {

using parts::Bauart;
using parts::ProductionQueue;
using parts::QueueEntry;

// Posts are numbered 0 to 3. Both the production loop and the range check of cancel_last rest on
// this bound.
constexpr std::uint32_t kPosts = 4;
// Tiles per unit of a rally offset: dx = 1 and dy = -1 aim four columns up and four rows down in
// number from the exit.
constexpr std::int32_t kRallyReach = 4;

// One bit per building kind the player owns at least one of.
std::uint32_t owned_kinds(const World& world, PlayerId player) {
    // The kind byte is the shift count, so it must stay below 32, the width of the mask.
    std::uint32_t kinds = 0;
    visit<parts::Building, parts::Owner>(world.ecs, [&](EntityId, const parts::Building& b, const parts::Owner& o) {
        if (o.player == player) kinds |= 1u << parts::byte_of(b.kind);
    });
    return kinds;
}

bool owns_kind(std::uint32_t kinds, parts::BuildingKind kind) { return (kinds >> parts::byte_of(kind)) & 1u; }

// Every prerequisite must be a building kind the player owns; a unit never counts.
bool prerequisites_met(const katalog::Entry& entry, std::uint32_t kinds) {
    // An entry without prerequisites passes, since the loop then has nothing to reject.
    for (const Bauart& need : entry.requires_) {
        if (need.is_unit()) return false;
        const auto kind = parts::building_kind_of(need.kind);
        if (!kind || !owns_kind(kinds, *kind)) return false;
    }
    return true;
}

// The catalogue record of a kind byte, or none when the byte names no kind.
const katalog::Entry* entry_for(bool is_unit, std::uint8_t kind) {
    if (is_unit) {
        const auto unit = parts::unit_kind_of(kind);
        return unit ? &katalog::unit_entry(*unit) : nullptr;
    }
    const auto building = parts::building_kind_of(kind);
    return building ? &katalog::building_entry(*building) : nullptr;
}

// None without a treasury or without a queue on its entity. The pointer leads into component
// storage, so fetch it again after anything that spawns entities.
ProductionQueue* queue_of(World& world, PlayerId player) {
    const auto treasury = treasury_of(world, player);
    return treasury ? world.ecs.get_mut<ProductionQueue>(treasury->first) : nullptr;
}

/// The highest cell of verb 11 that is a bare post: the post's byte alone.
constexpr std::uint32_t kBarePost = 0xff;

/// The kind a take-back cell of `take_back_cell` names: one a production order
/// can queue, on the post the cell gives. None for any other cell.
std::optional<Bauart> kind_named_by(std::uint32_t cell) {
    const std::uint32_t tag = cell >> 16;
    // The stored tag is one higher than the real one, so a named cell is at least 65536 and cannot
    // be mistaken for a bare post. Cells from 256 to 65535 have 0 here and are turned down.
    if (tag != Bauart::kBuildingTag + 1 && tag != Bauart::kUnitTag + 1) return std::nullopt;
    // The cast to eight bits drops the tag, which still sits above the kind byte after the shift.
    const Bauart what{static_cast<std::uint8_t>(tag - 1), static_cast<std::uint8_t>(cell >> 8)};
    const katalog::Entry* entry = entry_for(what.is_unit(), what.kind);
    // The post in the cell must agree with the catalogue; otherwise the take-back would search a
    // post where this kind is not queued.
    if (entry == nullptr || !verb_queueing(what) || entry->post != (cell & kBarePost))
        return std::nullopt;
    return what;
}

/// Removes the newest entry of the post, when it is of the kind `only` names (any
/// kind without it), and refunds what it paid.
void take_back_newest(World& world, PlayerId player, std::uint32_t post, std::optional<Bauart> only,
                      EventLog& log) {
    // treasury_of hands back a copy of the treasury, so only its entity id is used here; the
    // refund has to go through get_mut.
    const auto treasury = treasury_of(world, player);
    ProductionQueue* queue =
        treasury ? world.ecs.get_mut<ProductionQueue>(treasury->first) : nullptr;
    if (queue == nullptr) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, post);
        return;
    }
    // Orders are appended, so the first match from the back is the newest one of the post.
    const auto last = std::find_if(queue->entries.rbegin(), queue->entries.rend(),
                                   [&](const QueueEntry& e) { return e.post == post; });
    // Only the newest entry is compared with the named kind. An older entry of that kind further
    // up the post is not looked for.
    if (last == queue->entries.rend() || (only && last->what != *only)) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, post);
        return;
    }
    // Read before the erase, which ends the life of the entry.
    const std::uint32_t paid = last->paid;
    // A reverse iterator's base() points one element past the one it names, so it is advanced once
    // first. For the last of three entries, last.base() is the end and next(last).base() is index
    // 2.
    queue->entries.erase(std::next(last).base());
    if (paid > 0) {
        if (auto* money = world.ecs.get_mut<parts::Treasury>(treasury->first))
            money->credits += paid;
    }
    log.push(events::kCancelled, player, std::nullopt, std::nullopt, post);
}

// The tile a building's rally sends a new unit to; none (after logging an unreachable
// target) when the default rally has to be used instead.
std::optional<std::uint32_t> building_rally_target(World& world, PlayerId player, const parts::Building& producer,
                                                   const parts::Rally& rally, EventLog& log) {
    std::uint32_t target = 0;
    if (rally.tag == parts::Rally::kOffset) {
        // Without an exit on the grid the offset has no starting point; the default rally takes
        // over and nothing is logged.
        const auto exit = build::exit_tile_of(world, producer);
        if (!exit || !on_grid(world.nav, *exit)) return std::nullopt;
        // Signed 64-bit values let a target left of or above the map turn negative instead of
        // wrapping. With width 64, exit 130 is column 2, row 2; dx = -1 gives column -2, which is
        // outside, so the exit tile itself becomes the target.
        const std::int64_t column = static_cast<std::int64_t>(*exit % world.nav.width) + kRallyReach * rally.dx;
        const std::int64_t row = static_cast<std::int64_t>(*exit / world.nav.width) + kRallyReach * rally.dy;
        const bool inside = column >= 0 && row >= 0 && column < static_cast<std::int64_t>(world.nav.width) &&
                            row < static_cast<std::int64_t>(world.nav.height);
        target = inside ? static_cast<std::uint32_t>(row * world.nav.width + column) : *exit;
    } else {
        target = rally.tile;
    }
    const auto reachable = build::passable_or_near(world, target);
    if (!reachable) log.push(events::kUnreachable, player, std::nullopt, std::nullopt, target);
    return reachable;
}

}  // namespace

std::int32_t power_supply(const World& world, PlayerId player) { return power_breakdown(world, player).percent; }

PowerBreakdown power_breakdown(const World& world, PlayerId player) {
    PowerBreakdown out;
    visit<parts::Building, parts::Owner>(world.ecs, [&](EntityId, const parts::Building& b, const parts::Owner& o) {
        if (o.player != player) return;
        const std::int32_t power = katalog::building_entry(b.kind).power;
        // The sign of the catalogue value decides the side: positive supplies power, negative
        // draws it, and zero counts for neither.
        if (power > 0) out.produced += power;
        if (power < 0) out.consumed += -power;
    });
    // Whole-number division rounds down: 100 produced against 300 consumed gives 33. The fixed 200
    // also keeps a player without consumers from dividing by zero.
    out.percent = out.consumed != 0 ? out.produced * 100 / out.consumed : 200;
    return out;
}

bool prerequisites_owned(const World& world, PlayerId player, parts::Bauart what) {
    const katalog::Entry* entry = entry_for(what.is_unit(), what.kind);
    return entry != nullptr && prerequisites_met(*entry, owned_kinds(world, player));
}

// Stricter than prerequisites_owned, the test enqueue applies: a producer must stand as well. An
// entry that lists no producers needs none.
bool darf_bauen(const World& world, PlayerId player, bool is_unit, std::uint8_t kind) {
    const katalog::Entry* entry = entry_for(is_unit, kind);
    if (entry == nullptr) return false;
    const std::uint32_t kinds = owned_kinds(world, player);
    if (!entry->producers.empty() &&
        std::none_of(entry->producers.begin(), entry->producers.end(),
                     [&](parts::BuildingKind producer) { return owns_kind(kinds, producer); })) {
        return false;
    }
    return prerequisites_met(*entry, kinds);
}

void enqueue(World& world, PlayerId player, bool is_unit, std::uint8_t kind, EventLog& log) {
    const katalog::Entry* entry = entry_for(is_unit, kind);
    if (entry == nullptr || !prerequisites_owned(world, player, entry->what)) {
        log.push(events::kWrongBuilding, player, std::nullopt, std::nullopt, kind);
        return;
    }
    ProductionQueue* queue = queue_of(world, player);
    if (queue == nullptr) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, kind);
        return;
    }
    // The limit holds per post, so a full post does not keep orders off the others. With nine
    // entries on it, the tenth is refused.
    const std::uint8_t post = entry->post;
    const auto on_post = std::count_if(queue->entries.begin(), queue->entries.end(),
                                       [&](const QueueEntry& e) { return e.post == post; });
    if (static_cast<std::size_t>(on_post) >= kPostLimit) {
        log.push(events::kQueueFull, player, std::nullopt, std::nullopt, post);
        return;
    }
    // The entry starts with no progress and nothing paid. No credits are needed to queue it; they
    // are drawn step by step in advance_production.
    queue->entries.push_back(QueueEntry{post, entry->what, 0, 0, 0});
    log.push(events::kQueued, player, std::nullopt, std::nullopt, kind);
}

void cancel_last(World& world, PlayerId player, std::uint32_t post, EventLog& log) {
    if (post >= kPosts) {
        log.push(events::kWrongTarget, player, std::nullopt, std::nullopt, post);
        return;
    }
    take_back_newest(world, player, post, std::nullopt, log);
}

// Must stay the exact inverse of kind_named_by. Post 1, kind byte 3 and tag 0 give 1 + 768 + 65536
// = 66305.
std::uint32_t take_back_cell(parts::Bauart what) {
    const std::uint32_t post = katalog::entry_of(what).post;
    return post | std::uint32_t{what.kind} << 8 | (std::uint32_t{what.tag} + 1) << 16;
}

void take_back(World& world, PlayerId player, std::uint32_t cell, EventLog& log) {
    if (cell <= kBarePost) {
        cancel_last(world, player, cell, log);
        return;
    }
    const std::optional<Bauart> named = kind_named_by(cell);
    if (!named) {
        log.push(events::kWrongTarget, player, std::nullopt, std::nullopt, cell);
        return;
    }
    take_back_newest(world, player, cell & kBarePost, named, log);
}

void place_ready_building(World& world, PlayerId player, std::uint32_t cell, EventLog& log) {
    ProductionQueue* queue = queue_of(world, player);
    if (queue == nullptr) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
        return;
    }
    // The oldest entry of the building post; younger ones have to wait behind it.
    const auto head = std::find_if(queue->entries.begin(), queue->entries.end(),
                                   [](const QueueEntry& e) { return e.post == katalog::kPostBuildings; });
    if (head == queue->entries.end() ||
        head->steps < build::queue_bauart(head->what.tag, head->what.kind).build_ticks) {
        log.push(events::kNothingReady, player, std::nullopt, std::nullopt, cell);
        return;
    }
    const auto kind = head->what.is_unit() ? std::nullopt : parts::building_kind_of(head->what.kind);
    if (!kind) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
        return;
    }
    // The position is kept as a number because the iterator may no longer be valid once placing
    // has spawned entities.
    const auto index = head - queue->entries.begin();
    if (build::place_finished_building(world, player, *kind, cell, log)) {
        // Placing spawned entities: look the queue up again before changing it.
        if (ProductionQueue* again = queue_of(world, player)) again->entries.erase(again->entries.begin() + index);
        return;
    }
    // Placing failed and the entry stays queued, so the player can try another cell. What follows
    // only picks the reason to log, judged by the chosen cell alone: a cell off the grid counts as
    // 0, and costs other than 1 and 2, such as rubble with 3, are bad ground. On good ground, an
    // own building nearby decides between the general refusal and "too far".
    const std::uint8_t ground = cell < world.nav.cell_count() ? cost_at(world.nav, cell) : 0;
    if (ground != 1 && ground != 2) {
        log.push(events::kRefusedGround, player, std::nullopt, std::nullopt, cell);
    } else if (build::near_own_building(world, player, cell)) {
        log.push(events::kRefused, player, std::nullopt, std::nullopt, cell);
    } else {
        log.push(events::kRefusedTooFar, player, std::nullopt, std::nullopt, cell);
    }
}

bool finish_unit(World& world, PlayerId player, parts::UnitKind kind, std::optional<std::uint32_t> default_rally,
                 EventLog& log) {
    const katalog::Entry& entry = katalog::unit_entry(kind);
    std::optional<EntityId> producer;
    std::uint32_t best_origin = 0;
    visit<parts::Building, parts::Owner>(world.ecs, [&](EntityId id, const parts::Building& b, const parts::Owner& o) {
        if (o.player != player) return;
        if (std::find(entry.producers.begin(), entry.producers.end(), b.kind) == entry.producers.end()) return;
        // Taking the smallest origin ties the choice to the map rather than to the order in which
        // buildings are visited.
        if (!producer || b.origin < best_origin) {
            producer = id;
            best_origin = b.origin;
        }
    });
    if (!producer) return false;
    // A copy, because the building is needed again after the spawn, when a pointer into component
    // storage might not hold.
    const parts::Building building = *world.ecs.get<parts::Building>(*producer);
    const auto exit = build::exit_tile_of(world, building);
    // The exits that return false come before a unit exists, so the caller can simply try again on
    // a later tick.
    if (!exit || !on_grid(world.nav, *exit)) return false;
    const float column = static_cast<float>(*exit % world.nav.width);
    const float row = static_cast<float>(*exit / world.nav.width);
    const auto unit = build::spawn_finished_unit(world, player, kind, column, row, log);
    if (!unit) return false;

    std::optional<std::uint32_t> target;
    bool building_rally_used = false;
    if (const parts::Rally* rally = world.ecs.get<parts::Rally>(*producer)) {
        const parts::Rally copy = *rally;
        target = building_rally_target(world, player, building, copy, log);
        building_rally_used = target.has_value();
    }
    // The default rally steps in when the building has no rally or its rally gave no reachable
    // tile.
    if (!building_rally_used && default_rally) {
        target = build::passable_or_near(world, *default_rally);
        if (!target) log.push(events::kUnreachable, player, std::nullopt, std::nullopt, *default_rally);
    }
    // Without a target the unit stays at the exit with no new order, yet it counts as delivered.
    if (target) {
        if (parts::Order* order = world.ecs.get_mut<parts::Order>(*unit)) *order = parts::Order::move_to(*target);
        log.push(events::kOrdered, player, *unit, std::nullopt, *target);
    }
    // From the spawn on the result must be true: on false the caller keeps the entry and would
    // spawn a second unit next tick.
    return true;
}

void advance_production(World& world, Commands, EventLog& log) {
    for (const EntityId holder : ids_with<parts::Treasury>(world.ecs)) {
        const parts::Treasury* own = world.ecs.get<parts::Treasury>(holder);
        if (own == nullptr) continue;
        const PlayerId player = own->player;
        // Worked out once per player and tick, so all posts run at the same tempo even if a unit
        // is delivered in between.
        const std::int32_t supply = power_supply(world, player);
        const ProductionQueue* queue = world.ecs.get<ProductionQueue>(holder);
        if (queue == nullptr || queue->entries.empty()) continue;
        // Posts are served in rising order, so when credits run short the lower post draws first.
        for (std::uint8_t post = 0; post < kPosts; ++post) {
            // Fetched anew for each post, because delivering a unit for an earlier one spawns
            // entities and changes the queue.
            ProductionQueue* live = world.ecs.get_mut<ProductionQueue>(holder);
            if (live == nullptr) break;
            const auto head = std::find_if(live->entries.begin(), live->entries.end(),
                                           [&](const QueueEntry& e) { return e.post == post; });
            if (head == live->entries.end()) continue;
            const katalog::Entry& entry = build::queue_bauart(head->what.tag, head->what.kind);
            if (head->steps < entry.build_ticks) {
                parts::Treasury* money = build::treasury_mut(world, player);
                // A missing treasury counts as no credits: steps that cost something stall, free
                // ones go on.
                const std::uint32_t credits = money != nullptr ? money->credits : 0;
                const build::StepResult next = build::produce_step(supply, entry.build_ticks, entry.cost, credits,
                                                                   head->steps, head->paid, head->fraction);
                if (money != nullptr && next.credits != credits) money->credits = next.credits;
                head->steps = next.steps;
                head->paid = next.paid;
                head->fraction = next.fraction;
                // The tick that completes the last step does not deliver. At full tempo an entry
                // of 10 ticks is complete after the tenth call and handed over in the eleventh at
                // the earliest.
                continue;
            }
            // A finished building stays at the head and holds up its post until it is placed or
            // taken back.
            if (!head->what.is_unit()) continue;
            const auto kind = parts::unit_kind_of(head->what.kind);
            const auto index = head - live->entries.begin();
            const std::optional<std::uint32_t> default_rally = live->rally;
            // A unit that cannot be delivered keeps its place, and delivery is tried again next
            // tick.
            if (!kind || !finish_unit(world, player, *kind, default_rally, log)) continue;
            if (ProductionQueue* again = world.ecs.get_mut<ProductionQueue>(holder)) {
                again->entries.erase(again->entries.begin() + index);
            }
        }
    }
}

}  // namespace morvane::systems
