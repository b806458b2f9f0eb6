#pragma once
// Production queues, power and build permission.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "spiele/morvane/rules/parts.hpp"

#include "spiele/morvane/rules/system_types.hpp"

namespace morvane::systems {

/// The most orders one production post holds: a further order is refused.
inline constexpr std::size_t kPostLimit = 9;

/// Production verbs: queues the kind on its post of the player's queue.
void enqueue(World& world, PlayerId player, bool is_unit, std::uint8_t kind, EventLog& log);
/// Verb 11: removes the last entry of the post, refunding what it paid.
void cancel_last(World& world, PlayerId player, std::uint32_t post, EventLog& log);
/// Verb 9: places the finished building at the head of the building post.
void place_ready_building(World& world, PlayerId player, std::uint32_t cell, EventLog& log);
/// System "advance_production", every tick.
void advance_production(World& world, Commands commands, EventLog& log);
/// Delivers a finished unit of the player: at the exit of the producing building with
/// the smallest origin, sent to the building's rally or else the default rally. False
/// when the unit has to wait (no producer, no exit tile, or nothing could be spawned).
bool finish_unit(World& world, PlayerId player, parts::UnitKind kind, std::optional<std::uint32_t> default_rally,
                 EventLog& log);
/// True when the player owns every building the kind requires before it may be
/// queued (a unit never counts as one): the test a production order must pass.
bool prerequisites_owned(const World& world, PlayerId player, parts::Bauart what);
/// True when the player owns a producer (units) and every prerequisite of the kind.
bool darf_bauen(const World& world, PlayerId player, bool is_unit, std::uint8_t kind);

struct PowerBreakdown {
    std::int32_t produced = 0;
    std::int32_t consumed = 0;
    std::int32_t percent = 0;
    bool operator==(const PowerBreakdown&) const = default;
};
/// produced × 100 ÷ consumed, or 200 when nothing is consumed.
std::int32_t power_supply(const World& world, PlayerId player);
PowerBreakdown power_breakdown(const World& world, PlayerId player);

}  // namespace morvane::systems
