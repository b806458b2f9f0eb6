#pragma once
// Ambient animation: the lights on buildings and the faint tinted quads that make
// the battlefield look alive (glowing windows, beacons, factory flashes, glints on
// water and forest, swaying tree crowns). No state: every value follows from the
// world's tick and a fixed hash of an entity index or a tile, so the motion stands
// still while the simulation does.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/lighting.hpp"
#include "engine/render/sprite.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/look/prop_scatter.hpp"

namespace morvane::leben {

/// At most this many buildings get lights.
inline constexpr std::size_t kLitBuildings = 10;
/// Shimmer stops once the caller's quad list holds this many quads.
inline constexpr std::size_t kShimmerCap = 900;
/// Tree sway stops once the caller's quad list holds more than this many quads.
inline constexpr std::size_t kSwayCap = 599;

/// A point light at image pixel (x, y); colour red, green, blue and strength.
engine_render::lighting::PointLight point_light(std::int64_t x, std::int64_t y, std::array<float, 4> colour,
                                                float range, float falloff);

/// The animation phase 0 to 2π of entity index `index`.
float entity_phase(std::uint32_t index);
/// The animation phase 0 to 2π of tile (column, row).
float tile_phase(std::uint32_t column, std::uint32_t row);
/// Whether the beacon of the building at `index` is lit at `tick` (18 ticks of 70).
bool beacon_lit(std::uint32_t index, std::uint64_t tick);

/// Window lights, beacons and power-plant pulses of the first ten buildings on screen.
void gebaeude_lichter(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                      std::uint64_t tick, std::vector<engine_app::game::Light>& lights);

/// Glowing windows, beacons, power-plant pulses and factory flashes of every building on screen.
void gebaeude_glow(const engine_sim::world::World& world, const engine_render::iso::IsoView& view,
                   std::uint32_t cell, std::uint8_t layer, std::uint64_t tick,
                   std::span<const std::pair<std::uint32_t, std::uint64_t>> building_glow,
                   std::vector<engine_render::sprite::SpriteQuad>& quads);

/// Glints on three in five water and forest tiles on screen.
void wasser_baum_schimmer(std::span<const std::uint8_t> ground, std::uint32_t map_width,
                          const engine_render::iso::IsoView& view, std::uint32_t cell, std::uint8_t layer,
                          std::uint64_t tick, std::vector<engine_render::sprite::SpriteQuad>& quads);

/// Drifting green crowns over the tree and bush props on screen.
void baum_wiegen(std::span<const look::PropInstance> props, const engine_render::iso::IsoView& view,
                 std::uint32_t cell, std::uint8_t layer, std::uint64_t tick,
                 std::vector<engine_render::sprite::SpriteQuad>& quads);

}  // namespace morvane::leben
