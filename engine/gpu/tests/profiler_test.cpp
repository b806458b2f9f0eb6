// The GPU profiler's probe on lavapipe, with and without timestamp queries,
// and the arithmetic it reports with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/profiler.hpp"
#include "engine/gpu/profiler_passes.hpp"
#include "engine/gpu/tests/gpu_test_support.hpp"

namespace {

using engine_gpu::profiler::FrameProfile;
using engine_gpu::profiler::profile_probe;

// Uses the plain fixture without a context, because profile_probe is called without one and a
// context held by the fixture would keep the GPU lock.
class ProfilerGpu : public engine_gpu::testing::GpuTest {};

/// The checksum of a picture that is the probe's clear colour everywhere.
std::uint64_t clear_colour_checksum(std::uint32_t width, std::uint32_t height) {
    // Four bytes are appended per pixel, so a 16 x 8 picture hashes 512 bytes. Rows carry no
    // padding, and any padding left in the probe's picture would change the checksum.
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {51, 102, 153, 255});
    return engine_gpu::profiler::fnv1a64(pixels);
}

// Holds for every successful probe, timed or not: the CPU sections come in this fixed order and
// both passes are listed by name. The ASSERT lines protect the indexing after them, but a failing
// one leaves only this helper, not the calling test.
void expect_sections(const FrameProfile& p) {
    const std::vector<std::string> expected = {"context", "build", "encode", "submit", "readback"};
    ASSERT_EQ(p.cpu_sections.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.cpu_sections[i].name, expected[i]);
        EXPECT_GE(p.cpu_sections[i].milliseconds, 0.0);
    }
    ASSERT_EQ(p.gpu_passes.size(), 2u);
    EXPECT_EQ(p.gpu_passes[0].name, "clear");
    EXPECT_EQ(p.gpu_passes[1].name, "present");
    EXPECT_EQ(p.checksum, clear_colour_checksum(p.width, p.height))
        << "the probe picture is the clear colour";
    EXPECT_NE(p.adapter.find(" | Vulkan"), std::string::npos) << p.adapter;
}

TEST_F(ProfilerGpu, WithoutTimestampsThePassesAreUnmeasuredAndTheNoteSaysWhy) {
    const FrameProfile p = engine_core::expect(profile_probe(16, 8, false), "probe");
    expect_sections(p);
    EXPECT_EQ(p.width, 16u);
    EXPECT_EQ(p.height, 8u);
    EXPECT_FALSE(p.timestamps_available);
    EXPECT_FALSE(p.gpu_passes[0].milliseconds.has_value());
    EXPECT_FALSE(p.gpu_passes[1].milliseconds.has_value());
    ASSERT_TRUE(p.timestamp_note.has_value());
    // Compared word for word, so a change to the note's text has to be made here as well.
    EXPECT_EQ(*p.timestamp_note,
              "das Geraet bietet keine timestamp-queries (Features::TIMESTAMP_QUERY), die "
              "GPU-Zeiten sind daher "
              "nicht verfuegbar; die CPU-Zeiten stimmen");
}

TEST_F(ProfilerGpu, WithTimestampsOfferedBothPassesAreTimed) {
    const FrameProfile p = engine_core::expect(profile_probe(16, 8, true), "probe");
    // Runs before the possible skip, so sections and picture are checked even on a device without
    // timestamp queries.
    expect_sections(p);
    if (!p.timestamps_available) GTEST_SKIP() << "this device offers no timestamp queries";
    EXPECT_FALSE(p.timestamp_note.has_value());
    for (const auto& pass : p.gpu_passes) {
        ASSERT_TRUE(pass.milliseconds.has_value()) << pass.name;
        EXPECT_GE(*pass.milliseconds, 0.0) << pass.name;
    }
}

// create answers with an empty optional when the context was made without timestamps, so callers
// must test the result before using it.
TEST_F(ProfilerGpu, APassTimerNeedsTimestampsAndRoom) {
    auto ctx = engine_core::expect(engine_gpu::context::GpuContext::new_headless_profiling(false),
                                   "a context without timestamps");
    EXPECT_FALSE(engine_gpu::profiler::PassTimer::create(ctx, 4).has_value())
        << "no timer where the device measures nothing";
}

TEST_F(ProfilerGpu, ASizeTheContextCannotHoldIsAnOrderlyError) {
    // Kept as a Result instead of being unwrapped with expect, so that the error code can be
    // examined.
    const auto zero = profile_probe(0, 8, false);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error().code(), engine_core::ErrorCode::InvalidDimensions);
}

TEST(ProfilerArithmetic, PassTimesAndPictureHash) {
    struct Case {
        std::uint64_t begin, end;
        double period_ns, ms;
    };
    // Ticks times the period in nanoseconds, divided by a million: 100 to 500100 is 500000 ticks,
    // at 2.5 ns each 1.25 ms. An end before its begin must give 0; plain unsigned subtraction
    // would turn 10 to 5 into a huge time, and the last case into one tick.
    for (const Case& c : std::vector<Case>{{0, 2'000'000, 1.0, 2.0},
                                           {100, 500'100, 2.5, 1.25},
                                           {7, 7, 1.0, 0.0},
                                           {10, 5, 1.0, 0.0},
                                           {~0ull, 0, 1.0, 0.0}}) {
        EXPECT_EQ(engine_gpu::profiler::pass_milliseconds(c.begin, c.end, c.period_ns), c.ms)
            << c.begin << " to " << c.end;
    }
    // Plain FNV-1a 64: no type tags, no count folded in.
    EXPECT_EQ(engine_gpu::profiler::fnv1a64({}), 0xcbf29ce484222325ull);
    // One byte runs a single xor and multiply round, while the empty input above returns the
    // starting value untouched.
    const std::vector<std::uint8_t> a = {'a'};
    EXPECT_EQ(engine_gpu::profiler::fnv1a64(a), 0xaf63dc4c8601ec8cull);
}

}  // namespace
