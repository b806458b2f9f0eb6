// What a fair, living computer match on the built-in map shows, beyond its ending:
// both sides bring morvane home, build up a base, train more than one kind, and the
// win goes with the start, not with the player number.
#include <gtest/gtest.h>

#include "match_fixture.hpp"
#include "match_tally.hpp"

namespace morvane::testing {
namespace {

using parts::BuildingKind;
using parts::UnitKind;

TEST(LivingMatch, MittelAgainstMittelBuildsUpOnBothSidesAndTheWinSwapsWithTheStarts) {
    // Seed 132 gives both computers the plan that expands first: each saves up for a
    // Waffenfabrik while its army is away, and the match is still decided.
    const auto map = builtin_map();
    std::optional<std::uint8_t> winners[2];
    for (bool swap : {false, true}) {
        auto tally = tally_match(shared_game(), map, {1, 1}, 132, swap);
        ASSERT_TRUE(tally.ok()) << tally.error().to_text();
        ASSERT_TRUE(tally->winner.has_value()) << "swap " << swap;
        EXPECT_LT(tally->ticks, 36000u);
        winners[swap ? 1 : 0] = tally->winner;
        for (std::size_t p = 0; p < 2; ++p) {
            const SideTally& side = tally->sides[p];
            const std::string where = "player " + std::to_string(p) + (swap ? " swapped" : "");
            EXPECT_GE(side.unloaded, 100u) << where;
            for (BuildingKind kind : {BuildingKind::Raffinerie, BuildingKind::Kraftwerk, BuildingKind::Kaserne,
                                      BuildingKind::Waffenfabrik}) {
                EXPECT_GE(side.built.count(kind), 1u) << where << " kind " << int(parts::byte_of(kind));
            }
            EXPECT_GE(side.trained.size(), 2u) << where;
            EXPECT_GE(side.trained.count(UnitKind::Panzer) ? side.trained.at(UnitKind::Panzer) : 0u, 3u) << where;
        }
    }
    ASSERT_TRUE(winners[0] && winners[1]);
    EXPECT_NE(*winners[0], *winners[1]);
}

}  // namespace
}  // namespace morvane::testing
