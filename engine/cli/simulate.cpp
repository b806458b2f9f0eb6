/*
 * Builds a run from a built-in demo or a game and then drives it tick by tick. The two prepare
 * functions differ in where the world and the schedule come from, and both end in a `Prepared`
 * with an optional recording and a fresh event log. Its game pointer is null for a demo, and
 * `advance` uses that to decide whether to ask for computer commands.
 */
#include "engine/cli/simulate.hpp"

#include "engine/app/game.hpp"
#include "engine/cli/scenario.hpp"

namespace engine_cli::simulate {

using engine_core::Result;

// The first failing step ends the preparation, so an unknown name is reported before a bad rate.
// Without a recording the log stays empty.
Result<Prepared> prepare(std::string_view name, std::uint64_t seed, std::uint32_t rate_hz,
                         const std::optional<std::filesystem::path>& input) {
    ENGINE_TRY_ASSIGN(scenario::Scenario demo, scenario::scenario(name));
    ENGINE_TRY_ASSIGN(engine_core::time::TickRate rate, engine_core::time::TickRate::create(rate_hz));
    ENGINE_TRY_ASSIGN(engine_sim::world::World world, demo.world(rate, seed));
    ENGINE_TRY_ASSIGN(engine_sim::schedule::Schedule schedule, demo.schedule());
    InputLog log;
    if (input) {
        ENGINE_TRY_ASSIGN(log, InputLog::load(*input));
    }
    return Prepared{std::move(world), std::move(schedule), std::move(log),
                    engine_sim::events::EventLog{{}, engine_sim::events::kDefaultMaxEvents, 0, 0}, nullptr};
}

// The result keeps a plain pointer to `game`, so the game must outlive the run.
Result<Prepared> prepare_game(engine_app::game::Game& game, const engine_assets::terrain::Terrain& map,
                              std::uint64_t seed, std::uint32_t rate_hz,
                              const std::optional<std::filesystem::path>& input) {
    ENGINE_TRY_ASSIGN(engine_core::time::TickRate rate, engine_core::time::TickRate::create(rate_hz));
    std::vector<engine_core::ids::PlayerId> computers;
    const std::uint32_t seats = game.player_count();
    for (std::uint32_t i = 0; i < seats; ++i) {
        computers.push_back(static_cast<engine_core::ids::PlayerId>(i > 255 ? 255 : i));
    }
    engine_app::game::BuildArgs args{map, computers, {}, seed, rate.hz(), 0};
    ENGINE_TRY_ASSIGN(engine_sim::world::World world, game.build(args));
    ENGINE_TRY_ASSIGN(engine_sim::schedule::Schedule schedule, game.schedule());
    InputLog log;
    if (input) {
        ENGINE_TRY_ASSIGN(log, InputLog::load(*input));
    }
    return Prepared{std::move(world), std::move(schedule), std::move(log),
                    engine_sim::events::EventLog{{}, engine_sim::events::kDefaultMaxEvents, 0, 0}, &game};
}

Result<void> advance(Prepared& run, std::uint64_t steps, const Hook& hook) {
    // The cursor is new in each call, while the world's tick carries on from the call before. That
    // is why commands are taken by world tick and not by the loop index.
    engine_input::record::LogCursor<engine_sim::command::Command> cursor(run.input);
    std::vector<engine_sim::command::PlayerCommand> commands;
    for (std::uint64_t i = 0; i < steps; ++i) {
        // Without this, the commands of one tick would be carried out again in the next.
        commands.clear();
        for (const auto& record : cursor.take(run.world.tick)) {
            commands.push_back(engine_sim::command::PlayerCommand{record.command, record.player});
        }
        if (run.game != nullptr) run.game->computer_commands(run.world, commands);
        engine_sim::schedule::step(run.world, run.schedule, commands, run.events);
        // The step is already done when the hook runs, so after an error the world stays at the
        // tick just reached.
        ENGINE_TRY(hook(run.world.tick, run));
    }
    return {};
}

Result<void> no_check(std::uint64_t, Prepared&) { return {}; }

}  // namespace engine_cli::simulate
