#pragma once
// Harvesting, regrowth of the resource, and unloading at the owner's buildings.

#include <cstdint>
#include <optional>
#include <span>

#include "spiele/morvane/rules/system_types.hpp"

namespace morvane::systems {

inline constexpr std::uint64_t kHarvestPeriod = 12;
inline constexpr std::uint64_t kRegrowPeriod = 1200;
inline constexpr std::uint64_t kSeekPeriod = 30;

/// System "harvest", on ticks that are multiples of 12.
void harvest(World& world, Commands commands, EventLog& log);
/// System "regrow", on ticks that are multiples of 1,200 but never on tick 0.
void regrow(World& world, Commands commands, EventLog& log);
/// System "unload", every tick.
void unload(World& world, Commands commands, EventLog& log);
/// System "seek_morvane", on ticks that are multiples of 30.
void seek_morvane(World& world, Commands commands, EventLog& log);
/// The nearest resource tile a path leads to from (x, y), trying at most 16.
std::optional<std::uint32_t> nearest_reachable_morvane(World& world, std::span<const std::uint8_t> amounts,
                                                       float x, float y);

}  // namespace morvane::systems
