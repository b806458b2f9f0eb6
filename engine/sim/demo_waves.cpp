// spawn_wave: every 50 ticks, while fewer than 48 units live, one to three units
// arrive at random points; the only system that draws from the generator.

#include <algorithm>

#include "engine/sim/demo.hpp"

namespace engine_sim::demo {
namespace {

/// A random coordinate in [-12, 12] from one draw: the unit float scaled to the arena.
float arena_coordinate(std::uint32_t draw) {
    const float unit = static_cast<float>(draw >> 8) * (1.0f / 16777216.0f);
    return std::min(unit * 24.0f + (-12.0f), 12.0f);
}

}  // namespace

void spawn_wave(world::World& world, std::span<const command::PlayerCommand>, events::EventLog&) {
    if (world.tick == 0 || world.tick % kWaveInterval != 0) return;
    if (unit_count(world) >= kWaveUnitLimit) return;
    const std::uint32_t n = 1 + world.draw_below_3();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t a = world.draw_u32();
        const std::uint32_t b = world.draw_u32();
        const std::uint32_t c = world.draw_u32();
        const auto team = static_cast<std::uint8_t>(a & 1u);
        spawn_unit(world, team, arena_coordinate(b), arena_coordinate(c));
    }
}

}  // namespace engine_sim::demo
