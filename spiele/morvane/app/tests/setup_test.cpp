// Match set-up: entity order, base origins, the start swap and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "match_fixture.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/revidaror/computer.hpp"

namespace morvane::testing {
namespace {

using engine_core::ErrorCode;
using engine_ecs::entity::EntityId;

struct Built {
    std::vector<std::string> kinds;  // one word per entity, in entity order
    std::vector<std::uint32_t> base_origins;
};

Built describe(const engine_sim::world::World& world) {
    Built out;
    for (EntityId id : world.ecs.live_entities()) {
        const auto& ecs = world.ecs;
        if (ecs.get<parts::Field>(id)) out.kinds.push_back("field");
        else if (ecs.get<revidaror::computer::Computer>(id)) out.kinds.push_back("computer");
        else if (const auto* t = ecs.get<parts::Treasury>(id)) out.kinds.push_back("treasury" + std::to_string(t->player));
        else if (const auto* b = ecs.get<parts::Building>(id)) {
            out.kinds.push_back("base" + std::to_string(ecs.get<parts::Owner>(id)->player));
            out.base_origins.push_back(b->origin);
        } else if (ecs.get<parts::Unit>(id)) out.kinds.push_back("rifleman" + std::to_string(ecs.get<parts::Owner>(id)->player));
        else out.kinds.push_back("?");
    }
    return out;
}

TEST(MatchSetUp, BuiltInMapGivesTwelveEntitiesInSpawnOrder) {
    auto world = build_on(builtin_map(), 0, 1, {0, 1});
    ASSERT_TRUE(world.ok()) << world.error().to_text();
    Built built = describe(*world);
    EXPECT_EQ(built.kinds, (std::vector<std::string>{"field", "computer", "treasury0", "treasury1", "base0",
                                                     "rifleman0", "rifleman0", "rifleman0", "base1", "rifleman1",
                                                     "rifleman1", "rifleman1"}));
    // Starts (61, 24) and (24, 61): each base's origin is one up and one left of its start.
    EXPECT_EQ(built.base_origins, (std::vector<std::uint32_t>{23 * 96 + 60, 60 * 96 + 23}));
    game::Morvane& game = shared_game();
    EXPECT_EQ(game.start_jump, (std::pair<std::uint32_t, std::uint32_t>{61, 24}));
    EXPECT_EQ(game.grid_width, 96u);
    EXPECT_EQ(game.known_units.size(), 6u);
    EXPECT_EQ(game.known_buildings.size(), 2u);
    const auto* computer = world->ecs.get<revidaror::computer::Computer>(EntityId{1, 0});
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(computer->players, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(computer->levels, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(world->tick_rate.hz(), 60u);
}

TEST(MatchSetUp, SwapHandsPlayerZeroTheSecondStart) {
    auto world = build_on(builtin_map(), 1);
    ASSERT_TRUE(world.ok());
    EXPECT_EQ(describe(*world).base_origins, (std::vector<std::uint32_t>{60 * 96 + 23, 23 * 96 + 60}));
    EXPECT_EQ(shared_game().start_jump, (std::pair<std::uint32_t, std::uint32_t>{24, 61}));
    // Only bit 0 of the flag counts.
    auto unswapped = build_on(builtin_map(), 2);
    ASSERT_TRUE(unswapped.ok());
    EXPECT_EQ(describe(*unswapped).base_origins.front(), 23u * 96 + 60);
}

TEST(MatchSetUp, OpeningRiflemenStandInFrontOfTheBase) {
    // The isometric view draws growing column + row nearer the viewer: the riflemen
    // take the free tiles past the base's front corner, where its sprite cannot hide
    // them, corner first.
    const auto map = builtin_map();
    for (std::uint32_t swap : {0u, 1u}) {
        auto world = build_on(map, swap);
        ASSERT_TRUE(world.ok()) << world.error().to_text();
        for (std::uint8_t player : {0, 1}) {
            const std::uint32_t start = map.starts()[player ^ swap];
            const float sx = static_cast<float>(start % 96);
            const float sy = static_cast<float>(start / 96);
            std::vector<parts::Position> riflemen;
            for (EntityId id : world->ecs.live_entities()) {
                const auto* owner = world->ecs.get<parts::Owner>(id);
                if (world->ecs.get<parts::Unit>(id) && owner && owner->player == player) {
                    riflemen.push_back(*world->ecs.get<parts::Position>(id));
                }
            }
            EXPECT_EQ(riflemen, (std::vector<parts::Position>{{sx + 2, sy + 2}, {sx + 1, sy + 2}, {sx + 2, sy + 1}}))
                << "player " << int(player) << " swap " << swap;
        }
    }
}

TEST(MatchSetUp, StartOnTheTopEdgeClampsTheBaseOrigin) {
    const std::vector<std::string> ground(8, std::string(10, '0'));
    auto world = build_on(parse_map(map_text(ground, {3, 6 * 10 + 6})));
    ASSERT_TRUE(world.ok()) << world.error().to_text();
    EXPECT_EQ(describe(*world).base_origins, (std::vector<std::uint32_t>{2, 5 * 10 + 5}));
}

TEST(MatchSetUp, ThreeStartsUseTheFirstTwo) {
    const std::vector<std::string> ground(8, std::string(12, '0'));
    auto world = build_on(parse_map(map_text(ground, {13, 12 * 6 + 9, 12 * 4 + 5})));
    ASSERT_TRUE(world.ok()) << world.error().to_text();
    EXPECT_EQ(describe(*world).base_origins, (std::vector<std::uint32_t>{0, 12 * 5 + 8}));
}

TEST(MatchSetUp, RefusesUnplayableMaps) {
    struct Case {
        const char* what;
        std::vector<std::string> ground;
        std::vector<std::uint32_t> starts;
        std::string message;
    };
    const std::vector<std::string> open(8, std::string(10, '0'));
    std::vector<std::string> walled = open;
    for (auto& row : walled) row[5] = '3';
    std::vector<std::string> rubble = open;
    for (int r = 0; r < 4; ++r) rubble[r] = "2222222222";
    const std::vector<Case> cases = {
        {"one start", open, {11}, "this map names 1 start positions and a match needs 2"},
        {"cliff between", walled, {11, 18}, "the start positions of this map cannot reach one another"},
        {"base on rubble", rubble, {11, 7 * 10 + 5}, "start position 11 of player 0 cannot hold a base"},
    };
    for (const Case& c : cases) {
        auto world = build_on(parse_map(map_text(c.ground, c.starts)));
        ASSERT_FALSE(world.ok()) << c.what;
        EXPECT_EQ(world.error().code(), ErrorCode::MapNotPlayable) << c.what;
        EXPECT_EQ(world.error().message(), c.message) << c.what;
    }
    auto one = build_on(parse_map(map_text(open, {11})));
    ASSERT_FALSE(one.ok());
    EXPECT_EQ(one.error().hint(), "pick a map made for this many players");
}

TEST(MatchSetUp, SecondBuildGivesAFreshWorldAndClearFog) {
    game::Morvane& game = shared_game();
    auto first = build_on(builtin_map());
    ASSERT_TRUE(first.ok());
    std::fill(game.explored.begin(), game.explored.end(), std::uint8_t{1});
    auto second = build_on(builtin_map());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->ecs.live_entities().size(), 12u);
    EXPECT_EQ(first->ecs.live_entities().size(), 12u);
    EXPECT_EQ(game.explored.size(), 96u * 96u);
    EXPECT_TRUE(std::all_of(game.explored.begin(), game.explored.end(), [](std::uint8_t v) { return v == 0; }));
    EXPECT_EQ(game.particles.gravity, 0.1f);
}

}  // namespace
}  // namespace morvane::testing
