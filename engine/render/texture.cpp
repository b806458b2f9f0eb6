/*
 * Fills an RGBA8 buffer row by row with an opaque checkerboard whose square side is worked out
 * from the requested number of squares.
 */
#include "engine/render/texture.hpp"

#include <algorithm>
#include <cstddef>

namespace engine_render::texture {

std::vector<std::uint8_t> checkerboard_rgba8(std::uint32_t size, std::uint32_t squares) {
    // Division rounds down: size 10 with 4 squares gives side 2, hence five per row.
    const std::uint32_t s = std::max<std::uint32_t>(size / std::max<std::uint32_t>(squares, 1), 1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        for (std::uint32_t j = 0; j < size; ++j) {
            const std::uint8_t v = ((j / s + i / s) % 2 == 0) ? 235 : 35;
            out[k++] = v;
            out[k++] = v;
            out[k++] = v;
            out[k++] = 255;
        }
    }
    return out;
}

}  // namespace engine_render::texture
