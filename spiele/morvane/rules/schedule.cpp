/*
 * Fixes the order in which the systems of a tick are listed and turns a terrain into the
 * navigation grid. The table feeds build_schedule, while nav_from_terrain asks ground_cost for the
 * price of each tile.
 */
#include "spiele/morvane/rules/schedule.hpp"

#include "engine/core/panic.hpp"
#include "spiele/morvane/rules/buildings.hpp"
#include "spiele/morvane/rules/combat.hpp"
#include "spiele/morvane/rules/commands.hpp"
#include "spiele/morvane/rules/harvest.hpp"
#include "spiele/morvane/rules/movement.hpp"
#include "spiele/morvane/rules/production.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::systems {

const std::array<revidaror::schedule::SystemRow, 14>& system_table() {
    // Built once on the first call, so the returned reference stays valid for the rest of the
    // program.
    static const std::array<revidaror::schedule::SystemRow, 14> kTable{{
        {"apply_commands", &apply_commands},
        {"advance_production", &advance_production},
        {"harvest", &harvest},
        {"regrow", &regrow},
        {"unload", &unload},
        {"repair", &repair},
        {"seek_morvane", &seek_morvane},
        {"move_units", &move_units},
        {"separate_units", &separate_units},
        {"advance_cooldowns", &advance_cooldowns},
        {"fire", &fire},
        {"resolve_shots", &resolve_shots},
        {"remove_dead", &remove_dead},
        {"expire_explosions", &revidaror::explosion::expire_explosions},
    }};
    return kTable;
}

engine_core::Result<engine_sim::schedule::Schedule> schedule() {
    return revidaror::schedule::build_schedule(system_table());
}

std::uint8_t ground_cost(engine_assets::terrain::Ground ground) {
    using engine_assets::terrain::Ground;
    // Cost 0 is also what block_tiles writes under buildings, so cliff, water and trees read the
    // same as built-over ground.
    switch (ground) {
        case Ground::Earth: return 2;
        case Ground::Sand: return 2;
        case Ground::Rubble: return 3;
        case Ground::Road: return 1;
        case Ground::Cliff:
        case Ground::Water:
        case Ground::Tree: return 0;
    }
    return 0;
}

engine_sim::nav::NavGrid nav_from_terrain(const engine_assets::terrain::Terrain& terrain) {
    // The fill value equals the road cost, which is why road tiles leave the revision alone;
    // another value would change the count.
    auto grid = engine_sim::nav::NavGrid::filled(terrain.width(), terrain.height(), 1);
    if (!grid) engine_core::panic("a loaded terrain has at least one tile in each direction");
    const auto& ground = terrain.ground();
    for (std::uint32_t row = 0; row < terrain.height(); ++row) {
        for (std::uint32_t column = 0; column < terrain.width(); ++column) {
            // Tiles are numbered row by row: row 2, column 3 at width 64 is tile 131.
            const std::uint32_t tile = row * terrain.width() + column;
            grid->set_cost(tile, ground_cost(ground[tile]));
        }
    }
    return std::move(*grid);
}

}  // namespace morvane::systems
