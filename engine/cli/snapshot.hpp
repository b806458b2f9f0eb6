#pragma once
// The recipe snapshot: how to rebuild a demo run's world at one step (scenario,
// rate, seed, step, input recording) and the digest of that world.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/cli/run_record.hpp"
#include "engine/core/result.hpp"

namespace engine_cli::snapshot {

struct Snapshot {
    std::string scenario;
    std::uint32_t tick_rate_hz = 0;
    std::string seed;
    std::uint64_t tick = 0;
    std::optional<std::string> input;
    run_record::Checkpoint state;

    engine_core::Result<void> save(const std::filesystem::path& path) const;
    static engine_core::Result<Snapshot> load(const std::filesystem::path& path);
    /// The recording the snapshot names, resolved against the snapshot's own path.
    std::optional<std::filesystem::path> input_path(const std::filesystem::path& snapshot_path) const;

    bool operator==(const Snapshot&) const = default;
};

std::string render(const Snapshot& snapshot);

}  // namespace engine_cli::snapshot
