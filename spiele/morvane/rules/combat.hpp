#pragma once
// Weapons, shots and the removal of the dead.

#include <cstdint>
#include <optional>
#include <span>

#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/system_types.hpp"

namespace morvane::systems {

/// One entity the target rule may choose.
struct TargetCandidate {
    EntityId entity;
    PlayerId player = 0;
    parts::Position position;
};

/// System "advance_cooldowns", every tick.
void advance_cooldowns(World& world, Commands commands, EventLog& log);
/// System "fire", every tick.
void fire(World& world, Commands commands, EventLog& log);
/// System "resolve_shots", every tick.
void resolve_shots(World& world, Commands commands, EventLog& log);
/// System "remove_dead", every tick.
void remove_dead(World& world, Commands commands, EventLog& log);
/// The nearest candidate of another player within minimum range ≤ d ≤ range.
std::optional<EntityId> choose_target(parts::Position position, PlayerId player, float range, float min_range,
                                      EntityId own, std::span<const TargetCandidate> candidates);

}  // namespace morvane::systems
