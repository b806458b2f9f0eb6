/*
 * Times headless renders of one demo and writes a single report line, as prose or JSON. run
 * renders once untimed, feeds each timed run into a RunningStatistics, then turns the result and
 * the adapter description into text. The adapter is asked for in a context of its own after the
 * loop, so opening it adds nothing to the figures.
 */
#include "engine/cli/cmd_bench.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/json_out.hpp"
#include "engine/gpu/context.hpp"

namespace engine_cli::cmd_bench {

namespace {

// Gives null where there is no time to tell. The run count needs its own test: with no runs the
// mean is 0, which is finite and would pass for a measurement.
nlohmann::json time_or_null(const Statistics& s, double value) {
    if (s.runs == 0 || !std::isfinite(value)) return nullptr;
    return value;
}

}  // namespace

void RunningStatistics::add(double sample) {
    sum_ += sample;
    ++count_;
    // The first finite sample replaces both starting infinities, so no special case for it is
    // needed.
    if (sample < extremes_.min) extremes_.min = sample;
    if (sample > extremes_.max) extremes_.max = sample;
}

Statistics RunningStatistics::result() const {
    Statistics s = extremes_;
    // The divisor is at least 1, so no samples give 0 / 1 = 0 rather than NaN; samples 10, 20 and
    // 30 give 60 / 3 = 20.
    s.mean = sum_ / static_cast<double>(count_ > 1 ? count_ : 1);
    s.runs = count_;
    return s;
}

Statistics statistics(std::span<const double> samples) {
    RunningStatistics running;
    for (double v : samples) running.add(v);
    return running.result();
}

std::string prose(const entry::Commands::Bench& a, const Statistics& s,
                  const std::string& adapter) {
    if (s.runs == 0) {
        return fmt::format("{} at {}x{}: no runs on {}\n", a.demo, a.width, a.height, adapter);
    }
    return fmt::format("{} at {}x{}: {:.1f} ms per run (min {:.1f}, max {:.1f}) on {}\n", a.demo,
                       a.width, a.height, s.mean, s.min, s.max, adapter);
}

std::string json_line(const entry::Commands::Bench& a, const Statistics& s,
                      const std::string& adapter) {
    nlohmann::json report;
    report["adapter"] = adapter;
    report["camera"] = a.camera;
    report["demo"] = a.demo;
    report["height"] = a.height;
    report["max_milliseconds_per_run"] = time_or_null(s, s.max);
    report["milliseconds_per_run"] = time_or_null(s, s.mean);
    report["min_milliseconds_per_run"] = time_or_null(s, s.min);
    report["repeats"] = a.repeats;
    report["width"] = a.width;
    return json_out::compact(report) + "\n";
}

entry::Outcome run(entry::Commands::Bench&& a, engine_app::game::Game*, bool json, entry::Io io) {
    ENGINE_TRY(cmd_shot::render_demo(a.demo, a.camera, a.width, a.height));
    RunningStatistics running;
    for (std::uint32_t i = 0; i < a.repeats; ++i) {
        // The steady clock never goes backwards, so a change of the system time cannot distort a
        // run.
        const auto start = std::chrono::steady_clock::now();
        { ENGINE_TRY(cmd_shot::render_demo(a.demo, a.camera, a.width, a.height)); }
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        running.add(elapsed.count());
    }
    const Statistics stats = running.result();
    std::string adapter;
    {
        ENGINE_TRY_ASSIGN(engine_gpu::context::GpuContext context,
                          engine_gpu::context::GpuContext::new_headless());
        adapter = context.adapter_description();
    }
    io.out << (json ? json_line(a, stats, adapter) : prose(a, stats, adapter));
    return true;
}

}  // namespace engine_cli::cmd_bench
