// Many files written one after another into one folder, as a run that keeps a
// snapshot of every step does: the time per write should stay flat as the folder
// fills, so that 8x the files take about 8x the time.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/file_write.hpp"

namespace {

namespace fs = std::filesystem;

void BM_WritesIntoOneFolder(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const std::string bytes(512, 's');
    const fs::path folder = fs::temp_directory_path() /
                            ("bench-writes-" + std::to_string(static_cast<long>(::getpid())));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            const fs::path file = folder / ("step-" + std::to_string(i) + ".json");
            if (engine_core::files::write_file(file, bytes)) {
                state.SkipWithError("a write failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    fs::remove_all(folder);
}

BENCHMARK(BM_WritesIntoOneFolder)
    ->Arg(1500)
    ->Arg(12000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
