#pragma once
// `engine load`: rebuild the world a snapshot names, verify it, and optionally continue.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/cli/entry.hpp"

namespace engine_cli::cmd_load {

struct LoadOptions {
    std::filesystem::path snapshot;
    std::optional<std::filesystem::path> input;
    std::uint64_t ticks = 0;
    bool json = false;
};

entry::Outcome run(const LoadOptions& options, entry::Io io);
entry::Outcome run_full(const LoadOptions& options, entry::Io io);

}  // namespace engine_cli::cmd_load
