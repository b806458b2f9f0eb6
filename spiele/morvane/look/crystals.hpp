#pragma once
// The painted look of a resource field: a dark green ground diamond with a
// cluster of glinting crystals, denser at higher levels.

#include <cstdint>
#include <span>

namespace morvane::look {

/// Clears the cell (`cell_width` × `cell_height` RGBA8) and paints one resource
/// tile of level 0 to 3 and variant 0 to 2 into the bottom `tile_height` rows.
void paint_crystals(std::span<std::uint8_t> pixels, std::uint32_t cell_width, std::uint32_t cell_height,
                    std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t level, std::uint32_t variant);

}  // namespace morvane::look
