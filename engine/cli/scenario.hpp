#pragma once
// Which simulation a scene names (a built-in demo or a game), and the table of
// built-in demo scenarios with their world and schedule builders.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::scenario {

enum class SimulationKind : std::uint8_t { Demo, Game };

struct SceneSimulation {
    SimulationKind kind = SimulationKind::Demo;
    std::string name;
    std::uint64_t seed = 0;
    std::uint32_t rate_hz = 0;
};

/// The name, seed and rate of a scene that names a demo.
struct DemoSimulation {
    std::string name;
    std::uint64_t seed = 0;
    std::uint32_t rate_hz = 0;
};

using WorldBuilder = engine_core::Result<engine_sim::world::World> (*)(engine_core::time::TickRate, std::uint64_t);
using ScheduleBuilder = engine_core::Result<engine_sim::schedule::Schedule> (*)();

struct Scenario {
    WorldBuilder world;
    ScheduleBuilder schedule;
};

engine_core::Result<SceneSimulation> scene_simulation(const std::filesystem::path& scene,
                                                      const std::vector<std::filesystem::path>& mods);
/// As `scene_simulation`, refusing a scene that names a game.
engine_core::Result<DemoSimulation> simulation_from_scene(const std::filesystem::path& scene,
                                                          const std::vector<std::filesystem::path>& mods);
engine_core::Result<Scenario> scenario(std::string_view name);
engine_core::EngineError unknown_scenario(std::string_view name);
/// The known scenario names joined with ", ".
std::string known_scenarios();

}  // namespace engine_cli::scenario
