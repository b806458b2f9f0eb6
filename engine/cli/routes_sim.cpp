// Routes of the simulation tools: the scene's simulation section, the overrides,
// the game check of `play`, and the choice of the save and load forms.
#include "engine/cli/cmd_load.hpp"
#include "engine/cli/cmd_play.hpp"
#include "engine/cli/cmd_replay.hpp"
#include "engine/cli/cmd_save.hpp"
#include "engine/cli/cmd_state.hpp"
#include "engine/cli/routes.hpp"
#include "engine/cli/scenario.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::routes {

using engine_core::EngineError;
using engine_core::ErrorCode;

// The scene supplies the simulation's name and the defaults for seed and rate. An override wins
// whenever it is present, even with the value 0, because value_or tests presence and not the
// number.
Outcome run(Commands::State&& a, Game*, bool, Io io) {
    ENGINE_TRY_ASSIGN(scenario::DemoSimulation sim, scenario::simulation_from_scene(a.scene, a.mods));
    cmd_state::StateRequest request{sim.name, a.tick, a.seed.value_or(sim.seed), a.input, a.out,
                                    a.tick_rate_hz.value_or(sim.rate_hz)};
    ENGINE_TRY(cmd_state::run(request, io));
    return true;
}

// Unlike the state and save routes, this one also accepts scenes played by a game, so it reads the
// scene through scene_simulation and looks at the kind before it builds the request.
Outcome run(Commands::Play&& a, Game* game, bool json, Io io) {
    ENGINE_TRY_ASSIGN(scenario::SceneSimulation sim, scenario::scene_simulation(a.scene, a.mods));
    // Stays null for a scene that needs no game, even when the build carries one, so the play tool
    // receives a game only after the name check below.
    Game* played = nullptr;
    if (sim.kind == scenario::SimulationKind::Game) {
        ENGINE_TRY_ASSIGN(played, entry::require_game(game));
        std::optional<std::string> carried = game_port::name_of(played);
        // An empty optional never equals a name, so a game without one is refused too; the message
        // then quotes an empty string.
        if (carried != sim.name) {
            return EngineError(ErrorCode::GameMissing, "this scene is played by " + engine_core::text::quoted(sim.name) +
                                                           ", and this build carries " +
                                                           engine_core::text::quoted(carried.value_or(std::string())))
                .with_hint("run the binary of the game the scene names");
        }
    }
    // Parsed before the request is built, so a malformed snapshot list fails before the run
    // starts.
    ENGINE_TRY_ASSIGN(std::vector<std::uint64_t> steps, cmd_play::parse_snapshots(a.snapshot));
    cmd_play::PlayRequest request;
    request.scenario = sim.name;
    request.scene = a.scene;
    request.mods = a.mods;
    request.snapshots = std::move(steps);
    request.snapshot_dir = a.snapshot_dir;
    request.game = played;
    request.ticks = a.ticks;
    request.seed = a.seed.value_or(sim.seed);
    request.input = a.input;
    request.record = a.record;
    request.checkpoint_every = a.checkpoint_every;
    request.rate = a.tick_rate_hz.value_or(sim.rate_hz);
    request.json = json;
    ENGINE_TRY(cmd_play::run(request, io));
    return true;
}

// No scene is read here: the overrides travel on as optionals, so the replay tool can still tell
// an absent value from a given one.
Outcome run(Commands::Replay&& a, Game*, bool json, Io io) {
    return cmd_replay::run(
        cmd_replay::ReplayOptions{a.record, a.scenario, a.seed, a.tick_rate_hz, a.input, a.require_distinct, json}, io);
}

Outcome run(Commands::Save&& a, Game*, bool json, Io io) {
    ENGINE_TRY_ASSIGN(scenario::DemoSimulation sim, scenario::simulation_from_scene(a.scene, a.mods));
    cmd_save::SaveOptions options{sim.name, a.out, a.tick, a.seed.value_or(sim.seed), a.input,
                                  a.tick_rate_hz.value_or(sim.rate_hz), json};
    // Both forms receive identical options; the flag changes only which one runs.
    return a.full ? cmd_save::run_full(options, io) : cmd_save::run(options, io);
}

Outcome run(Commands::Load&& a, Game*, bool json, Io io) {
    // The full form is started without an input recording; only the plain form below passes one
    // on.
    if (a.full) return cmd_load::run_full(cmd_load::LoadOptions{a.snapshot, std::nullopt, a.ticks, json}, io);
    return cmd_load::run(cmd_load::LoadOptions{a.snapshot, a.input, a.ticks, json}, io);
}

}  // namespace engine_cli::routes
