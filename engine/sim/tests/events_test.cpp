/*
 * Pins the behaviour of the bounded event log. A push beyond the bound stores nothing but is
 * counted, a stored event takes the tick the log holds at that moment, and lookups compare the
 * kind's text and the player. The second initialiser of a log is its bound.
 */
#include "engine/sim/events.hpp"

#include <gtest/gtest.h>

#include <string>

using engine_ecs::entity::EntityId;
using engine_sim::events::EventLog;

TEST(EventLog, BoundRefusesAndCounts) {
    EventLog none{{}, 0, 0, 0};
    none.push("trained", 1, std::nullopt, std::nullopt, 0);
    none.push("trained", 1, std::nullopt, std::nullopt, 0);
    EXPECT_TRUE(none.events.empty());
    EXPECT_EQ(none.dropped, 2u);

    EventLog two{{}, 2, 0, 0};
    two.push("a", std::nullopt, std::nullopt, std::nullopt, 1);
    two.push("b", std::nullopt, std::nullopt, std::nullopt, 2);
    two.push("c", std::nullopt, std::nullopt, std::nullopt, 3);
    // The first two events fill the bound, so the third is the one refused: old events are kept,
    // not pushed out.
    ASSERT_EQ(two.events.size(), 2u);
    EXPECT_EQ(two.events[1].kind, "b");
    EXPECT_EQ(two.dropped, 1u);
}

TEST(EventLog, PushFillsFieldsAndStampsTick) {
    EventLog log{{}, 10, 0, 0};
    log.push("refused", 3, EntityId{4, 1}, EntityId{5, 0}, 77);
    // Moving the tick affects later pushes alone; the first event keeps tick 0.
    log.tick = 9;
    log.push("refused", std::nullopt, std::nullopt, std::nullopt, 0);
    ASSERT_EQ(log.events.size(), 2u);
    const auto& e = log.events[0];
    EXPECT_EQ(e.tick, 0u);
    EXPECT_EQ(e.value, 77u);
    EXPECT_EQ(e.entity, (EntityId{4, 1}));
    EXPECT_EQ(e.other, (EntityId{5, 0}));
    EXPECT_EQ(e.player, std::optional<std::uint8_t>(3));
    EXPECT_EQ(log.events[1].tick, 9u);
}

TEST(EventLog, QueriesCompareByContentAndPlayer) {
    EventLog log{{}, 100, 0, 0};
    EXPECT_EQ(log.count_of("trained"), 0u);
    EXPECT_TRUE(log.of_kind_for("trained", 0).empty());

    log.push("trained", 0, std::nullopt, std::nullopt, 1);
    log.push("trained", std::nullopt, std::nullopt, std::nullopt, 2);
    log.push("trainedx", 0, std::nullopt, std::nullopt, 3);
    log.push("trained", 1, std::nullopt, std::nullopt, 4);
    log.push("trained", 0, std::nullopt, std::nullopt, 5);

    // Equal text in another buffer, so comparing pointers would find nothing.
    const std::string other_storage = "trained";
    EXPECT_EQ(log.count_of(other_storage), 4u);
    EXPECT_EQ(log.count_of("Trained"), 0u);
    // Values 1 and 5 count. Value 2 has no player, which must not pass for player 0.
    EXPECT_EQ(log.count_of_for(other_storage, 0), 2u);
    auto mine = log.of_kind_for("trained", 0);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0]->value, 1u);
    EXPECT_EQ(mine[1]->value, 5u);
}
