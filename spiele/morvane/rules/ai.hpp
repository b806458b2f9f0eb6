#pragma once
// The computer player: at most one ordinary player command per computer player,
// every 30th tick, decided from the world alone.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/sim/command.hpp"
#include "spiele/morvane/rules/system_types.hpp"

namespace morvane::ai {

using morvane::systems::EntityId;
using morvane::systems::PlayerId;
using morvane::systems::World;

inline constexpr std::uint64_t kDecisionPeriod = 30;

/// On ticks that are multiples of 30, the commands of every computer player in list order.
void all_computer_commands(const World& world, std::vector<engine_sim::command::PlayerCommand>& commands);
/// Appends at most one command of the player.
void commands_for(const World& world, PlayerId player, std::vector<engine_sim::command::PlayerCommand>& commands);

struct Decision {
    std::uint8_t action = 4;
    std::uint8_t kind = 0;
    bool operator==(const Decision&) const = default;
};
Decision decide(const World& world, PlayerId player);

/// Decision actions.
inline constexpr std::uint8_t kAttack = 0;
inline constexpr std::uint8_t kBuild = 1;
inline constexpr std::uint8_t kGather = 2;
inline constexpr std::uint8_t kFreeHarvester = 3;
inline constexpr std::uint8_t kWait = 4;
inline constexpr std::uint8_t kScout = 5;
inline constexpr std::uint8_t kTrain = 6;

/// The parameters a computer player plays with: its level's, changed by its variant.
struct Plan {
    std::uint8_t variant = 0;
    bool tech = true;
    std::uint32_t army_min = 4;
    std::uint32_t attack_group = 4;
    std::uint32_t group_extra = 1;
    std::uint32_t reserve_units = 0;
    std::uint32_t harvester_cap = 4;
    std::uint32_t turret_cap = 2;
    std::uint32_t refinery_cap = 2;
    std::uint32_t expand_min = 6;
    bool early_turret = false;
    bool no_heavy = false;
    bool operator==(const Plan&) const = default;
};
/// The plan of a level (0, 1 or 2; other values play as 1) for a base tile, or
/// without a base (no draws).
Plan plan_of(std::uint8_t level, std::optional<std::uint32_t> base_tile, std::uint64_t seed);
/// The first output of a generator freshly seeded from the base mix and the salt.
std::uint32_t variant_draw(std::uint32_t base_tile, std::uint64_t seed, std::uint32_t salt);

std::optional<std::uint32_t> enemy_target(const World& world, PlayerId player, std::uint32_t from);
std::optional<EntityId> leerlauf_spaeher(const World& world, PlayerId player);
std::optional<std::pair<EntityId, std::uint32_t>> stecken_gebliebener_ernter(const World& world, PlayerId player);
std::optional<std::uint32_t> buildable_tile_near(const World& world, std::uint32_t centre, std::uint32_t width,
                                                 std::uint32_t height, bool need_near, PlayerId player);
bool post_busy(const World& world, PlayerId player, std::uint8_t post);

}  // namespace morvane::ai
