#pragma once
// The point lights of one frame: a warm light where a shot leaves its source, a
// flash at every running explosion, a faint green glow over the resource field and
// the building lights. Nothing is kept between frames.

#include "engine/app/game.hpp"
#include "engine/render/iso.hpp"
#include "engine/sim/world.hpp"

namespace morvane::licht {

/// At most this many field tiles glow.
inline constexpr std::size_t kFieldLights = 12;

/// The lights of the world as seen through `view`, no occluders, a cool white ambient.
engine_app::game::Lighting lighting(const engine_sim::world::World& world, const engine_render::iso::IsoView& view);

}  // namespace morvane::licht
