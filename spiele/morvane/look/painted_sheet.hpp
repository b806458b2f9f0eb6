#pragma once
// Sheet 0 of the game: the engine's terrain atlas with the game's own block of
// painted cells below it (every unit and building for four player colours, the
// turning vehicles' extra directions, a white cell, a soft dot and a soft shadow).

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/core/result.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/sheet.hpp"
#include "spiele/morvane/look/thing.hpp"

namespace morvane::look {

/// Player colours of the painted sprites, 24-bit with red in the lowest byte.
inline constexpr std::array<std::uint32_t, 4> kPlayerColours{
    214u | (196u << 8) | (64u << 16), 72u | (132u << 8) | (220u << 16), 196u | (72u << 8) | (68u << 16),
    96u | (176u << 8) | (96u << 16)};

/// Offsets in the game's block.
inline constexpr std::uint32_t kBlockColumns = 8;
inline constexpr std::uint32_t kBlockRows = 15;
inline constexpr std::uint32_t kWhiteCell = 64;
inline constexpr std::uint32_t kSoftDotCell = 65;
inline constexpr std::uint32_t kTurningCells = 66;
inline constexpr std::uint32_t kSoftShadowCell = 114;

/// The combined sheet and the index of the game's first cell in it.
engine_core::Result<std::pair<engine_render::sheet::SpriteSheet, std::uint32_t>> sheet(
    const engine_render::iso::IsoGrid& grid);

/// The sheet 0 cell of a unit or building; a field stops the program.
std::uint32_t own_cell(std::uint32_t base, std::uint8_t owner, Thing thing, std::uint32_t direction);

/// True for the unit kinds whose picture turns with their heading.
bool rotates(std::uint8_t unit_kind);

/// White pixels whose alpha falls off from the centre.
void paint_soft_dot(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);
/// White pixels, opaque inside 30 % of the radius, fading smoothly to the edge.
void paint_soft_shadow(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);

}  // namespace morvane::look
