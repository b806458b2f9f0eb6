// The profile tool's reports, built from a fixed probe result, and its refusal
// of sizes a headless context cannot hold (no GPU work is done for those).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/cli/cmd_profile.hpp"

namespace {

using engine_gpu::profiler::FrameProfile;

// Builds the same frame in two states. Untimed, the passes have no durations and a note says why;
// timed, both passes have durations and the note stays unset. The reports must tell these states
// apart.
FrameProfile fixed_profile(bool timed) {
    FrameProfile p;
    p.adapter = "llvmpipe | Mesa 1 | Cpu | Vulkan";
    p.cpu_sections = {
        {"context", 12.5}, {"build", 0.25}, {"encode", 0.1}, {"submit", 3.0}, {"readback", 1.0626}};
    p.gpu_passes = {{"clear", std::nullopt}, {"present", std::nullopt}};
    if (timed) {
        p.gpu_passes[0].milliseconds = 0.5;
        // A measured time of zero must stay different from no measurement: it prints as 0.000 ms,
        // while an unset one prints as "not measured" or null.
        p.gpu_passes[1].milliseconds = 0.0;
    } else {
        p.timestamp_note = std::string(engine_gpu::profiler::kNoTimestampsNote);
    }
    // The largest 64-bit unsigned value; a detour through a signed integer or a double would
    // change the digits printed.
    p.checksum = 18446744073709551615ull;
    p.width = 16;
    p.height = 8;
    p.timestamps_available = timed;
    return p;
}

TEST(ProfileReport, JsonKeysValuesAndOrder) {
    // Keys stand in alphabetical order at both levels, so milliseconds comes before name, but the
    // sections and passes keep the order they were added in. JSON keeps 1.0626 in full, where the
    // prose rounds it to 1.063.
    EXPECT_EQ(
        engine_cli::cmd_profile::json_line(fixed_profile(false)),
        "{\"adapter\":\"llvmpipe | Mesa 1 | Cpu | Vulkan\",\"checksum\":18446744073709551615,"
        "\"cpu_sections\":[{\"milliseconds\":12.5,\"name\":\"context\"},{\"milliseconds\":0.25,"
        "\"name\":"
        "\"build\"},{\"milliseconds\":0.1,\"name\":\"encode\"},{\"milliseconds\":3.0,\"name\":"
        "\"submit\"},"
        "{\"milliseconds\":1.0626,\"name\":\"readback\"}],\"gpu_passes\":[{\"milliseconds\":null,"
        "\"name\":"
        "\"clear\"},{\"milliseconds\":null,\"name\":\"present\"}],\"height\":8,\"timestamp_note\":"
        "\"das "
        "Geraet bietet keine timestamp-queries (Features::TIMESTAMP_QUERY), die GPU-Zeiten sind "
        "daher nicht "
        "verfuegbar; die CPU-Zeiten stimmen\",\"timestamps_available\":false,\"width\":16}\n");
    const std::string timed = engine_cli::cmd_profile::json_line(fixed_profile(true));
    EXPECT_NE(timed.find(
                  "\"gpu_passes\":[{\"milliseconds\":0.5,\"name\":\"clear\"},{\"milliseconds\":0.0,"
                  "\"name\":\"present\"}]"),
              std::string::npos)
        << timed;
    // The note's key stays in the line with the value null, so a reader finds the same keys in
    // both states.
    EXPECT_NE(timed.find("\"timestamp_note\":null,\"timestamps_available\":true"),
              std::string::npos)
        << timed;
}

TEST(ProfileReport, Prose) {
    EXPECT_EQ(engine_cli::cmd_profile::prose(fixed_profile(false)),
              "profile at 16x8 on llvmpipe | Mesa 1 | Cpu | Vulkan\n"
              "  GPU: das Geraet bietet keine timestamp-queries (Features::TIMESTAMP_QUERY), die "
              "GPU-Zeiten sind "
              "daher nicht verfuegbar; die CPU-Zeiten stimmen\n"
              "  GPU pass clear: not measured\n"
              "  GPU pass present: not measured\n"
              "  CPU context: 12.500 ms\n"
              "  CPU build: 0.250 ms\n"
              "  CPU encode: 0.100 ms\n"
              "  CPU submit: 3.000 ms\n"
              "  CPU readback: 1.063 ms\n"
              "  checksum: 18446744073709551615\n");
    const std::string timed = engine_cli::cmd_profile::prose(fixed_profile(true));
    // The colon makes this match the note line alone; the pass lines begin with "  GPU pass" and
    // do not count.
    EXPECT_EQ(timed.find("  GPU:"), std::string::npos);
    EXPECT_NE(timed.find("  GPU pass clear: 0.500 ms\n  GPU pass present: 0.000 ms\n"),
              std::string::npos)
        << timed;
}

TEST(ProfileReport, SizesOutsideTheHeadlessLimitAreRefusedAndNothingIsPrinted) {
    // Zero is tried on each side, then a width and a height that are too large. The last pair has
    // 64000000000 pixels, more than 32 bits hold, so a product wrapped to 32 bits could not be
    // relied on to refuse it.
    for (auto [w, h] : {std::pair{0u, 540u}, {960u, 0u}, {2049u, 16u}, {16u, 4000000000u}}) {
        std::ostringstream out, err;
        const auto outcome = engine_cli::cmd_profile::run(w, h, true, {out, err});
        ASSERT_FALSE(outcome.ok()) << w << "x" << h;
        EXPECT_EQ(outcome.error().code(), engine_core::ErrorCode::InvalidDimensions);
        // The refusal travels only in the returned error; `run` leaves both streams empty, so
        // printing it is up to the caller.
        EXPECT_TRUE(out.str().empty());
        EXPECT_TRUE(err.str().empty());
    }
}

}  // namespace
