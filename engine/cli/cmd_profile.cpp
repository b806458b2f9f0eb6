/*
 * Measures one headless probe frame and prints where its time went, as one line of JSON or as
 * readable text. The run function checks the size, has the profiler draw the probe, and hands the
 * resulting FrameProfile to one of two formatters. Both formatters read the same profile and keep
 * an unmeasured GPU pass visible instead of dropping it.
 */
#include "engine/cli/cmd_profile.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cli/json_out.hpp"
#include "engine/gpu/limits.hpp"

namespace engine_cli::cmd_profile {

using engine_gpu::profiler::FrameProfile;

// nlohmann::json keeps object keys in a sorted map, so the alphabetical output does not depend on
// the order of these assignments. A missing time or note becomes null, which keeps the key present
// and differs from a measured 0.
std::string json_line(const FrameProfile& p) {
    nlohmann::json passes = nlohmann::json::array();
    for (const auto& pass : p.gpu_passes) {
        nlohmann::json row;
        row["milliseconds"] =
            pass.milliseconds ? nlohmann::json(*pass.milliseconds) : nlohmann::json(nullptr);
        row["name"] = pass.name;
        passes.push_back(std::move(row));
    }
    nlohmann::json sections = nlohmann::json::array();
    for (const auto& section : p.cpu_sections) {
        nlohmann::json row;
        row["milliseconds"] = section.milliseconds;
        row["name"] = section.name;
        sections.push_back(std::move(row));
    }
    nlohmann::json report;
    report["adapter"] = p.adapter;
    report["checksum"] = p.checksum;
    report["cpu_sections"] = std::move(sections);
    report["gpu_passes"] = std::move(passes);
    report["height"] = p.height;
    report["timestamp_note"] =
        p.timestamp_note ? nlohmann::json(*p.timestamp_note) : nlohmann::json(nullptr);
    report["timestamps_available"] = p.timestamps_available;
    report["width"] = p.width;
    return json_out::compact(report) + "\n";
}

std::string prose(const FrameProfile& p) {
    std::string text = fmt::format("profile at {}x{} on {}\n", p.width, p.height, p.adapter);
    if (p.timestamp_note) text += fmt::format("  GPU: {}\n", *p.timestamp_note);
    for (const auto& pass : p.gpu_passes) {
        // Three decimals are kept here, so 1.23456 prints as 1.235 ms, while the JSON report
        // carries the unrounded number.
        text += pass.milliseconds
                    ? fmt::format("  GPU pass {}: {:.3f} ms\n", pass.name, *pass.milliseconds)
                    : fmt::format("  GPU pass {}: not measured\n", pass.name);
    }
    for (const auto& section : p.cpu_sections) {
        text += fmt::format("  CPU {}: {:.3f} ms\n", section.name, section.milliseconds);
    }
    text += fmt::format("  checksum: {}\n", p.checksum);
    return text;
}

entry::Outcome run(std::uint32_t width, std::uint32_t height, bool json, entry::Io io) {
    // The probe draws on a headless context; a size it cannot hold is refused
    // here, before the GPU lock is taken.
    const std::uint32_t limit = engine_gpu::limits::headless_limits().max_texture_dimension_2d;
    // Both ends of the range are accepted: a side equal to the limit passes and limit + 1 is
    // refused.
    if (width == 0 || height == 0 || width > limit || height > limit) {
        return engine_core::EngineError(engine_core::ErrorCode::InvalidDimensions,
                                        fmt::format("a probe frame of {}x{} pixels lies outside 1 "
                                                    "to {} pixels a side, the limit of a "
                                                    "headless GPU context",
                                                    width, height, limit))
            .with_hint(fmt::format("pass --width and --height between 1 and {}", limit));
    }
    ENGINE_TRY_ASSIGN(FrameProfile profile,
                      engine_gpu::profiler::profile_probe(width, height, true));
    // Output starts after the probe has succeeded, so a failed probe leaves no partial report.
    io.out << (json ? json_line(profile) : prose(profile));
    return true;
}

}  // namespace engine_cli::cmd_profile
