/*
 * Moves ordered units one step per call towards their goal tile and nudges touching idle or
 * holding units apart. move_units takes its path from the flow cache and ends an order as arrived
 * or unreachable; the idle order it leaves makes that unit pushable in separate_units. The latter
 * works on a snapshot: units are copied into records, hung into chains per tile together with all
 * owned entities, and the pushed positions are written back at the end. The chain heads outlive
 * the call in thread-local arrays, so each call must leave them at -1.
 */
#include "spiele/morvane/rules/movement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/visit.hpp"

namespace morvane::systems {

namespace {

// Plain distance in tiles, not squared like the two radii below.
constexpr float kArrival = 0.25f;
constexpr float kContact = 0.25f;  // squared contact radius of 0.5 tiles
constexpr float kExempt = 25.0f;   // squared enemy radius of 5 tiles
// One tile more than the enemy radius, so rounding positions to tiles cannot hide an enemy from
// the search; the exact distance is still tested per entry.
constexpr std::int64_t kExemptReach = 6;
// Tiles per call and per axis, so a diagonal push covers about 0.085 tiles.
constexpr float kPush = 0.06f;

// Fallback push direction by generation modulo 8, y growing downwards.
constexpr std::array<std::array<float, 2>, 8> kFallback{{
    {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {-1.0f, 1.0f},
    {-1.0f, 0.0f}, {-1.0f, -1.0f}, {0.0f, -1.0f}, {1.0f, -1.0f},
}};

std::optional<PlayerId> owner_of(const World& world, EntityId entity) {
    const parts::Owner* owner = world.ecs.get<parts::Owner>(entity);
    return owner ? std::optional<PlayerId>(owner->player) : std::nullopt;
}

std::uint8_t stance_of(const World& world, EntityId entity) {
    const parts::Stance* stance = world.ecs.get<parts::Stance>(entity);
    return stance ? stance->stance : parts::kAngriff;
}

int sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// Snapshot of one unit. A unit without an owner keeps player 0 for the enemy test, and one without
// a tile enters no chain: it neither pushes nor is pushed.
struct Record {
    EntityId id;
    PlayerId player = 0;
    parts::Position position;
    bool pushable = false;
    std::optional<std::uint32_t> tile;
};

// An owned entity in its tile's bucket; `next` chains to the bucket's next entry.
struct Owned {
    PlayerId player = 0;
    parts::Position position;
    std::int32_t next = -1;
};

// Whether an entity of another player stands within 5 tiles of the unit; only the
// buckets of the 13 x 13 tiles around the unit's tile can hold one.
bool enemy_near(const engine_sim::nav::NavGrid& grid, const std::vector<std::int32_t>& heads,
                const std::vector<Owned>& owned, const Record& u, std::int64_t cu,
                std::int64_t ru) {
    // Signed 64-bit copies, so that subtracting the reach near the top or left edge goes below
    // zero and is clamped instead of wrapping around.
    const std::int64_t width = grid.width;
    const std::int64_t height = grid.height;
    for (std::int64_t r = std::max<std::int64_t>(ru - kExemptReach, 0);
         r <= std::min(ru + kExemptReach, height - 1); ++r) {
        for (std::int64_t c = std::max<std::int64_t>(cu - kExemptReach, 0);
             c <= std::min(cu + kExemptReach, width - 1); ++c) {
            for (std::int32_t j = heads[static_cast<std::size_t>(r * width + c)]; j >= 0;
                 j = owned[static_cast<std::size_t>(j)].next) {
                const Owned& o = owned[static_cast<std::size_t>(j)];
                // Skips the unit's own entry too, since the buckets hold every owned entity on the
                // grid.
                if (o.player == u.player) continue;
                const float dx = u.position.x - o.position.x;
                const float dy = u.position.y - o.position.y;
                // The radius is inclusive: an enemy offset by (3, 4) gives 9 + 16 = 25 and counts
                // as near.
                if (dx * dx + dy * dy <= kExempt) return true;
            }
        }
    }
    return false;
}

}  // namespace

void move_units(World& world, Commands, EventLog& log) {
    struct Mover {
        EntityId id;
        std::uint32_t goal;
    };
    // Collected first, so that orders and positions are changed only after the visit over those
    // same components has ended.
    std::vector<Mover> movers;
    visit<parts::Position, parts::Order>(world.ecs, [&](EntityId id, const parts::Position&, const parts::Order& o) {
        if (o.is_move()) movers.push_back(Mover{id, o.tile});
    });
    // Makes catalogue speeds tiles per second: speed 2 at 20 ticks per second gives a step of 0.1
    // tiles.
    const float per_tick_of_rate = 1.0f / static_cast<float>(world.tick_rate.hz());
    for (const Mover& mover : movers) {
        const EntityId id = mover.id;
        const std::uint32_t goal = mover.goal;
        // A holding unit keeps its move order and walks on once its stance changes.
        if (stance_of(world, id) == parts::kHalten) continue;
        if (!on_grid(world.nav, goal)) continue;
        parts::Position* position = world.ecs.get_mut<parts::Position>(id);
        // Tile indices are row-major: with width 64, tile 130 is column 2, row 2.
        const float gx = static_cast<float>(goal % world.nav.width);
        const float gy = static_cast<float>(goal / world.nav.width);
        {
            const float dx = gx - position->x;
            const float dy = gy - position->y;
            // Checked before the step, so a unit that reaches the goal in this call reports its
            // arrival in the next one. It stays where it is within the radius and is not snapped
            // to the centre.
            if (std::sqrt(dx * dx + dy * dy) <= kArrival) {
                *world.ecs.get_mut<parts::Order>(id) = parts::Order::idle();
                log.push(events::kArrived, owner_of(world, id), id, std::nullopt, goal);
                continue;
            }
        }
        const parts::Unit* unit = world.ecs.get<parts::Unit>(id);
        if (unit == nullptr) continue;
        const auto current = tile_of(world, *position);
        if (!current) continue;
        // Inside the goal tile but still outside the arrival radius, the unit heads straight for
        // the centre without asking the flow field.
        const auto next =
            *current == goal ? std::optional<std::uint32_t>(goal)
                             : world.flow_cache.next_cell(world.nav, world.scratch, goal, *current);
        // Without a next tile the order is dropped, so the failure is reported once and not again
        // every tick.
        if (!next || !on_grid(world.nav, *next)) {
            *world.ecs.get_mut<parts::Order>(id) = parts::Order::idle();
            log.push(events::kUnreachable, owner_of(world, id), id, std::nullopt, goal);
            continue;
        }
        const float step = katalog::unit_entry(unit->kind).speed * per_tick_of_rate;
        const float cx = static_cast<float>(*next % world.nav.width);
        const float cy = static_cast<float>(*next / world.nav.width);
        const float dx = cx - position->x;
        const float dy = cy - position->y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Landing exactly on the centre avoids overshooting it, and the zero test keeps the
        // division below from dividing by 0. Otherwise, with an offset of (0.3, 0.4), length 0.5
        // and step 0.1, the unit moves by (0.06, 0.08).
        if (length == 0.0f || step >= length) {
            *position = parts::Position{cx, cy};
        } else {
            position->x = position->x + dx / length * step;
            position->y = position->y + dy / length * step;
        }
    }
}

// Pushes each resting unit away from touching units with a lower id, so of two touching units at
// most the one with the higher id gives way.
void separate_units(World& world, Commands, EventLog&) {
    const engine_sim::nav::NavGrid& grid = world.nav;
    if (grid.cell_count() == 0) return;

    std::vector<Record> records;
    visit<parts::Unit, parts::Position>(world.ecs, [&](EntityId id, const parts::Unit&, const parts::Position& p) {
        records.push_back(Record{id, 0, p, false, std::nullopt});
    });
    for (Record& r : records) {
        if (const auto owner = owner_of(world, r.id)) r.player = *owner;
        // A docking unit is never pushed, nor is one on the move unless it holds; both still enter
        // the chains and push others.
        if (world.ecs.get<parts::Docking>(r.id) == nullptr) {
            const parts::Order* order = world.ecs.get<parts::Order>(r.id);
            r.pushable = order == nullptr || order->is_idle() || stance_of(world, r.id) == parts::kHalten;
        }
        r.tile = tile_of(world, r.position);
    }
    // Gives the records, and with them the chains and the write-back, an order that does not
    // depend on the visit.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.id < b.id; });

    // Owner buckets: every owned entity on a tile (buildings included), chained per tile.
    std::vector<Owned> owned;
    std::vector<std::size_t> owned_tiles;
    // Kept between calls so that the whole grid need not be refilled. Leaving the function between
    // filling and clearing would keep indices into a vector that no longer exists.
    static thread_local std::vector<std::int32_t> owned_heads;
    if (owned_heads.size() != grid.cell_count()) owned_heads.assign(grid.cell_count(), -1);
    visit<parts::Owner, parts::Position>(
        world.ecs, [&](EntityId, const parts::Owner& o, const parts::Position& p) {
            const auto tile = tile_of(world, p);
            if (!tile) return;
            // The new entry goes in front of the chain: if entries 0 and 2 share a tile, its head
            // is 2, entry 2 points to 0, and entry 0 ends the chain with -1.
            owned.push_back(Owned{o.player, p, owned_heads[*tile]});
            owned_heads[*tile] = static_cast<std::int32_t>(owned.size() - 1);
            owned_tiles.push_back(*tile);
        });

    // Unit buckets: the records on each tile, as a chain through `next`.
    static thread_local std::vector<std::int32_t> heads;
    if (heads.size() != grid.cell_count()) heads.assign(grid.cell_count(), -1);
    std::vector<std::int32_t> next(records.size(), -1);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].tile) continue;
        next[i] = heads[*records[i].tile];
        heads[*records[i].tile] = static_cast<std::int32_t>(i);
    }

    // Pushes are computed from the copied positions, so one unit's push does not change the
    // contacts of another in the same call.
    std::vector<std::pair<EntityId, parts::Position>> moved;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& u = records[i];
        if (!u.pushable || !u.tile) continue;
        const std::int64_t cu = *u.tile % grid.width;
        const std::int64_t ru = *u.tile / grid.width;
        int sx = 0;
        int sy = 0;
        bool contact = false;
        // The contact radius is half a tile, so the unit's own tile and its eight neighbours cover
        // every possible contact.
        for (std::int64_t r = ru - 1; r <= ru + 1; ++r) {
            for (std::int64_t c = cu - 1; c <= cu + 1; ++c) {
                if (r < 0 || c < 0 || r >= static_cast<std::int64_t>(grid.height) || c >= static_cast<std::int64_t>(grid.width)) continue;
                for (std::int32_t j = heads[static_cast<std::size_t>(r * grid.width + c)]; j >= 0; j = next[j]) {
                    const Record& v = records[static_cast<std::size_t>(j)];
                    if (!(v.id < u.id)) continue;
                    const float dx = u.position.x - v.position.x;
                    const float dy = u.position.y - v.position.y;
                    if (dx * dx + dy * dy > kContact) continue;
                    contact = true;
                    // Only directions are counted, not distances: two neighbours to the left and
                    // one to the right give 1 + 1 - 1 = 1, a push to the right.
                    sx += sign(dx);
                    sy += sign(dy);
                }
            }
        }
        if (!contact) continue;
        // Near any entity of another player the unit is left where it stands.
        if (enemy_near(grid, owned_heads, owned, u, cu, ru)) continue;
        float dirx = static_cast<float>(sign(static_cast<float>(sx)));
        float diry = static_cast<float>(sign(static_cast<float>(sy)));
        // Units on the same spot, or neighbours that cancel out, give no direction. The generation
        // then picks one: 11 modulo 8 is 3, which pushes by (-0.06, 0.06).
        if (sx == 0 && sy == 0) {
            dirx = kFallback[u.id.generation % 8][0];
            diry = kFallback[u.id.generation % 8][1];
        }
        const parts::Position pushed{u.position.x + kPush * dirx, u.position.y + kPush * diry};
        const auto tile = tile_of(world, pushed);
        // A push off the grid or onto an impassable tile is dropped whole, without trying a single
        // axis.
        if (!tile || cost_at(grid, *tile) == 0) continue;
        moved.emplace_back(u.id, pushed);
    }
    // Empty the buckets for the next call by clearing only the cells filled.
    for (const Record& r : records) {
        if (r.tile) heads[*r.tile] = -1;
    }
    for (const std::size_t tile : owned_tiles) owned_heads[tile] = -1;
    for (const auto& [id, position] : moved) {
        if (parts::Position* p = world.ecs.get_mut<parts::Position>(id)) *p = position;
    }
}

}  // namespace morvane::systems
