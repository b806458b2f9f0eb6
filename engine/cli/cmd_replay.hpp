#pragma once
// `engine replay`: recompute a recorded demo run and compare it with every checkpoint.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/cli/entry.hpp"
#include "engine/cli/run_record.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::cmd_replay {

struct ReplayOptions {
    std::filesystem::path record;
    std::optional<std::string> scenario;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> rate;
    std::optional<std::filesystem::path> input;
    std::optional<std::uint64_t> require_distinct;
    bool json = false;
};

entry::Outcome run(const ReplayOptions& options, entry::Io io);

/// Meets the checkpoint at `next` when its tick is `tick` and compares it with the world.
engine_core::Result<void> compare(const std::vector<run_record::Checkpoint>& checkpoints, std::size_t& next,
                                  std::uint64_t tick, const engine_sim::world::World& world);

engine_core::EngineError mismatch(std::string message);
engine_core::EngineError broken_record(const std::filesystem::path& record, std::string detail);
engine_core::EngineError invalid_override(std::string_view option, std::string message);

}  // namespace engine_cli::cmd_replay
