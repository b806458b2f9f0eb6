#pragma once
// The minimap picture: the whole match map at one pixel per tile, with the ground by
// kind, the resource fields, the local player's fog of war and the buildings and
// units in their owners' colours. Painted afresh for every frame that shows it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/sim/world.hpp"

namespace morvane::look {

/// The ground kinds of the match map, one byte per tile, rows top to bottom.
struct GroundCopy {
    std::vector<std::uint8_t> kinds;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const GroundCopy&) const = default;
};


using Rgb = std::array<std::uint8_t, 3>;

/// Ground colours by ground kind modulo 8 (7 names no ground).
inline constexpr std::array<Rgb, 8> kMinimapGround{{
    {120, 92, 58},
    {196, 176, 118},
    {96, 88, 78},
    {104, 108, 116},
    {46, 92, 150},
    {46, 104, 58},
    {150, 140, 120},
    {0, 0, 0},
}};
inline constexpr Rgb kMinimapResource{140, 214, 92};
/// Owner colours by owner modulo 8.
inline constexpr std::array<Rgb, 8> kOwnerColours{{
    {214, 196, 64},
    {72, 132, 220},
    {196, 72, 68},
    {96, 176, 96},
    {235, 50, 150},
    {40, 220, 190},
    {236, 236, 236},
    {120, 50, 215},
}};

/// W × H opaque RGBA8 pixels, four bytes each, the pixel of column x and row y at
/// index y × W + x. Fog grids of a length other than W × H leave the fog out.
std::vector<std::uint8_t> minimap_pixels(const GroundCopy& ground,
                                         const engine_sim::world::World& world,
                                         std::span<const std::uint8_t> visible,
                                         std::span<const std::uint8_t> explored);

}  // namespace morvane::look
