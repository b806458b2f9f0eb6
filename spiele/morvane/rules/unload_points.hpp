#pragma once
// Where a harvester unloads: the footprint tiles of its owner's `Basis` and
// `Raffinerie` buildings.

#include <cstdint>
#include <optional>

#include "engine/core/ids.hpp"
#include "engine/sim/world.hpp"

namespace morvane::build {

using engine_core::ids::PlayerId;

/// The footprint tile of the player's `Basis` or `Raffinerie` buildings whose centre
/// is nearest to (x, y); the smaller tile on equal distances.
std::optional<std::uint32_t> unload_point_of(const engine_sim::world::World& world, PlayerId player, float x,
                                             float y);
/// The exit side of the player's `Basis` or `Raffinerie` covering the tile, else 255.
std::uint8_t unload_exit_at(const engine_sim::world::World& world, PlayerId player, std::uint32_t tile);

inline constexpr std::uint8_t kNoSide = 255;

}  // namespace morvane::build
