// The computer player's look-ups: its plan and variant draws, the enemy target,
// idle scouts, stuck harvesters and building sites near its base.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/float_cast.hpp"
#include "engine/core/pcg32.hpp"
#include "spiele/morvane/rules/ai.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/visit.hpp"

namespace morvane::ai {

namespace {

using parts::UnitKind;

// An odd factor, so multiplying modulo 2^64 maps different inputs to different results and no
// seeds collapse into one.
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;
// Ten rings around a centre cover at most 440 tiles, which bounds the cost of a search that finds
// nothing.
constexpr std::uint32_t kRings = 10;
constexpr float kStuckReach = 3.0f;

}  // namespace

// Keeps no state: the same tile, seed and salt give the same number on each call, so a plan can be
// worked out afresh whenever it is needed. Each salt has its own generator, so adding or dropping
// one draw leaves the others as they were. The + 1 keeps tile 0 with seed 0 from mixing to zero.
std::uint32_t variant_draw(std::uint32_t base_tile, std::uint64_t seed, std::uint32_t salt) {
    const std::uint64_t mix = ((static_cast<std::uint64_t>(base_tile) + 1) ^ seed) * kGolden;
    engine_core::pcg32::Pcg32 generator((mix ^ salt) * kGolden);
    return generator.next_u32();
}

// Starts from the level's numbers and then lets the draws for the base tile vary them. As these
// depend only on tile and seed, a player keeps its character as long as its base tile stays the
// same.
Plan plan_of(std::uint8_t level, std::optional<std::uint32_t> base_tile, std::uint64_t seed) {
    Plan plan;
    if (level == 0) {
        // The values follow the order of the fields in Plan. Moving a field there would shift
        // numbers here without a compile error wherever the types still fit.
        plan = Plan{0, false, 4, 3, 3, 1, 2, 0, 1, 6, false, false};
    } else if (level == 2) {
        plan = Plan{0, true, 3, 2, 1, 0, 5, 3, 2, 6, false, false};
    } else {
        plan = Plan{0, true, 4, 4, 1, 0, 4, 2, 2, 6, false, false};
    }
    if (!base_tile) return plan;
    // Two bits give four equally likely values. Both 2 and 3 become variant 2, which therefore
    // comes up half the time and the others a quarter each.
    const std::uint32_t v = variant_draw(*base_tile, seed, 0x0e0e0e0eu) & 3u;
    plan.variant = v == 0 ? 0 : (v == 1 ? 1 : 2);
    // These single bits are added before the switch, because the variants lower or raise the
    // already varied numbers.
    plan.attack_group += variant_draw(*base_tile, seed, 0x5ea15ea1u) & 1u;
    plan.army_min += variant_draw(*base_tile, seed, 0xa12ea12eu) & 1u;
    // Stops at zero, as an unsigned subtraction would wrap to a huge number.
    const auto less_one = [](std::uint32_t x) { return x == 0 ? 0 : x - 1; };
    switch (plan.variant) {
        case 0:
            // The floors keep an attack from starting with too few units. At level 2 with no bit
            // added, army_min goes 3, 2 and back to 3, and attack_group goes 2, 1 and back to 2.
            plan.army_min = std::max<std::uint32_t>(less_one(plan.army_min), 3);
            plan.attack_group = std::max<std::uint32_t>(less_one(plan.attack_group), 2);
            plan.expand_min = 4;
            plan.no_heavy = true;
            plan.early_turret = false;
            break;
        case 1:
            plan.army_min += 1;
            plan.harvester_cap += 1;
            // Level 0 plays without tech, so this variant gives it neither the early turret nor a
            // higher turret cap, which stays 0.
            plan.early_turret = plan.tech;
            if (plan.tech) plan.turret_cap += 1;
            plan.expand_min = 6;
            plan.no_heavy = false;
            break;
        default:
            plan.expand_min = 7;
            plan.early_turret = false;
            plan.no_heavy = false;
            break;
    }
    return plan;
}

// Returns the origin tile of the nearest building of any other player by straight line distance. A
// start tile off the grid is measured from the corner (0, 0), and no suitable building gives an
// empty result.
std::optional<std::uint32_t> enemy_target(const World& world, PlayerId player, std::uint32_t from) {
    const auto& grid = world.nav;
    const bool from_on = systems::on_grid(grid, from);
    const float fx = from_on ? static_cast<float>(from % grid.width) : 0.0f;
    const float fy = from_on ? static_cast<float>(from / grid.width) : 0.0f;
    std::optional<std::pair<EntityId, std::uint32_t>> best;
    float best_distance = 0.0f;
    systems::visit<parts::Building, parts::Owner>(
        world.ecs, [&](EntityId id, const parts::Building& b, const parts::Owner& o) {
            if (o.player == player || !systems::on_grid(grid, b.origin)) return;
            const float dx = static_cast<float>(b.origin % grid.width) - fx;
            const float dy = static_cast<float>(b.origin / grid.width) - fy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Equal distances go to the lower id, so the answer does not depend on the order in
            // which the entities are visited.
            if (!best || d < best_distance || (d == best_distance && id < best->first)) {
                best = std::pair{id, b.origin};
                best_distance = d;
            }
        });
    if (!best) return std::nullopt;
    return best->second;
}

std::optional<EntityId> leerlauf_spaeher(const World& world, PlayerId player) {
    std::optional<EntityId> best;
    systems::visit<parts::Unit, parts::Owner, parts::Order>(
        world.ecs, [&](EntityId id, const parts::Unit& u, const parts::Owner& o, const parts::Order& order) {
            if (u.kind != UnitKind::Spaehwagen || o.player != player || !order.is_idle()) return;
            // Taking the lowest id makes the choice independent of the visiting order.
            if (!best || id < *best) best = id;
        });
    return best;
}

// Finds the lowest numbered harvester that is nearly empty and still driving to a tile that has
// run dry, and pairs it with the closest tile by path that still holds something. It gives nothing
// if no harvester qualifies or no such tile can be reached.
std::optional<std::pair<EntityId, std::uint32_t>> stecken_gebliebener_ernter(const World& world, PlayerId player) {
    const auto field_id = systems::field_entity(world);
    if (!field_id) return std::nullopt;
    const parts::Field* field = world.ecs.get<parts::Field>(*field_id);
    if (field == nullptr) return std::nullopt;
    const auto& amounts = field->amounts;
    const auto& grid = world.nav;
    const auto holds = [&](std::uint64_t t) { return t < amounts.size() && amounts[t] > 0; };

    std::optional<EntityId> stuck;
    parts::Position where;
    systems::visit<parts::Unit, parts::Owner, parts::Position>(
        world.ecs, [&](EntityId id, const parts::Unit& u, const parts::Owner& o, const parts::Position& p) {
            if (u.kind != UnitKind::Ernter || o.player != player) return;
            // A higher id than the one already found cannot win, so it is dropped before the
            // further component look-ups.
            if (stuck && *stuck < id) return;
            const parts::Cargo* cargo = world.ecs.get<parts::Cargo>(id);
            if (cargo == nullptr || cargo->amount > 7 || cargo->full) return;
            const parts::Order* order = world.ecs.get<parts::Order>(id);
            if (order == nullptr || !order->is_move()) return;
            const std::uint32_t t = order->tile;
            // A target that still holds something is a sensible trip and is left alone.
            if (!systems::on_grid(grid, t) || holds(t)) return;
            const float dx = p.x - static_cast<float>(t % grid.width);
            const float dy = p.y - static_cast<float>(t / grid.width);
            // Harvesters within three tiles of the target are left out. The negated comparison
            // also rejects a position that is not a number.
            if (!(std::sqrt(dx * dx + dy * dy) > kStuckReach)) return;
            stuck = id;
            where = p;
        });
    if (!stuck) return std::nullopt;

    // Rounds to the nearest tile, so 4.6 becomes column 5. The saturating cast keeps extreme
    // values defined, and the range check below then turns them away.
    const auto column = engine_core::saturating_cast<std::int32_t>(std::round(where.x));
    const auto row = engine_core::saturating_cast<std::int32_t>(std::round(where.y));
    if (column < 0 || row < 0 || static_cast<std::uint32_t>(column) >= grid.width ||
        static_cast<std::uint32_t>(row) >= grid.height) {
        return std::nullopt;
    }
    const auto start = static_cast<std::uint32_t>(static_cast<std::uint64_t>(row) * grid.width + column);

    // Breadth first, east, west, south, north; stop past the best distance found.
    // The distances persist between calls, all unreached; the cells queued are the
    // only ones reached, so clearing them afterwards is enough.
    static thread_local std::vector<std::uint32_t> distance;
    if (distance.size() != grid.cell_count()) distance.assign(grid.cell_count(), 0xffffffffu);
    std::vector<std::uint32_t> open;
    // The start tile is taken without asking its cost, so a harvester standing on a blocked tile
    // can still search outwards.
    distance[start] = 0;
    open.push_back(start);
    std::optional<std::uint32_t> best;
    std::uint32_t best_distance = 0;
    for (std::size_t next = 0; next < open.size(); ++next) {
        const std::uint32_t t = open[next];
        const std::uint32_t d = distance[t];
        // The queue is ordered by distance, so nothing nearer can follow. Tiles at exactly the
        // best distance are still looked at, since a lower tile number wins: of 57 and 41, both
        // three steps away, 41 is returned.
        if (best && d > best_distance) break;
        if (holds(t) && (!best || d < best_distance || (d == best_distance && t < *best))) {
            best = t;
            best_distance = d;
        }
        const std::int64_t x = t % grid.width;
        const std::int64_t y = t / grid.width;
        const std::array<std::array<std::int64_t, 2>, 4> steps{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
        for (const auto& s : steps) {
            // Signed coordinates make the step west from column 0 come out as -1 and be rejected,
            // instead of landing at the end of the previous row.
            const std::int64_t nx = x + s[0];
            const std::int64_t ny = y + s[1];
            if (nx < 0 || ny < 0 || nx >= static_cast<std::int64_t>(grid.width) ||
                ny >= static_cast<std::int64_t>(grid.height)) {
                continue;
            }
            const auto n = static_cast<std::uint32_t>(ny * grid.width + nx);
            // Cost 0 means impassable. Marking a tile when it is queued, not when it is read, lets
            // each one enter the queue once.
            if (distance[n] != 0xffffffffu || systems::cost_at(grid, n) == 0) continue;
            distance[n] = d + 1;
            open.push_back(n);
        }
    }
    // Also covers tiles queued but not read when the loop broke off. A return added between the
    // first write to distance and this line would leave stale distances for the next call.
    for (const std::uint32_t t : open) distance[t] = 0xffffffffu;
    if (!best) return std::nullopt;
    return std::pair{*stuck, *best};
}

// Walks square rings outwards and returns the first tile that fits as the origin of the footprint.
// The centre itself is never tried, so a caller that would accept it has to test it first. The
// player matters only when need_near is set.
std::optional<std::uint32_t> buildable_tile_near(const World& world, std::uint32_t centre, std::uint32_t width,
                                                 std::uint32_t height, bool need_near, PlayerId player) {
    const auto& grid = world.nav;
    if (!systems::on_grid(grid, centre)) return std::nullopt;
    const std::int64_t cx = centre % grid.width;
    const std::int64_t cy = centre / grid.width;
    for (std::int64_t r = 1; r <= kRings; ++r) {
        for (std::int64_t dy = -r; dy <= r; ++dy) {
            for (std::int64_t dx = -r; dx <= r; ++dx) {
                // Skips the inside of the square, which the smaller rings have already covered.
                // Ring r keeps 8 * r tiles, read row by row from the top left.
                if (std::llabs(dx) != r && std::llabs(dy) != r) continue;
                const std::int64_t x = cx + dx;
                const std::int64_t y = cy + dy;
                if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(grid.width) ||
                    y >= static_cast<std::int64_t>(grid.height)) {
                    continue;
                }
                const auto tile = static_cast<std::uint32_t>(y * grid.width + x);
                if (!build::footprint_buildable(grid, tile, width, height)) continue;
                if (need_near && !build::near_own_building(world, player, tile)) continue;
                return tile;
            }
        }
    }
    return std::nullopt;
}

}  // namespace morvane::ai
