/*
 * Stores the computer-controlled players and their levels as a component and answers questions
 * about them. The queries share one search, which picks the carrying entity with the smallest id,
 * so they agree even when several entities carry the component. They work on a copy and leave the
 * world untouched.
 */
#include "spiele/revidaror/computer.hpp"

#include <tuple>

namespace revidaror::computer {

Computer Computer::mit_stufen(std::vector<std::uint8_t> players, std::vector<std::uint8_t> levels) {
    // Only lengthens the list: two players with levels {2} get {2, 1}, while surplus levels stay.
    if (levels.size() < players.size()) levels.resize(players.size(), kDefaultLevel);
    return Computer{std::move(players), std::move(levels)};
}

Computer Computer::create(std::vector<std::uint8_t> players) { return mit_stufen(std::move(players), {}); }

void Computer::write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
    // Each list is preceded by its length, so moving a value from one list to the other changes
    // the hashed data.
    hasher.write_u32(static_cast<std::uint32_t>(players.size()));
    for (const std::uint8_t player : players) hasher.write_u8(player);
    hasher.write_u32(static_cast<std::uint32_t>(levels.size()));
    for (const std::uint8_t level : levels) hasher.write_u8(level);
}

namespace {

// The component of the smallest live entity carrying one, with that entity.
std::optional<std::tuple<engine_ecs::entity::EntityId, Computer>> first_computer(
    const engine_sim::world::World& world) {
    std::optional<std::tuple<engine_ecs::entity::EntityId, Computer>> best;
    for (auto& row : world.ecs.collect1<Computer>()) {
        // Query order follows the archetypes first, not the ids, so all rows must be compared.
        if (!best || std::get<0>(row) < std::get<0>(*best)) best = std::move(row);
    }
    return best;
}

}  // namespace

std::optional<engine_ecs::entity::EntityId> computer_entity(const engine_sim::world::World& world) {
    const auto found = first_computer(world);
    if (!found) return std::nullopt;
    return std::get<0>(*found);
}

std::vector<std::uint8_t> computer_players(const engine_sim::world::World& world) {
    const auto found = first_computer(world);
    if (!found) return {};
    return std::get<1>(*found).players;
}

std::uint8_t computer_level(const engine_sim::world::World& world, engine_core::ids::PlayerId player) {
    const auto found = first_computer(world);
    if (!found) return kDefaultLevel;
    const Computer& computer = std::get<1>(*found);
    for (std::size_t i = 0; i < computer.players.size(); ++i) {
        if (computer.players[i] != player) continue;
        // The first entry for the player decides. A component built without mit_stufen may have
        // too few levels, hence the bounds check.
        return i < computer.levels.size() ? computer.levels[i] : kDefaultLevel;
    }
    return kDefaultLevel;
}

}  // namespace revidaror::computer
