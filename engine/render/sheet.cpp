/*
 * Builds and fills sprite sheets kept in main memory as one RGBA8 buffer, whose rows run across
 * the full width of the sheet. Both ways of making a sheet go through the same dimension and size
 * checks, and painting from an image ends in the same copy as painting from bytes. Input is
 * checked before the sheet is touched, so a returned error leaves it unchanged. The methods keep
 * the buffer at exactly pixel width * pixel height * 4 bytes; the fields are public, so code that
 * sets them directly must keep that too.
 */
#include "engine/render/sheet.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace engine_render::sheet {

using engine_core::EngineError;
using engine_core::Result;
using engine_core::error::ErrorCode;

namespace {
// 268435456 / 4 = 67108864 pixels, for example one cell of 8192x8192.
constexpr unsigned __int128 kMaxPixels = MAX_SHEET_BYTES / 4;
}

Result<SpriteSheet> SpriteSheet::create(std::uint32_t cell_width, std::uint32_t cell_height, std::uint32_t columns,
                                        std::uint32_t rows) {
    if (cell_width == 0 || cell_height == 0 || columns == 0 || rows == 0) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("a sprite sheet needs at least one cell of at least one pixel, got {}x{} cells "
                                       "of {}x{}",
                                       columns, rows, cell_width, cell_height));
    }
    // Four 32-bit factors always fit in 128 bits. In 64 bits, four factors of 65536 would wrap to
    // 0 and pass the limit check.
    const unsigned __int128 pixels =
        static_cast<unsigned __int128>(cell_width) * cell_height * columns * static_cast<unsigned __int128>(rows);
    // A sheet of exactly the limit is accepted. The bound also keeps the 32-bit products in
    // pixel_width and pixel_height from wrapping, since neither exceeds the pixel count.
    if (pixels > kMaxPixels) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("a sheet of {}x{} cells of {}x{} is larger than the {} byte limit", columns,
                                       rows, cell_width, cell_height, MAX_SHEET_BYTES))
            .with_hint("this is a limit, not an overflow: such a sheet fits in a usize and not in a machine");
    }
    SpriteSheet s;
    s.cell_width = cell_width;
    s.cell_height = cell_height;
    s.columns = columns;
    s.rows = rows;
    s.pixels.assign(static_cast<std::size_t>(pixels) * 4, 0);
    return s;
}

Result<SpriteSheet> SpriteSheet::from_full_image(std::uint32_t cell_width, std::uint32_t cell_height,
                                                 std::uint32_t columns, std::uint32_t rows,
                                                 const engine_core::image::Rgba8Image& image) {
    ENGINE_TRY_ASSIGN(SpriteSheet s, create(cell_width, cell_height, columns, rows));
    // Both sides are compared, not just the area: two columns and one row of 16x16 cells need
    // 32x16, and a 16x32 image with the same byte count is refused.
    if (static_cast<std::uint64_t>(image.width) != static_cast<std::uint64_t>(columns) * cell_width ||
        static_cast<std::uint64_t>(image.height) != static_cast<std::uint64_t>(rows) * cell_height) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("an image of {}x{} does not fill a sheet of {}x{} cells of {}x{}", image.width,
                                       image.height, columns, rows, cell_width, cell_height));
    }
    // The image's byte vector is checked apart from its stated width and height, so the copy below
    // keeps the buffer at the sheet's size.
    if (image.pixels.size() != s.pixels.size()) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("an image of {} bytes does not fill a sheet of {} bytes", image.pixels.size(),
                                       s.pixels.size()));
    }
    s.pixels = image.pixels;
    return s;
}

Result<void> SpriteSheet::paint_cell(std::uint32_t cell, std::span<const std::uint8_t> bytes) {
    const std::uint64_t cells = static_cast<std::uint64_t>(columns) * rows;
    const std::uint64_t expected = static_cast<std::uint64_t>(cell_width) * 4 * cell_height;
    // A default-constructed sheet has 0 cells, so every index is refused here, before the division
    // by columns below.
    if (cell >= cells || bytes.size() != expected) {
        return EngineError(ErrorCode::InvalidArgument, fmt::format("cell {} of {} takes exactly {} bytes, got {}", cell,
                                                                   cells, expected, bytes.size()));
    }
    // Cells are numbered from 0 along each row, then downwards: with 4 columns, cell 6 is column 2
    // of row 1.
    const std::size_t col = cell % columns;
    const std::size_t row = cell / columns;
    const std::size_t sheet_row_bytes = static_cast<std::size_t>(columns) * cell_width * 4;
    const std::size_t cell_row_bytes = static_cast<std::size_t>(cell_width) * 4;
    for (std::size_t y = 0; y < cell_height; ++y) {
        // With 4 columns of 16x16 cells, a sheet row is 256 bytes and a cell row 64, so cell 6
        // starts at 16 * 256 + 2 * 64 = 4224 and its next row at 4480.
        const std::size_t dst = (row * cell_height + y) * sheet_row_bytes + col * cell_row_bytes;
        std::memcpy(pixels.data() + dst, bytes.data() + y * cell_row_bytes, cell_row_bytes);
    }
    return {};
}

Result<void> SpriteSheet::paint_cell_from_image(std::uint32_t cell, const engine_core::image::Rgba8Image& image) {
    // The byte count alone would let an 8x32 image into a 16x16 cell with its rows scrambled, so
    // the sides are compared first.
    if (image.width != cell_width || image.height != cell_height) {
        return EngineError(ErrorCode::InvalidArgument, fmt::format("an image of {}x{} does not fill a cell of {}x{}",
                                                                   image.width, image.height, cell_width, cell_height))
            .with_hint("bake the source at the sheet's cell size, or choose a matching cell size");
    }
    return paint_cell(cell, image.pixels);
}

Result<std::uint32_t> SpriteSheet::append(const SpriteSheet& other) {
    // Equal cell width and column count give both buffers the same row length, which is what lets
    // the bytes simply be joined end to end. The number of rows may differ.
    if (other.cell_width != cell_width || other.cell_height != cell_height || other.columns != columns) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("a sheet of {}x{} cells of {}x{} cannot be appended to one of {} columns of {}x{}",
                                       other.columns, other.rows, other.cell_width, other.cell_height, columns,
                                       cell_width, cell_height));
    }
    if (static_cast<std::uint64_t>(pixels.size()) + other.pixels.size() > MAX_SHEET_BYTES) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("appending {} bytes to {} would pass the {} byte limit", other.pixels.size(),
                                       pixels.size(), MAX_SHEET_BYTES));
    }
    // Taken before rows grows: a sheet of 4 columns and 2 rows returns 8, and cell k of the other
    // sheet becomes cell 8 + k.
    const std::uint32_t first = columns * rows;
    pixels.insert(pixels.end(), other.pixels.begin(), other.pixels.end());
    rows += other.rows;
    return first;
}

}  // namespace engine_render::sheet
