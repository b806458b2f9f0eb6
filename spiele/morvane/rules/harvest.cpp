/*
 * Carries the resource from the map's field into harvesters and on to their owners as credit. The
 * systems do not call each other but meet in shared components: harvest fills Cargo from the tile
 * underneath, seek_morvane gives idle harvesters a move order towards more, and unload docks full
 * ones and later pays for the load. Cargo's full flag is the switch between gathering and
 * delivering. It is set at capacity, or early when no further resource can be reached, and cleared
 * on payment. Field amounts fall through harvest and rise through regrow.
 */
#include "spiele/morvane/rules/harvest.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/float_cast.hpp"
#include "engine/sim/nav.hpp"
#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/treasury.hpp"
#include "spiele/morvane/rules/unload_points.hpp"
#include "spiele/morvane/rules/visit.hpp"

namespace morvane::systems {

namespace {

// At one unit per harvest run, a load from empty takes eight runs; the full flag is set with the
// eighth unit.
constexpr std::uint32_t kCapacity = 8;
// Only regrow applies this ceiling.
constexpr std::uint8_t kMaxAmount = 12;
// Bounds the path searches that one harvester can cost in a single seek_morvane run.
constexpr std::size_t kSearches = 16;
// Docking starts in the second half of unload and is first counted in the next call, so payment
// comes twelve calls later.
constexpr std::uint32_t kDockTicks = 12;
constexpr std::uint32_t kCreditsPerUnit = 20;
// Slightly more than the 1.41 tiles to a diagonal neighbour, so each of the eight tiles around the
// dock counts as standing at it, while two tiles straight away does not.
constexpr float kDockRange = 1.6f;
constexpr float kBesideRange = 0.25f;

std::optional<PlayerId> owner_of(const World& world, EntityId entity) {
    const parts::Owner* owner = world.ecs.get<parts::Owner>(entity);
    return owner ? std::optional<PlayerId>(owner->player) : std::nullopt;
}

// Whole-number coordinates are tile centres here: on a map 10 wide, tile 23 has its centre at (3,
// 2), so a unit at (3, 2) has distance 0.
float distance_to_centre(const World& world, const parts::Position& p, std::uint32_t tile) {
    const float dx = static_cast<float>(tile % world.nav.width) - p.x;
    const float dy = static_cast<float>(tile / world.nav.width) - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The harvesters among the units, in query order.
std::vector<EntityId> harvesters(const World& world) {
    // The ids are gathered first, so callers change components only after the visit is over.
    std::vector<EntityId> out;
    visit<parts::Unit, parts::Position>(world.ecs, [&](EntityId id, const parts::Unit& u, const parts::Position&) {
        if (u.kind == parts::UnitKind::Ernter) out.push_back(id);
    });
    return out;
}

struct Candidate {
    // Squared distance as a whole number, so slightly different distances can tie: 1.0 and 1.25
    // both give 1. The tile index then decides, which keeps the order unambiguous.
    std::uint64_t key;
    std::uint32_t tile;
};
using ClosestTiles = std::vector<Candidate>;

bool comes_first(const Candidate& a, const Candidate& b) {
    return a.key < b.key || (a.key == b.key && a.tile < b.tile);
}

// The `wanted` candidates (tiles holding morvane that can be walked on) with the
// smallest keys, in key then tile order, exactly as ranking the whole map would
// give. Windows centred on the start tile double until the last kept candidate's
// key is below the smallest key any tile outside the window could have.
ClosestTiles closest_morvane_tiles(const engine_sim::nav::NavGrid& grid,
                                   std::span<const std::uint8_t> amounts, float x, float y,
                                   std::uint32_t start, std::size_t wanted) {
    const std::uint64_t width = grid.width;
    // Rounded up so that an incomplete last row counts: 10 amounts at width 4 make 3 rows. The
    // inner loop stops where the amounts end.
    const std::uint64_t rows = (amounts.size() + width - 1) / width;
    const std::uint64_t start_column = start % width;
    const std::uint64_t start_row = start / width;
    ClosestTiles candidates;
    // The first window reaches 8 tiles each way, the next 16. Doubling ends at the latest when the
    // window covers the whole map.
    for (std::uint64_t half = 8;; half *= 2) {
        // Compared before subtracting, because the unsigned difference would wrap near the left or
        // top edge.
        const std::uint64_t c0 = start_column > half ? start_column - half : 0;
        const std::uint64_t c1 = std::min(width - 1, start_column + half);
        const std::uint64_t r0 = start_row > half ? start_row - half : 0;
        const std::uint64_t r1 = std::min(rows - 1, start_row + half);
        // The larger window scans the smaller one's tiles again, so keeping the old candidates
        // would list them twice.
        candidates.clear();
        for (std::uint64_t row = r0; row <= r1; ++row) {
            for (std::uint64_t column = c0; column <= c1; ++column) {
                const std::uint64_t t = row * width + column;
                if (t >= amounts.size()) break;
                const auto tile = static_cast<std::uint32_t>(t);
                if (amounts[tile] == 0 || cost_at(grid, tile) == 0) continue;
                const float dx = static_cast<float>(tile % grid.width) - x;
                const float dy = static_cast<float>(tile / grid.width) - y;
                candidates.push_back(Candidate{
                    engine_core::saturating_cast<std::uint64_t>(dx * dx + dy * dy), tile});
            }
        }
        const std::size_t kept = std::min(wanted, candidates.size());
        std::partial_sort(candidates.begin(),
                          candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(),
                          comes_first);
        candidates.resize(kept);
        const bool whole_map = c0 == 0 && c1 == width - 1 && r0 == 0 && r1 == rows - 1;
        // Nothing is left to scan, so the result may be shorter than wanted, or empty.
        if (whole_map) return candidates;
        if (kept < wanted) continue;
        // The start tile is the rounded position, so the position lies strictly inside
        // the window and every tile beyond an edge is at least as far (computed with
        // the same monotone float steps as a key) as the first line past that edge.
        float gap = std::numeric_limits<float>::infinity();
        if (c0 > 0) gap = std::min(gap, std::fabs(static_cast<float>(c0 - 1) - x));
        if (c1 < width - 1) gap = std::min(gap, std::fabs(static_cast<float>(c1 + 1) - x));
        if (r0 > 0) gap = std::min(gap, std::fabs(static_cast<float>(r0 - 1) - y));
        if (r1 < rows - 1) gap = std::min(gap, std::fabs(static_cast<float>(r1 + 1) - y));
        // The comparison is strict because an outside tile with an equal key could still win by
        // its lower index. With x and y at 20 and a first window of 12 to 28, the nearest outside
        // line is 9 away: a last key of 80 ends the search, 81 widens it. The back element exists
        // because kept equals wanted here, so wanted must be at least 1.
        if (candidates.back().key < engine_core::saturating_cast<std::uint64_t>(gap * gap))
            return candidates;
    }
}

}  // namespace

void harvest(World& world, Commands, EventLog& log) {
    if (world.tick % kHarvestPeriod != 0) return;
    const auto field_id = field_entity(world);
    if (!field_id) return;
    for (const EntityId id : harvesters(world)) {
        const parts::Position* position = world.ecs.get<parts::Position>(id);
        const auto tile = position ? tile_of(world, *position) : std::nullopt;
        if (!tile) continue;
        parts::Cargo* cargo = world.ecs.get_mut<parts::Cargo>(id);
        // The flag is tested as well as the amount, since seek_morvane can mark a part load as
        // full; such a harvester must deliver before it gathers again.
        if (cargo == nullptr || cargo->amount > kCapacity - 1 || cargo->full) continue;
        parts::Field* field = world.ecs.get_mut<parts::Field>(*field_id);
        // The zero test must precede the subtraction, or the byte would wrap to 255. Harvesters
        // sharing a tile are served in list order, so the last unit goes to the first of them.
        if (field == nullptr || *tile >= field->amounts.size() || field->amounts[*tile] == 0) continue;
        field->amounts[*tile] -= 1;
        cargo->amount += 1;
        cargo->full = cargo->amount >= kCapacity;
        log.push(events::kHarvested, owner_of(world, id), id, std::nullopt, 1);
    }
}

void regrow(World& world, Commands, EventLog&) {
    // Tick 0 needs its own test because it is a multiple of every period.
    if (world.tick % kRegrowPeriod != 0 || world.tick == 0) return;
    const auto field_id = field_entity(world);
    if (!field_id) return;
    parts::Field* field = world.ecs.get_mut<parts::Field>(*field_id);
    if (field == nullptr) return;
    for (std::uint8_t& amount : field->amounts) {
        // A tile harvested down to 0 stays empty for good; one with a single unit left recovers by
        // 1 per run, up to 12.
        if (amount >= 1 && amount < kMaxAmount) amount += 1;
    }
}

// Payment runs before docking. A harvester paid in the first half has its flag cleared and is not
// picked up again by the second half of the same call.
void unload(World& world, Commands, EventLog& log) {
    // Docked harvesters count down and are paid.
    for (const EntityId id : ids_with<parts::Docking, parts::Cargo>(world.ecs)) {
        const auto owner = owner_of(world, id);
        // Without an owner there is nobody to pay, so the countdown stands still and the harvester
        // stays docked.
        if (!owner) continue;
        parts::Docking* docking = world.ecs.get_mut<parts::Docking>(id);
        // From 12, eleven calls lower the count to 1 and the twelfth goes on to the payout below.
        if (docking->ticks_left >= 2) {
            docking->ticks_left -= 1;
            continue;
        }
        // A building placed while the harvester was docked may cover its exit tile;
        // standing there it would be walled in for good, so it leaves onto the
        // nearest free tile around it instead, as units under a new building do.
        std::uint32_t exit = docking->exit_tile;
        if (on_grid(world.nav, exit) && cost_at(world.nav, exit) == 0) {
            if (const auto free = build::free_tile_near(world, exit)) exit = *free;
        }
        parts::Cargo* cargo = world.ecs.get_mut<parts::Cargo>(id);
        // Read before the cargo is emptied, because the credit, the harvest record and the event
        // below still need it.
        const std::uint32_t amount = cargo->amount;
        cargo->amount = 0;
        cargo->full = false;
        (void)world.ecs.remove<parts::Docking>(id);
        if (const auto centre = centre_of(world, exit)) {
            if (parts::Position* position = world.ecs.get_mut<parts::Position>(id)) {
                *position = parts::Position{static_cast<float>(centre->column), static_cast<float>(centre->row)};
            }
        }
        // A full load of 8 brings 160 credits, a part load of 3 brings 60.
        build::credit(world, *owner, kCreditsPerUnit * amount);
        build::record_harvest(world, *owner, amount);
        log.push(events::kUnloaded, *owner, id, std::nullopt, amount);
    }

    // Full harvesters head for the nearest dock and dock when they stand at it.
    std::vector<EntityId> full;
    visit<parts::Cargo, parts::Position>(world.ecs, [&](EntityId id, const parts::Cargo& c, const parts::Position&) {
        if (c.full) full.push_back(id);
    });
    for (const EntityId id : full) {
        // The cargo stays full until payout, so without this test a docked harvester would dock
        // again each tick and its countdown would restart at 12.
        if (world.ecs.get<parts::Docking>(id) != nullptr) continue;
        const auto owner = owner_of(world, id);
        if (!owner) continue;
        const parts::Position position = *world.ecs.get<parts::Position>(id);
        const auto dock = build::unload_point_of(world, *owner, position.x, position.y);
        if (!dock || !on_grid(world.nav, *dock)) continue;
        const std::uint8_t exit_side = build::unload_exit_at(world, *owner, *dock);
        const std::uint8_t side = exit_side == build::kNoSide ? katalog::kSouth : exit_side;
        const float d = distance_to_centre(world, position, *dock);
        // This one tile serves three purposes: a place that counts as being at the dock, the exit
        // after unloading, and the target of the drive there.
        const auto beside = build::free_tile_near(world, *dock);
        // The second test matters when the nearer rings are blocked and the free tile lies beyond
        // the dock range. The harvester would otherwise reach its target and never dock.
        const bool at_dock = d <= kDockRange || (beside && on_grid(world.nav, *beside) &&
                                                 distance_to_centre(world, position, *beside) <= kBesideRange);
        if (at_dock) {
            // During docking the harvester stands on a free tile ahead of the exit side; the
            // payout later moves it to the stored exit tile.
            const auto front = build::free_tile_near_front(world, *dock, side);
            if (front && on_grid(world.nav, *front)) {
                *world.ecs.get_mut<parts::Position>(id) = parts::Position{
                    static_cast<float>(*front % world.nav.width), static_cast<float>(*front / world.nav.width)};
            }
            // Clearing the order lets seek_morvane send the harvester out again after payment, as
            // it only considers idle ones.
            if (parts::Order* order = world.ecs.get_mut<parts::Order>(id)) *order = parts::Order::idle();
            (void)world.ecs.insert(id, parts::Docking{kDockTicks, beside.value_or(*dock)});
            const parts::Cargo* cargo = world.ecs.get<parts::Cargo>(id);
            log.push(events::kDocked, *owner, id, std::nullopt, cargo ? cargo->amount : 0);
            continue;
        }
        parts::Order* order = world.ecs.get_mut<parts::Order>(id);
        // Only an idle harvester is sent, so an order already under way is not replaced.
        if (order != nullptr && order->is_idle() && beside) *order = parts::Order::move_to(*beside);
    }
}

void seek_morvane(World& world, Commands, EventLog& log) {
    if (world.tick % kSeekPeriod != 0) return;
    const auto field_id = field_entity(world);
    if (!field_id) return;
    // A copy the systems below cannot change; kept between calls so that a large map's
    // field is copied into memory already mapped rather than into a fresh allocation.
    static thread_local std::vector<std::uint8_t> amounts;
    // All harvesters in this run choose from the same amounts and no target is reserved, so two of
    // them may be sent to one tile.
    amounts = world.ecs.get<parts::Field>(*field_id)->amounts;
    for (const EntityId id : harvesters(world)) {
        const parts::Cargo* cargo = world.ecs.get<parts::Cargo>(id);
        if (cargo == nullptr || cargo->amount > kCapacity - 1 || cargo->full) continue;
        const parts::Order* order = world.ecs.get<parts::Order>(id);
        if (order == nullptr || !order->is_idle()) continue;
        const parts::Position position = *world.ecs.get<parts::Position>(id);
        const auto here = tile_of(world, position);
        // Resource underneath means harvest can load here, so no move is needed.
        if (here && *here < amounts.size() && amounts[*here] > 0) continue;
        const auto target = nearest_reachable_morvane(world, amounts, position.x, position.y);
        if (target) {
            *world.ecs.get_mut<parts::Order>(id) = parts::Order::move_to(*target);
            log.push(events::kTasked, owner_of(world, id), id, std::nullopt, *target);
        } else if (cargo->amount > 0) {
            // With nothing in reach, a part load is declared full so that unload brings it home.
            // An empty harvester stays idle and is tried again at the next run.
            world.ecs.get_mut<parts::Cargo>(id)->full = true;
        }
    }
}

// Candidates are ranked by straight-line distance, not path length, and the first one with a path
// wins. The result can therefore be empty although a tile further down the ranking is reachable.
// The world is not const because the path search works in its scratch memory.
std::optional<std::uint32_t> nearest_reachable_morvane(World& world,
                                                       std::span<const std::uint8_t> amounts,
                                                       float x, float y) {
    const auto start = tile_of_position(world.nav, x, y);
    if (!start) return std::nullopt;
    // Limits the scan to tiles that both the grid and the amounts have. Zero must return here,
    // since the row count would be 0 and its last row index would wrap.
    const std::uint64_t cells = std::min<std::uint64_t>(world.nav.cell_count(), amounts.size());
    if (cells == 0) return std::nullopt;
    const ClosestTiles closest =
        closest_morvane_tiles(world.nav, amounts.first(cells), x, y, *start, kSearches);
    std::vector<std::uint32_t> path;
    for (const Candidate& candidate : closest) {
        if (engine_sim::nav::a_star(world.nav, world.scratch, *start, candidate.tile, path))
            return candidate.tile;
    }
    return std::nullopt;
}

}  // namespace morvane::systems
