#pragma once
// Movement along flow fields and the separation of idle units.

#include "spiele/morvane/rules/system_types.hpp"

namespace morvane::systems {

/// System "move_units", every tick.
void move_units(World& world, Commands commands, EventLog& log);
/// System "separate_units", every tick.
void separate_units(World& world, Commands commands, EventLog& log);

}  // namespace morvane::systems
