#pragma once
// Sprite sheets: one RGBA8 image cut into a grid of equal cells, at most
// MAX_SHEET_BYTES large. Every sprite quad shows one cell of one sheet.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/image.hpp"
#include "engine/core/result.hpp"

namespace engine_render::sheet {

inline constexpr std::uint64_t MAX_SHEET_BYTES = 268435456;

/// What a batch reads of a sheet.
struct SheetGeometry {
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};

class SpriteSheet {
public:
    /// A zeroed sheet (transparent black), or INVALID_DIMENSIONS.
    static engine_core::Result<SpriteSheet> create(std::uint32_t cell_width, std::uint32_t cell_height,
                                                   std::uint32_t columns, std::uint32_t rows);
    static engine_core::Result<SpriteSheet> from_full_image(std::uint32_t cell_width, std::uint32_t cell_height,
                                                            std::uint32_t columns, std::uint32_t rows,
                                                            const engine_core::image::Rgba8Image& image);

    /// Copies one cell's RGBA8 rows (exactly cell_width * 4 * cell_height bytes).
    engine_core::Result<void> paint_cell(std::uint32_t cell, std::span<const std::uint8_t> bytes);
    engine_core::Result<void> paint_cell_from_image(std::uint32_t cell, const engine_core::image::Rgba8Image& image);
    /// Appends `other`'s cells below this sheet's; the index of the first appended cell.
    engine_core::Result<std::uint32_t> append(const SpriteSheet& other);

    SheetGeometry geometry() const { return {cell_width, cell_height, columns, rows}; }
    std::uint32_t pixel_width() const { return columns * cell_width; }
    std::uint32_t pixel_height() const { return rows * cell_height; }

    std::vector<std::uint8_t> pixels;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};

}  // namespace engine_render::sheet
