#pragma once
// `engine state`: run a demo scene to a step and write its state report as pretty JSON.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/cli/entry.hpp"

namespace engine_cli::cmd_state {

struct StateRequest {
    std::string scenario;
    std::uint64_t tick = 0;
    std::uint64_t seed = 0;
    std::optional<std::filesystem::path> input;
    std::optional<std::filesystem::path> out;
    std::uint32_t rate = 0;
};

engine_core::Result<void> run(const StateRequest& request, entry::Io io);

}  // namespace engine_cli::cmd_state
