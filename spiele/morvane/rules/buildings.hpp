#pragma once
// Deploying and packing up the base, selling and repairing buildings.

#include <cstdint>

#include "spiele/morvane/rules/system_types.hpp"

namespace morvane::systems {

inline constexpr std::uint64_t kRepairPeriod = 15;

/// Verb 18: deploys a `Bauwagen` standing on the cell, or packs up the own `Basis` covering it.
void deploy_at(World& world, PlayerId player, std::uint32_t cell, EventLog& log);
/// Verb 23: sells the building for half its cost.
void sell_building(World& world, PlayerId player, EntityId building, EventLog& log);
/// Verb 24: switches repair of the building on or off.
void toggle_repair(World& world, PlayerId player, EntityId building, EventLog& log);
/// System "repair", on ticks that are multiples of 15.
void repair(World& world, Commands commands, EventLog& log);
/// Health carried over to a new maximum in proportion, at least 1.
std::int32_t wandel_leben(std::int32_t hp, std::int32_t max, std::int32_t new_max);

}  // namespace morvane::systems
