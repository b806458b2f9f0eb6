#pragma once
// The per-step pictures of `engine play`: the scene's terrain view (and, in a
// game run, the game's sprites of the world) written as "tick-{:06}.png".

#include <string>

#include "engine/cli/cmd_play.hpp"

namespace engine_cli::cmd_pictures {

/// The picture's file name for a step: "tick-000120.png".
std::string tick_picture_name(std::uint64_t tick);

/// Draws `world` through the scene of `context` (no bake, no culling switch,
/// zoom 1) and saves it in the snapshot directory; gives the PNG path's text.
engine_core::Result<std::string> write_tick_picture(const cmd_play::SnapshotContext& context,
                                                    const engine_sim::world::World& world);

}  // namespace engine_cli::cmd_pictures
