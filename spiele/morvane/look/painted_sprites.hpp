#pragma once
// The painted look of every unit and building: one recipe of solids per kind,
// drawn on a canvas that fits the kind's footprint to the cell, in the owner's colour.

#include <cstdint>
#include <span>

#include "spiele/morvane/look/canvas.hpp"
#include "spiele/morvane/look/thing.hpp"

namespace morvane::look {

inline constexpr std::uint8_t kUnitKinds = 7;
inline constexpr std::uint8_t kBuildingKinds = 9;

/// Paints one cell of `cell_width` × `cell_height` (0 counts as 1) into `pixels`,
/// which must hold exactly that many RGBA8 pixels and is cleared first. `colour`
/// is 24-bit, red in the lowest byte. A field thing stops the program.
void paint(std::span<std::uint8_t> pixels, std::uint32_t cell_width, std::uint32_t cell_height, std::uint32_t colour,
           Thing thing, std::uint32_t direction);

/// The ground block of a building with its plinth, roof trim, door and windows;
/// returns the block's height.
float building_block(Canvas& canvas, const Projection& p, float x_extent, float y_extent, float inset,
                     float requested_height, Rgb wall, Rgb trim);

/// Two small boxes or barrels on a footprint, placed by the seed alone.
void foot_props(Canvas& canvas, const Projection& p, std::uint32_t seed, float fw, float fh);

}  // namespace morvane::look
