// `engine profile` on lavapipe: one probe frame, reported as JSON and as prose.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

#include "engine/cli/cmd_profile.hpp"
#include "engine/gpu/tests/gpu_test_support.hpp"

namespace {

class ProfileToolGpu : public engine_gpu::testing::GpuTest {};

// Keeps the error output as well, because the JSON run must leave it empty.
struct Printed {
    engine_core::Result<bool> outcome;
    std::string out;
    std::string err;
};

// The size is fixed at 24 x 12, so the JSON and the prose run draw the same picture and their
// checksums can be compared.
Printed profile(bool json) {
    std::ostringstream out, err;
    auto outcome = engine_cli::cmd_profile::run(24, 12, json, {out, err});
    return Printed{std::move(outcome), out.str(), err.str()};
}

TEST_F(ProfileToolGpu, ReportsOneProbeFrameInBothForms) {
    const Printed json = profile(true);
    ASSERT_TRUE(json.outcome.ok()) << json.outcome.error().message();
    EXPECT_TRUE(json.outcome.value());
    EXPECT_TRUE(json.err.empty());
    ASSERT_FALSE(json.out.empty());
    EXPECT_EQ(json.out.back(), '\n');
    // The first newline is also the last character, so the report is a single line.
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line";
    const nlohmann::json report = nlohmann::json::parse(json.out);
    // The parsed object iterates in sorted key order, so this checks which keys exist, not the
    // order in which they were printed.
    std::string keys;
    for (const auto& [key, value] : report.items()) keys += key + " ";
    EXPECT_EQ(keys,
              "adapter checksum cpu_sections gpu_passes height timestamp_note timestamps_available "
              "width ");
    EXPECT_EQ(report["width"], 24);
    EXPECT_EQ(report["height"], 12);
    ASSERT_TRUE(report["checksum"].is_number_unsigned());
    ASSERT_EQ(report["cpu_sections"].size(), 5u);
    ASSERT_EQ(report["gpu_passes"].size(), 2u);
    // Not every device offers timestamps, so the test follows the report: with them the note is
    // null and each pass has a number, without them it is the other way round.
    const bool timed = report["timestamps_available"].get<bool>();
    EXPECT_EQ(report["timestamp_note"].is_null(), timed);
    for (const auto& row : report["gpu_passes"])
        EXPECT_EQ(row["milliseconds"].is_number(), timed) << row;

    const Printed text = profile(false);
    ASSERT_TRUE(text.outcome.ok()) << text.outcome.error().message();
    EXPECT_EQ(
        text.out.rfind("profile at 24x12 on " + report["adapter"].get<std::string>() + "\n", 0), 0u)
        << text.out;
    // The checksum comes from the JSON run and must reappear in the prose of a second run.
    EXPECT_NE(text.out.find("\n  checksum: " +
                            std::to_string(report["checksum"].get<std::uint64_t>()) + "\n"),
              std::string::npos)
        << "the same size gives the same picture and checksum:\n"
        << text.out;
    // The "GPU:" line is expected only when there are no timestamps.
    EXPECT_EQ(text.out.find("  GPU:") == std::string::npos, timed) << text.out;
    EXPECT_NE(text.out.find("\n  CPU context: "), std::string::npos) << text.out;
    // The leading " ms" requires the line before the readback to end in a time.
    EXPECT_NE(text.out.find(" ms\n  CPU readback: "), std::string::npos) << text.out;
}

}  // namespace
