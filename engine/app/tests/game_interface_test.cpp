/*
 * Checks what the Game interface gives a minimal game that leaves views() alone, which outcomes
 * count as decided, and how BuildArgs hands its inputs to build(). QuietGame swaps PlainGame's
 * successful build for a fixed error, so the last test can pass real arguments in and read the
 * error code back.
 */
#include <gtest/gtest.h>

#include "engine/app/game.hpp"
#include "engine/app/tests/plain_game.hpp"

namespace {

using namespace engine_app::game;

// The smallest game: answers every operation with its plain value and keeps the
// two operations that have defaults.
class QuietGame final : public engine_app::testing::PlainGame {
public:
    std::string_view name() const override { return "Quiet"; }
    Result<World> build(const BuildArgs&) override {
        return engine_core::EngineError(engine_core::ErrorCode::MapNotPlayable, "no match here");
    }
    bool tall_cells() const override { return true; }
    bool starts_in_menu() const override { return true; }
};

TEST(GameInterface, DefaultsKeepOneViewAndNoSceneSwitch) {
    QuietGame quiet;
    // Calling through the base reference exercises virtual dispatch, as for a caller that knows
    // only Game.
    Game& game = quiet;
    EXPECT_EQ(game.views(), (std::vector<View>{View{0, 0, 1}}));
    EXPECT_EQ(game.name(), "Quiet");
    EXPECT_TRUE(game.starts_in_menu());
}

TEST(GameInterface, OutcomeIsDecidedUnlessRunning) {
    EXPECT_FALSE(Outcome::running().decided());
    EXPECT_TRUE(Outcome::drawn().decided());
    const Outcome won = Outcome::won(1);
    EXPECT_TRUE(won.decided());
    EXPECT_EQ(won.winner, 1);
    // The winner takes part in the comparison: both outcomes are decided, yet player 1 winning
    // differs from player 0 winning.
    EXPECT_NE(won, Outcome::won(0));
}

TEST(GameInterface, BuildArgsBorrowItsLists) {
    const std::vector<PlayerId> computers{1};
    auto map = Terrain::from_parts(1, 1, 1, 0, {engine_assets::terrain::Ground::Earth}, {0}, {0}, {0});
    ASSERT_TRUE(map.ok());
    const BuildArgs args{*map, computers, {}, 7, 60, 1};
    EXPECT_EQ(args.computers.size(), 1u);
    EXPECT_TRUE(args.levels.empty());
    // Masking with 1 looks at the lowest bit alone.
    EXPECT_EQ(args.swap_starts & 1u, 1u);
    QuietGame game;
    const auto built = game.build(args);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().code(), engine_core::ErrorCode::MapNotPlayable);
}

}  // namespace
