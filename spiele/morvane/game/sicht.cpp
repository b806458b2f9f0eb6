/*
 * Recomputes the fog grids at most once per tick and turns them into quads; the drawing function
 * runs the upkeep first, and both work on the grids and tick stamp kept in the game object.
 */
#include "spiele/morvane/game/sicht.hpp"

#include "spiele/morvane/game/morvane.hpp"

namespace morvane::game {

void sicht_pflegen(Morvane& game, const engine_sim::world::World& world) {
    if (game.grid_width == 0 || game.grid_height == 0) return;
    // prepare_for_map() empties fog_tick, so a new match is computed even at tick 0.
    if (game.fog_tick == world.tick) return;
    look::sicht_aktualisieren(world, game.grid_width, game.grid_height, game.visible,
                              game.explored);
    game.fog_tick = world.tick;
}

std::vector<engine_render::sprite::SpriteQuad> fog_overlay_quads(
    Morvane& game, const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
    std::uint8_t layer) {
    sicht_pflegen(game, world);
    std::vector<engine_render::sprite::SpriteQuad> quads;
    if (game.grid_width == 0 || game.grid_height == 0) return quads;
    look::fog_quads(view, layer, game.first_cell, game.grid_width, game.grid_height, game.visible,
                    game.explored, quads);
    return quads;
}

}  // namespace morvane::game
