#pragma once
// Preparing a headless run and stepping it: each tick is the recorded commands of
// the world's current step, then the game's computer commands, then one step.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/assets/terrain.hpp"
#include "engine/cli/game_port.hpp"
#include "engine/core/result.hpp"
#include "engine/input/record.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::simulate {

using InputLog = engine_input::record::InputLog<engine_sim::command::Command>;

struct Prepared {
    engine_sim::world::World world;
    engine_sim::schedule::Schedule schedule;
    InputLog input;
    engine_sim::events::EventLog events;
    engine_app::game::Game* game = nullptr;
};

/// A game run: every seat is played by the computer at the game's default level.
engine_core::Result<Prepared> prepare_game(engine_app::game::Game& game, const engine_assets::terrain::Terrain& map,
                                           std::uint64_t seed, std::uint32_t rate_hz,
                                           const std::optional<std::filesystem::path>& input);

/// Called after every step with the world's new tick; an error stops the run.
using Hook = std::function<engine_core::Result<void>(std::uint64_t tick, Prepared& run)>;

/// A demo run: scenario lookup, rate check, world, schedule, recording.
engine_core::Result<Prepared> prepare(std::string_view scenario, std::uint64_t seed, std::uint32_t rate_hz,
                                      const std::optional<std::filesystem::path>& input);

/// Steps the run `steps` times; a hook error ends the call at once.
engine_core::Result<void> advance(Prepared& run, std::uint64_t steps, const Hook& hook);

/// A hook that does nothing.
engine_core::Result<void> no_check(std::uint64_t tick, Prepared& run);

}  // namespace engine_cli::simulate
