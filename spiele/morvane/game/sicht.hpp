#pragma once
// The game's upkeep of the local player's fog grids and the fog overlay it draws.

#include <cstdint>
#include <vector>

#include "engine/render/iso.hpp"
#include "engine/render/sprite.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/look/sicht.hpp"

namespace morvane::game {

class Morvane;

/// Brings the game's fog grids up to the world's tick; at most one recomputation per
/// tick, and nothing before a match map is known.
void sicht_pflegen(Morvane& game, const engine_sim::world::World& world);

/// The fog overlay feed: upkeep, then the fog quads of the game's grids (none without a map).
std::vector<engine_render::sprite::SpriteQuad> fog_overlay_quads(
    Morvane& game, const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
    std::uint8_t layer);

}  // namespace morvane::game
