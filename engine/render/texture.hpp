#pragma once
// Test textures of the demo renderers.

#include <cstdint>
#include <vector>

namespace engine_render::texture {

/// size x size RGBA8 pixels of light (235) and dark (35) grey squares, the top-left one light.
std::vector<std::uint8_t> checkerboard_rgba8(std::uint32_t size, std::uint32_t squares);

}  // namespace engine_render::texture
