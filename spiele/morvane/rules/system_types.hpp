#pragma once
// The types every system function of a match takes.

#include <span>

#include "engine/core/ids.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"

namespace morvane::systems {

using engine_core::ids::PlayerId;
using engine_ecs::entity::EntityId;
using engine_sim::events::EventLog;
using engine_sim::world::World;
using Commands = std::span<const engine_sim::command::PlayerCommand>;

}  // namespace morvane::systems
