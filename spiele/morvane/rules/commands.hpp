#pragma once
// The first system of a tick: carries out the players' commands. Nothing here
// fails; a command that cannot be carried out is logged as an event word.

#include <cstdint>
#include <optional>

#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/system_types.hpp"

namespace morvane::systems {

/// The highest game verb.
inline constexpr std::uint16_t kLastVerb = 25;

enum class Group : std::uint8_t {
    /// The player's `Ernter` units (verb 6).
    Harvesters = 0,
    /// Every other unit of the player, `Bauwagen` included (verb 7).
    Others = 1,
};

/// System "apply_commands": every command in list order.
void apply_commands(World& world, Commands commands, EventLog& log);
void apply_one(World& world, const engine_sim::command::PlayerCommand& command, EventLog& log);

/// Verbs 6 and 7 with a cell: sends the player's units of the group to the cell.
void send_group(World& world, PlayerId player, std::uint32_t cell, Group group, EventLog& log);
/// Verbs 6 and 7 with an entity and a cell: sends that unit.
void order_one(World& world, PlayerId player, EntityId entity, std::uint32_t cell, EventLog& log);
/// Verb 21: targets whatever foreign entity stands on the cell and moves there.
void attack_target_at(World& world, PlayerId player, EntityId entity, std::uint32_t cell, EventLog& log);
/// Verb 22: stance 0 removes the `Stance`, 1 to 3 set it.
void set_stance_of(World& world, PlayerId player, EntityId entity, std::uint32_t stance, EventLog& log);
/// Verb 10 with a cell: the default rally tile of the player's production queue.
void set_rally(World& world, PlayerId player, std::uint32_t cell, EventLog& log);
/// Verbs 10 (entity and cell) and 25: the rally of a `Kaserne` or `Waffenfabrik`.
void set_building_rally(World& world, PlayerId player, EntityId entity, parts::Rally rally, EventLog& log);

/// The kind a production verb queues (1–5, 8, 12–17, 19, 20), else none.
std::optional<parts::Bauart> queued_by_verb(std::uint16_t verb);
/// The production verb that queues the kind, else none (`Basis`, `Bauwagen`).
std::optional<std::uint16_t> verb_queueing(parts::Bauart what);

/// The rally offset of direction number n (taken modulo 8), clockwise from north.
parts::Rally rally_direction(std::uint32_t number);

}  // namespace morvane::systems
