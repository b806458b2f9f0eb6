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
/// Verb 11 with a bare post (a cell below 256): removes the last entry of the
/// post, whatever its kind, refunding what it paid.
void cancel_last(World& world, PlayerId player, std::uint32_t post, EventLog& log);
/// Verb 11's cell when the take-back names the kind it is meant for: the kind's
/// post in the lowest byte, the kind byte above it and the tag plus one above
/// that. The newest entry of the post is then taken back only when it is of that
/// kind; were it another, the order the player meant is already gone, and the
/// take-back is refused rather than turned onto an order nobody pointed at.
std::uint32_t take_back_cell(parts::Bauart what);
/// Verb 11: a bare post as `cancel_last`; a cell of `take_back_cell` takes back
/// the post's newest entry when it is of the named kind; any other cell is a
/// wrong target.
void take_back(World& world, PlayerId player, std::uint32_t cell, EventLog& log);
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
