// Baking throughput: a 1024x1024 map from its text and a 2048x2048 PNG, and reading
// their baked files back.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/bake.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/core/image.hpp"
#include "engine/core/pcg32.hpp"
#include "engine/core/tests/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;

// The scratch directory with its input folder, removed again when the program ends.
const fs::path& bench_dir() {
    static const engine_core_test::ScratchDir dir("engine-bake-bench");
    // The comma expression turns the mkdir call into an initialiser, so the input folder is made
    // once, on the first call. It has to follow dir, because statics in a function are initialised
    // in the order control reaches them.
    static const bool made_in = (dir.mkdir("in"), true);
    (void)made_in;
    return dir.dir;
}

// The seed is fixed, so each call builds the same map. map_source() writes it out as text and
// BM_ReadBakedTerrain1024 bakes it directly, which means both terrain benchmarks work on equal
// content.
Terrain big_map() {
    constexpr std::uint32_t edge = 1024;
    constexpr std::uint32_t tiles = edge * edge;
    engine_core::pcg32::Pcg32 rng(481516);
    std::vector<Ground> ground(tiles);
    std::vector<std::uint8_t> amounts(tiles);
    for (std::uint32_t i = 0; i < tiles; ++i) {
        // Each tile takes two draws, ground first and then amount, so swapping or adding a draw
        // changes the whole map. The remainders keep the ground value in 0 to 6 and the amount in
        // 0 to 12.
        ground[i] = static_cast<Ground>(rng.next_u32() % 7);
        amounts[i] = static_cast<std::uint8_t>(rng.next_u32() % 13);
    }
    std::vector<std::uint32_t> blossoms;
    // Since 4099 is 4 * 1024 + 3, each pick lies four rows below the last and three columns along,
    // wrapping at the row's end. That gives 256 ascending indices, from 0 to 255 * 4099 = 1045245.
    // Neither 1 nor tiles - 2, the pair passed to from_parts below, is a multiple of 4099, so they
    // never coincide with a pick.
    for (std::uint32_t i = 0; i < tiles; i += 4099) blossoms.push_back(i);
    return engine_core::expect(
        Terrain::from_parts(edge, edge, 2, 481516, std::move(ground), std::move(amounts),
                            {1, tiles - 2}, std::move(blossoms)),
        "benchmark map");
}

const fs::path& map_source() {
    // The lambda runs on the first call only, so the file is written once and later calls just
    // return its path. The benchmark calls this before its loop, which keeps the writing out of
    // the timing.
    static const fs::path path = [] {
        const fs::path p = bench_dir() / "in" / "gross.map";
        // The text needs a name of its own: the span passed to write_file only views these bytes
        // and would dangle if it were made from a temporary that had already gone.
        const std::string text = big_map().to_text();
        engine_core::expect(
            engine_assets::bake::write_file(
                p, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
            "write benchmark map");
        return p;
    }();
    return path;
}

const fs::path& png_source() {
    static const fs::path path = [] {
        constexpr std::uint32_t edge = 2048;
        engine_core::pcg32::Pcg32 rng(7);
        // The cast makes the product a size_t before it grows; the buffer comes to 2048 * 2048 * 4
        // = 16777216 bytes, four for each pixel.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(edge) * edge * 4);
        // Smooth gradients with a little noise: compresses like a painted sprite sheet would.
        for (std::uint32_t y = 0; y < edge; ++y) {
            for (std::uint32_t x = 0; x < edge; ++x) {
                std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * edge + x) * 4];
                // Dividing by 8 maps 0 to 2047 onto 0 to 255, so the gradient crosses the byte
                // range exactly once. With a larger edge the cast would wrap and put a hard step
                // in the picture.
                p[0] = static_cast<std::uint8_t>(x / 8);
                p[1] = static_cast<std::uint8_t>(y / 8);
                // Only the low four bits are kept, so the noise stays within 0 to 15.
                p[2] = static_cast<std::uint8_t>(rng.next_u32() & 0x0f);
                p[3] = 255;
            }
        }
        const fs::path p = bench_dir() / "in" / "blatt.png";
        engine_core::expect(engine_core::image::Rgba8Image(edge, edge, std::move(pixels)).save(p),
                            "write benchmark png");
        return p;
    }();
    return path;
}

void BM_BakeTerrain1024(benchmark::State& state) {
    const fs::path& source = map_source();
    for (auto _ : state) {
        // The output folder is the same for each iteration and is not emptied in between, so a
        // later bake meets whatever the earlier ones left there.
        auto result = engine_assets::bake::bake_terrain(source, "gross.map", bench_dir() / "out");
        if (!result.ok()) state.SkipWithError(result.error().to_text().c_str());
        benchmark::DoNotOptimize(result);
    }
    // The rate counts bytes of source text, not of baked output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(source)));
}
BENCHMARK(BM_BakeTerrain1024)->Unit(benchmark::kMillisecond);

void BM_ReadBakedTerrain1024(benchmark::State& state) {
    // The map is baked once, in memory and before the loop, so the timed part reads from a buffer
    // and not from a file.
    const auto bytes =
        engine_core::expect(engine_assets::bake::write_baked_terrain(big_map()), "bake map");
    for (auto _ : state) {
        auto map = engine_assets::bake::read_baked_terrain(bytes, "gross.terrain");
        if (!map.ok()) state.SkipWithError(map.error().to_text().c_str());
        benchmark::DoNotOptimize(map);
    }
    // Here the rate counts baked bytes, so it is not directly comparable with the rate of
    // BM_BakeTerrain1024.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBakedTerrain1024)->Unit(benchmark::kMillisecond);

void BM_BakeImage2048(benchmark::State& state) {
    const fs::path& source = png_source();
    for (auto _ : state) {
        auto result =
            engine_assets::image_bake::bake_image(source, "blatt.png", bench_dir() / "out");
        if (!result.ok()) state.SkipWithError(result.error().to_text().c_str());
        benchmark::DoNotOptimize(result);
    }
    // The rate counts decoded pixels, four bytes each, and not the size of the PNG. Casting first
    // keeps the product in 64 bits: at 16777216 bytes an iteration, 128 iterations would already
    // exceed a 32-bit int.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048 * 2048 * 4);
}
BENCHMARK(BM_BakeImage2048)->Unit(benchmark::kMillisecond);

void BM_ReadBakedImage2048(benchmark::State& state) {
    const auto image =
        engine_core::expect(engine_core::image::Rgba8Image::load(png_source()), "load png");
    const auto bytes = engine_assets::image_bake::write_baked_image(image);
    for (auto _ : state) {
        auto back = engine_assets::image_bake::read_baked_image(bytes, "blatt.image");
        if (!back.ok()) state.SkipWithError(back.error().to_text().c_str());
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBakedImage2048)->Unit(benchmark::kMillisecond);

}  // namespace
