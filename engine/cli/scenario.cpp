/*
 * Finds out what a scene simulates and maps demo names to the functions that build them.
 * `scene_simulation` opens the scene with its mods and accepts a game or a demo;
 * `simulation_from_scene` narrows that to demos. The lookup and the names listed in error hints
 * share one table, so a new row makes a demo both findable and listed.
 */
#include "engine/cli/scenario.hpp"

#include "engine/core/text.hpp"
#include "engine/scene/handle.hpp"
#include "engine/sim/demo.hpp"

namespace engine_cli::scenario {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

struct Row {
    std::string_view name;
    Scenario scenario;
};

// Rows hold function pointers, so no world is built until a caller invokes them. Names must be
// unique, as the lookup returns the first match.
const Row kScenarios[] = {
    {"skirmish", Scenario{&engine_sim::demo::skirmish, &engine_sim::demo::schedule}},
};

}  // namespace

std::string known_scenarios() {
    std::string out;
    for (const Row& row : kScenarios) {
        if (!out.empty()) out += ", ";
        out += row.name;
    }
    return out;
}

EngineError unknown_scenario(std::string_view name) {
    return EngineError(ErrorCode::AssetMissing, "unknown scenario: " + std::string(name))
        .with_hint("known scenarios: " + known_scenarios());
}

Result<Scenario> scenario(std::string_view name) {
    for (const Row& row : kScenarios) {
        if (row.name == name) return row.scenario;
    }
    return unknown_scenario(name);
}

// `spec` comes from the scene held by the local handle, so seed, rate and name are copied into the
// result before the handle goes away.
Result<SceneSimulation> scene_simulation(const std::filesystem::path& scene,
                                         const std::vector<std::filesystem::path>& mods) {
    ENGINE_TRY_ASSIGN(auto handle, engine_scene::handle::SceneHandle::open(scene, mods));
    ENGINE_TRY_ASSIGN(const engine_scene::format::SimulationSpec* spec,
                      handle.loaded.scene.require_simulation(engine_core::text::display_path(scene)));
    SceneSimulation out;
    out.seed = spec->seed;
    out.rate_hz = spec->rate_hz;
    // A game name wins over a demo name and is passed on without a lookup.
    if (!spec->game.empty()) {
        out.kind = SimulationKind::Game;
        out.name = spec->game;
        return out;
    }
    // The scenario found is dropped; the call is there so that an unknown demo name fails now and
    // not when the run is built.
    ENGINE_TRY(scenario(spec->demo));
    out.kind = SimulationKind::Demo;
    out.name = spec->demo;
    return out;
}

Result<DemoSimulation> simulation_from_scene(const std::filesystem::path& scene,
                                             const std::vector<std::filesystem::path>& mods) {
    ENGINE_TRY_ASSIGN(SceneSimulation sim, scene_simulation(scene, mods));
    if (sim.kind == SimulationKind::Game) {
        return EngineError(ErrorCode::SceneInvalid, "this scene names the game " + engine_core::text::quoted(sim.name) +
                                                        ", and this command runs built in demos")
            .with_hint("known demos: " + known_scenarios());
    }
    return DemoSimulation{sim.name, sim.seed, sim.rate_hz};
}

}  // namespace engine_cli::scenario
