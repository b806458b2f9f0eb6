#pragma once
// `engine bench`: how long one headless render of a built-in demo takes, from
// context creation to read-back, over a number of timed runs after one warm-up.

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "engine/cli/entry.hpp"

namespace engine_cli::cmd_bench {

struct Statistics {
    double mean = 0.0;
    double min = 0.0;
    double max = 0.0;
    std::uint64_t runs = 0;  // the number of samples; with none the three times say nothing
};

/// The statistics gathered one sample at a time, so that a run of any repeat
/// count holds no list of samples.
class RunningStatistics {
  public:
    void add(double sample);
    /// Mean (0 for no samples), smallest (+inf for none), largest (-inf for none), count.
    Statistics result() const;

  private:
    double sum_ = 0.0;
    std::uint64_t count_ = 0;
    Statistics extremes_{0.0, std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
};

/// Mean (0 for no samples), smallest (+inf for none), largest (-inf for none), count.
Statistics statistics(std::span<const double> samples);

/// The prose line and the compact JSON object. Without a timed run there are no
/// times to tell: the line says "no runs" in their place, and the JSON object keeps
/// its keys with null for all three times.
std::string prose(const entry::Commands::Bench& args, const Statistics& stats,
                  const std::string& adapter);
std::string json_line(const entry::Commands::Bench& args, const Statistics& stats,
                      const std::string& adapter);

entry::Outcome run(entry::Commands::Bench&& args, engine_app::game::Game* game, bool json,
                   entry::Io io);

}  // namespace engine_cli::cmd_bench
