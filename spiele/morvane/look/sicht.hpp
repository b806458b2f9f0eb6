#pragma once
// Fog of war of the local player (player 0): which tiles its units and buildings
// see now, which they have ever seen, and the dark quads laid over the rest.
// Pure presentation: the rules and the computer players see everything.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/iso.hpp"
#include "engine/render/sprite.hpp"
#include "engine/sim/world.hpp"

namespace morvane::look {

/// The fog tile's cell relative to the game's first cell of sheet 0.
inline constexpr std::uint32_t kFogCellOffset = 64;
inline constexpr std::uint8_t kFogAlphaExplored = 120;
inline constexpr std::uint8_t kFogAlphaUnexplored = 236;

/// Clears `visible`, then marks in both grids the sight discs of player 0's buildings
/// and units. Grids not holding exactly w × h bytes are left alone.
void sicht_aktualisieren(const engine_sim::world::World& world, std::uint32_t width,
                         std::uint32_t height, std::span<std::uint8_t> visible,
                         std::span<std::uint8_t> explored);

/// Appends one dark quad for every tile that is not visible and touches the picture:
/// nearly opaque where never explored, half transparent where explored.
void fog_quads(const engine_render::iso::IsoView& view, std::uint8_t layer,
               std::uint32_t first_cell, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> visible, std::span<const std::uint8_t> explored,
               std::vector<engine_render::sprite::SpriteQuad>& quads);

}  // namespace morvane::look
