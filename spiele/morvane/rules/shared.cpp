/*
 * Small lookups shared by the rule systems: they convert between positions and tile numbers, read
 * and write tile costs, and find the entities that hold a player's treasury or the field. A lookup
 * that finds nothing answers with none, false or 0.
 */
#include "spiele/morvane/rules/shared.hpp"

#include <cmath>

#include "engine/core/float_cast.hpp"

namespace morvane::systems {

std::optional<std::uint32_t> tile_of_position(const engine_sim::nav::NavGrid& grid, float x, float y) {
    // Whole coordinates are tile centres, so 2.4 belongs to column 2 and 2.5 to column 3. On the
    // low edge -0.4 still counts as column 0, while -0.5 rounds to -1 and is off the grid.
    const float rx = std::round(x);
    const float ry = std::round(y);
    if (rx < 0.0f || ry < 0.0f) return std::nullopt;
    // Values too large for the type are capped and then fail the range test below.
    const auto column = engine_core::saturating_cast<std::uint32_t>(rx);
    const auto row = engine_core::saturating_cast<std::uint32_t>(ry);
    if (column >= grid.width || row >= grid.height) return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(row) * grid.width + column);
}

std::optional<std::uint32_t> tile_of(const engine_sim::world::World& world, const parts::Position& position) {
    return tile_of_position(world.nav, position.x, position.y);
}

bool on_grid(const engine_sim::nav::NavGrid& grid, std::uint32_t tile) { return tile < grid.cell_count(); }

std::uint8_t cost_at(const engine_sim::nav::NavGrid& grid, std::uint32_t tile) {
    return tile < grid.cells.size() ? grid.cells[tile] : std::uint8_t{0};
}

bool set_nav_cost(engine_sim::nav::NavGrid& grid, std::uint32_t tile, std::uint8_t cost) {
    // Writing an equal cost is skipped, so the grid's revision is not raised without a change.
    if (tile >= grid.cells.size() || grid.cells[tile] == cost) return false;
    grid.set_cost(tile, cost);
    return true;
}

std::optional<TileColumnRow> centre_of(const engine_sim::world::World& world, std::uint32_t tile) {
    if (!on_grid(world.nav, tile)) return std::nullopt;
    return TileColumnRow{tile % world.nav.width, tile / world.nav.width};
}

bool owns(const engine_sim::world::World& world, PlayerId player, EntityId entity) {
    const parts::Owner* owner = world.ecs.get<parts::Owner>(entity);
    return owner != nullptr && owner->player == player;
}

std::optional<std::pair<EntityId, parts::Treasury>> treasury_of(const engine_sim::world::World& world,
                                                                 PlayerId player) {
    for (const auto& [entity, treasury] : world.ecs.collect1<parts::Treasury>()) {
        // The treasury is returned by value; changing it has no effect on the world.
        if (treasury.player == player) return std::pair{entity, treasury};
    }
    return std::nullopt;
}

std::optional<EntityId> field_entity(const engine_sim::world::World& world) {
    // Ids only: copying the field's amounts for every candidate would be wasted work.
    const auto* id = world.ecs.registry().find<parts::Field>();
    if (id == nullptr) return std::nullopt;
    std::optional<EntityId> best;
    for (const EntityId entity : world.ecs.entities_with(engine_ecs::component::ComponentMask::of(*id))) {
        // The smallest id wins, whatever order the entities come in.
        if (!best || entity < *best) best = entity;
    }
    return best;
}

}  // namespace morvane::systems
