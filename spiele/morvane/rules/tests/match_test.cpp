// Two computer players on a small fair map play until one side is left.

#include <gtest/gtest.h>

#include "spiele/morvane/rules/tests/match_harness.hpp"

namespace morvane::harness {
namespace {

constexpr std::uint64_t kLimit = 36000;

TEST(ComputerMatch, IsDecidedWithinTheLimitFromBothStarts) {
    const auto map = fair_map();
    for (const bool swap : {false, true}) {
        auto world = build_match(map, 481516, swap);
        const MatchResult result = play(world, kLimit);
        ASSERT_TRUE(result.winner.has_value()) << "swap " << swap << ": still running after " << result.ticks;
        EXPECT_GE(*result.winner, 0) << "swap " << swap << " ended in a draw";
        RecordProperty(swap ? "ticks_swapped" : "ticks", static_cast<int>(result.ticks));
        RecordProperty(swap ? "winner_swapped" : "winner", *result.winner);
    }
}

}  // namespace
}  // namespace morvane::harness
