// When a match is over, and the computer players' turns.
#include <algorithm>

#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/rules/ai.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/revidaror/computer.hpp"

namespace morvane::game {

namespace {

// The computer players decide every 30th step.
constexpr std::uint64_t kComputerPeriod = 30;

}  // namespace

app::Outcome Morvane::outcome(const app::World& world) {
    // A player stays in the match while it owns a building or a Bauwagen.
    std::vector<app::PlayerId> owners;
    auto note = [&](app::PlayerId player) {
        if (std::find(owners.begin(), owners.end(), player) == owners.end()) owners.push_back(player);
    };
    for (const auto& [id, building, owner] : world.ecs.collect2<parts::Building, parts::Owner>()) note(owner.player);
    for (const auto& [id, unit, owner] : world.ecs.collect2<parts::Unit, parts::Owner>()) {
        if (unit.kind == parts::UnitKind::Bauwagen) note(owner.player);
    }
    if (owners.size() == 1) return app::Outcome::won(owners.front());
    if (owners.empty()) return app::Outcome::drawn();
    return app::Outcome::running();
}

void Morvane::computer_commands(const app::World& world, std::vector<app::PlayerCommand>& out) {
    // The tick tested is the one the world is about to run: tick 0 is a turn too.
    if (world.tick % kComputerPeriod != 0) return;
    for (std::uint8_t player : revidaror::computer::computer_players(world)) {
        morvane::ai::commands_for(world, player, out);
    }
}

}  // namespace morvane::game
