/*
 * Turns debug shapes and text into overlay items, built only from one-colour rectangles and text
 * lines. Each call appends to the shared `items` list in call order and draws nothing itself.
 * Coordinates are target pixels that wrap at 32 bits instead of overflowing.
 */
#include "engine/render/debug_draw.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine_render::debug_draw {

namespace {

/// `base + offset` with 32-bit wrap-around.
std::int32_t shift(std::int32_t base, std::uint32_t offset) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + offset);
}

}  // namespace

void DebugDraw::frame_time(std::int32_t x, std::int32_t y, std::uint32_t scale, double milliseconds,
                           std::uint32_t tint) {
    // NaN gets a fixed spelling instead of the formatter's; other values get two decimals, so
    // 16.666 becomes "16.67 ms".
    const std::string value = std::isnan(milliseconds) ? std::string("NaN") : fmt::format("{:.2f}", milliseconds);
    items.push_back(text::Overlay::Text{value + " ms", x, y, scale, tint, false});
}

void DebugDraw::filled_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                            std::uint32_t tint) {
    if (width == 0 || height == 0) return;
    items.push_back(text::Overlay::Rect{x, y, width, height, tint});
}

// Four strips one pixel thick, kept inside width x height by the - 1 offsets. The zero check must
// come first, as 0 - 1 would wrap to a huge offset. Corner pixels are covered by two strips.
void DebugDraw::rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, std::uint32_t tint) {
    if (width == 0 || height == 0) return;
    items.push_back(text::Overlay::Rect{x, y, width, 1, tint});
    items.push_back(text::Overlay::Rect{x, shift(y, height - 1), width, 1, tint});
    items.push_back(text::Overlay::Rect{x, y, 1, height, tint});
    items.push_back(text::Overlay::Rect{shift(x, width - 1), y, 1, height, tint});
}

void DebugDraw::point(std::int32_t x, std::int32_t y, std::uint32_t tint) {
    items.push_back(text::Overlay::Rect{x, y, 1, 1, tint});
}

// Bresenham's algorithm, adding one item per pixel, so a long line grows the list by max(dx, dy) +
// 1. From (0, 0) to (3, 1) it yields (0, 0), (1, 0), (2, 1), (3, 1).
void DebugDraw::line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t tint) {
    // 64-bit steps: the distance between two 32-bit points does not fit 32 bits.
    std::int64_t x = x0;
    std::int64_t y = y0;
    const std::int64_t dx = std::llabs(std::int64_t{x1} - x0);
    const std::int64_t dy = std::llabs(std::int64_t{y1} - y0);
    const std::int64_t sx = x0 < x1 ? 1 : -1;
    const std::int64_t sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx - dy;
    while (true) {
        point(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), tint);
        // Tested after drawing, so both ends are included and a line of zero length still gives
        // one pixel.
        if (x == x1 && y == y1) return;
        // Saved before either test so that both judge the same error; when both pass, the step is
        // diagonal.
        const std::int64_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void DebugDraw::cross(std::int32_t x, std::int32_t y, std::int32_t arm, std::uint32_t tint) {
    // Negating the unsigned value is defined for every arm, including the lowest 32-bit integer,
    // and shift then subtracts through wrap-around.
    const auto a = static_cast<std::uint32_t>(arm);
    line(shift(x, -a), y, shift(x, a), y, tint);
    line(x, shift(y, -a), x, shift(y, a), tint);
}

std::uint64_t DebugDraw::inspect(std::int32_t x, std::int32_t y, std::uint32_t scale,
                                 std::span<const std::string> lines, std::uint32_t tint) {
    // Rows are 10 pixels apart per unit of scale, and scale 0 is spaced like 1. With scale 2,
    // lines start at y, y + 20 and y + 40.
    const std::uint32_t pitch = 10 * std::max(scale, 1u);
    std::uint32_t offset = 0;
    for (const std::string& line_text : lines) {
        items.push_back(text::Overlay::Text{line_text, x, shift(y, offset), scale, tint, false});
        offset += pitch;
    }
    return lines.size();
}

}  // namespace engine_render::debug_draw
