#pragma once
// Pieces every simulation tool shares: the step limit, the world digest as a
// checkpoint, and printing a finished report.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/cli/entry.hpp"
#include "engine/cli/run_record.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::tool_common {

inline constexpr std::uint64_t kMaxSteps = 1000000000;

/// INVALID_ARGUMENT "--{option} {value} is beyond the accepted range 0..=1000000000".
engine_core::EngineError beyond_range(std::string_view option, std::uint64_t value);

/// The world's checkpoint at its current step.
run_record::Checkpoint checkpoint_of(const engine_sim::world::World& world);

/// Prints the report: the compact JSON object with `json`, else the prose text.
void print_report(entry::Io io, bool json, const nlohmann::json& report, const std::string& prose);

}  // namespace engine_cli::tool_common
