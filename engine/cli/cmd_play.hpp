#pragma once
// `engine play`: run a scene headless for a number of steps, with checkpoints,
// per-step state snapshots, an optional run record and one report.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cli/entry.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::cmd_play {

struct PlayRequest {
    std::string scenario;
    std::filesystem::path scene;
    std::vector<std::filesystem::path> mods;
    std::vector<std::uint64_t> snapshots;
    std::filesystem::path snapshot_dir;
    engine_app::game::Game* game = nullptr;
    std::uint64_t ticks = 600;
    std::uint64_t seed = 0;
    std::optional<std::filesystem::path> input;
    std::optional<std::filesystem::path> record;
    std::uint64_t checkpoint_every = 100;
    std::uint32_t rate = 0;
    bool json = false;
};

/// The steps of a `--snapshot` list: ascending and distinct.
engine_core::Result<std::vector<std::uint64_t>> parse_snapshots(std::string_view text);

engine_core::Result<void> run(const PlayRequest& request, entry::Io io);

struct SnapshotContext {
    std::filesystem::path directory;
    std::filesystem::path scene;
    std::vector<std::filesystem::path> mods;
    engine_app::game::Game* game = nullptr;
    bool draws_terrain = false;
};

struct SnapshotPaths {
    std::string json;
    std::optional<std::string> picture;
};

/// Writes "tick-{:06}.json" (and, once pictures can be drawn, "tick-{:06}.png").
engine_core::Result<SnapshotPaths> write_snapshot(const SnapshotContext& context, const engine_sim::world::World& world,
                                                  const engine_sim::schedule::Schedule& schedule, entry::Io io);

}  // namespace engine_cli::cmd_play
