#pragma once
// `engine save`: run a demo scene to a step and write a recipe snapshot or a full dump.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/cli/entry.hpp"

namespace engine_cli::cmd_save {

struct SaveOptions {
    std::string scenario;
    std::filesystem::path out;
    std::uint64_t tick = 0;
    std::uint64_t seed = 0;
    std::optional<std::filesystem::path> input;
    std::uint32_t rate = 0;
    bool json = false;
};

entry::Outcome run(const SaveOptions& options, entry::Io io);
entry::Outcome run_full(const SaveOptions& options, entry::Io io);

}  // namespace engine_cli::cmd_save
