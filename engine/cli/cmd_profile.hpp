#pragma once
// `engine profile`: where the time of one headless probe frame goes, per GPU
// pass and per CPU step, with the adapter and a checksum of the probe picture.
// It observes only: no picture, reference or run record is written.

#include <cstdint>
#include <string>

#include "engine/cli/entry.hpp"
#include "engine/gpu/profiler.hpp"

namespace engine_cli::cmd_profile {

/// The compact JSON report (keys in alphabetical order) with its line feed.
std::string json_line(const engine_gpu::profiler::FrameProfile& profile);
/// The prose report, one line per pass and section.
std::string prose(const engine_gpu::profiler::FrameProfile& profile);

/// Runs the probe once, with timestamp queries asked for, and prints its report.
/// A size outside 1 to 2048 pixels a side is INVALID_DIMENSIONS before any GPU
/// work; the probe's errors come back unchanged and nothing is printed.
entry::Outcome run(std::uint32_t width, std::uint32_t height, bool json, entry::Io io);

}  // namespace engine_cli::cmd_profile
