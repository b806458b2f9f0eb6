#pragma once
// Quick on-screen debugging marks collected as overlay items, so they are laid
// out and drawn like any other overlay: bitmap text and one-colour rectangles.
// Nothing is drawn here and nothing is ever removed; clear or replace `items`
// between frames.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/render/text.hpp"

namespace engine_render::debug_draw {

/// Coordinates are target pixels (y down); colours RGBA8 with red in the lowest byte.
struct DebugDraw {
    std::vector<text::Overlay> items;

    /// "16.67 ms": the milliseconds with two decimals.
    void frame_time(std::int32_t x, std::int32_t y, std::uint32_t scale, double milliseconds, std::uint32_t tint);
    /// Nothing for an empty rectangle.
    void filled_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, std::uint32_t tint);
    /// A one-pixel outline: top, bottom, left, right edge; nothing for an empty rectangle.
    void rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, std::uint32_t tint);
    void point(std::int32_t x, std::int32_t y, std::uint32_t tint);
    /// One point per pixel from (x0, y0) to (x1, y1) inclusive (Bresenham).
    void line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t tint);
    /// A horizontal then a vertical line of `arm` pixels each side of the centre.
    void cross(std::int32_t x, std::int32_t y, std::int32_t arm, std::uint32_t tint);
    /// One text per line, 10 x max(scale, 1) pixels apart; the number of lines.
    std::uint64_t inspect(std::int32_t x, std::int32_t y, std::uint32_t scale, std::span<const std::string> lines,
                          std::uint32_t tint);
};

}  // namespace engine_render::debug_draw
