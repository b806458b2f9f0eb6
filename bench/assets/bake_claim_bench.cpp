// A bake's claim on its output folder costs what the bake itself writes: a
// one-source bake into an empty folder, and into one that holds 100,000 unrelated
// folders.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/assets/bake.hpp"
#include "engine/assets/bake_run.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/tests/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::terrain::Ground;

// The scratch folder: one map under in/, and an output folder for each number of
// unrelated folders, made once.
const engine_core_test::ScratchDir& claim_dir() {
    static const engine_core_test::ScratchDir dir("engine-bake-claim-bench");
    static const bool made_source = [] {
        const std::string text =
            engine_core::expect(engine_assets::terrain::Terrain::from_parts(
                                    2, 1, 1, 3, {Ground::Earth, Ground::Sand}, {0, 5}, {0}, {1}),
                                "benchmark map")
                .to_text();
        dir.write("in/a.map", text);
        return true;
    }();
    (void)made_source;
    return dir;
}

fs::path output_beside(std::int64_t folders) {
    static std::map<std::int64_t, fs::path> made;
    if (const auto found = made.find(folders); found != made.end()) return found->second;
    const fs::path out = claim_dir().dir / ("out-" + std::to_string(folders));
    fs::create_directories(out);
    for (std::int64_t i = 0; i < folders; ++i)
        ::mkdir((out / ("unrelated-" + std::to_string(i))).c_str(), 0755);
    return made.emplace(folders, out).first->second;
}

void BM_OneSourceBakeBesideUnrelatedFolders(benchmark::State& state) {
    const fs::path in = claim_dir().dir / "in";
    const fs::path out = output_beside(state.range(0));
    for (auto _ : state) {
        auto report = engine_assets::bake_run::bake_directory(in, out);
        if (!report.ok()) state.SkipWithError(report.error().to_text().c_str());
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_OneSourceBakeBesideUnrelatedFolders)
    ->Arg(0)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
