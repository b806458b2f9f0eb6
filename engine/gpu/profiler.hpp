#pragma once
// The GPU profiler: one small, fixed frame measured from end to end on a
// headless context of its own. It draws no game content, so its figures
// describe the machine and the driver: wall time of each CPU step and, where
// the device has timestamp queries, GPU time of each of its two passes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace engine_gpu::profiler {

/// Wall time of one CPU step of the probe.
struct CpuSection {
    std::string name;
    double milliseconds = 0.0;
};

/// GPU time of one render pass; none when the device could not measure it.
struct GpuPass {
    std::string name;
    std::optional<double> milliseconds;
};

struct FrameProfile {
    std::string adapter;
    /// "context", "build", "encode", "submit", "readback", in that order.
    std::vector<CpuSection> cpu_sections;
    /// "clear", then "present".
    std::vector<GpuPass> gpu_passes;
    /// Present exactly when the device has no timestamp queries.
    std::optional<std::string> timestamp_note;
    /// FNV-1a 64 over the read-back RGBA8 bytes of the presented picture.
    std::uint64_t checksum = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool timestamps_available = false;
};

/// The note of a device without timestamp queries.
inline constexpr std::string_view kNoTimestampsNote =
    "das Geraet bietet keine timestamp-queries (Features::TIMESTAMP_QUERY), die GPU-Zeiten sind "
    "daher nicht "
    "verfuegbar; die CPU-Zeiten stimmen";

/// Plain FNV-1a 64, one byte at a time, with no type tags or count folded in.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes);

/// Milliseconds between two GPU clock readings: a clock that went backwards
/// gives 0, never a negative time.
double pass_milliseconds(std::uint64_t begin_tick, std::uint64_t end_tick, double period_ns);

/// Renders the probe frame of `width` x `height` pixels on a new headless
/// context, with timestamp queries when `timestamps` asks and the device offers
/// them. Errors: those of creating the context (GPU_CONTEXT_BUSY,
/// GPU_NO_ADAPTER, GPU_DEVICE_FAILED), and INVALID_DIMENSIONS for a size the
/// headless context does not accept. Must not be called while another context
/// is alive.
engine_core::Result<FrameProfile> profile_probe(std::uint32_t width, std::uint32_t height,
                                                bool timestamps);

}  // namespace engine_gpu::profiler
