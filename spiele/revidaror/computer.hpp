#pragma once
// Which players the computer plays, and at which level. One entity of a match
// world carries the component; the decisions themselves belong to the game.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/ids.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/sim/world.hpp"

namespace revidaror::computer {

/// Levels: 0 "Leicht", 1 "Mittel", 2 "Schwer".
inline constexpr std::uint8_t kDefaultLevel = 1;

struct Computer {
    static constexpr std::string_view name = "revidaror::computer::Computer";

    /// The controlled players; the i-th level belongs to the i-th player.
    std::vector<std::uint8_t> players;
    std::vector<std::uint8_t> levels;

    /// Keeps both lists, padding a shorter level list with level 1 up to the player count.
    static Computer mit_stufen(std::vector<std::uint8_t> players, std::vector<std::uint8_t> levels);
    /// Level 1 for every player.
    static Computer create(std::vector<std::uint8_t> players);

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const;
    bool operator==(const Computer&) const = default;
};

/// The first live entity, in id order, that carries a `Computer`.
std::optional<engine_ecs::entity::EntityId> computer_entity(const engine_sim::world::World& world);
/// A copy of that component's players; empty without one.
std::vector<std::uint8_t> computer_players(const engine_sim::world::World& world);
/// The level at the player's first position, or 1 when there is none.
std::uint8_t computer_level(const engine_sim::world::World& world, engine_core::ids::PlayerId player);

}  // namespace revidaror::computer
