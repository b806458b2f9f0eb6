/*
 * Checks the random state of a new world, the registration of named systems and what one step
 * does. A step stamps the log with the world's tick, runs the systems with the full command list
 * and then raises the tick by one. The tiny systems below do nothing, log the size of that list or
 * move the tick, which makes each of these stages visible.
 */
#include "engine/sim/schedule.hpp"

#include <gtest/gtest.h>

#include <limits>

using engine_sim::command::PlayerCommand;
using engine_sim::events::EventLog;
using engine_sim::schedule::Schedule;
using engine_sim::world::World;

namespace {

World fresh(std::uint64_t seed = 0) { return World(*engine_core::time::TickRate::create(60), seed); }

void noop(World&, std::span<const PlayerCommand>, EventLog&) {}
// The event's value is the number of commands received, so the log shows both that the system ran
// and what it was given.
void mark(World&, std::span<const PlayerCommand> commands, EventLog& log) {
    log.push("mark", std::nullopt, std::nullopt, std::nullopt, commands.size());
}
void jump_to_100(World& world, std::span<const PlayerCommand>, EventLog&) { world.tick = 100; }

}  // namespace

TEST(SimWorld, NewWorld) {
    World world = fresh(0);
    EXPECT_EQ(world.rng_state, 0x1a08ee1184ba6d32ULL);
    EXPECT_EQ(world.rng_increment, 0x14057b7ef767814fULL);
    EXPECT_EQ(world.tick, 0u);
    EXPECT_EQ(world.seed, 0u);
    EXPECT_EQ(world.nav, engine_sim::nav::NavGrid{});
    EXPECT_EQ(world.draw_u32(), 0xe823a24eu);

    World seeded = fresh(12345);
    // Seeding PCG adds the seed to the state and advances once, so the seed enters multiplied by
    // the generator's factor, modulo 2^64. Seed 0 leaves just the constant expected above.
    EXPECT_EQ(seeded.rng_state, 12345ULL * 0x5851f42d4c957f2dULL + 0x1a08ee1184ba6d32ULL);
}

TEST(SimWorld, BoundedDrawDiscardsAllOnes) {
    // Find a state whose next draw is all ones by running the generator backwards is
    // impractical; instead check the rule on the draw sequence itself.
    World a = fresh(7), b = fresh(7);
    for (int i = 0; i < 1000; ++i) {
        // 2^32 - 1 is a multiple of 3, so without the all-ones draw each remainder comes from
        // exactly 1431655765 values.
        std::uint32_t draw = b.draw_u32();
        while (draw == 0xffffffffu) draw = b.draw_u32();
        EXPECT_EQ(a.draw_below_3(), draw % 3u);
    }
    // Equal states prove that both sides used up the same number of draws.
    EXPECT_EQ(a.rng_state, b.rng_state);
    World c = fresh(7);
    std::uint64_t state = c.rng_state;
    // The top 24 bits fit a float exactly, so the result stays below 1 and is never rounded up to
    // it.
    EXPECT_EQ(c.draw_unit_f32(),
              static_cast<float>(engine_core::pcg32::next_u32(state) >> 8) * (1.0f / 16777216.0f));
}

TEST(Schedule, DuplicateNamesAreRefused) {
    Schedule schedule;
    ASSERT_TRUE(schedule.add("harvest", noop).ok());
    ASSERT_TRUE(schedule.add("Harvest", noop).ok());
    // A different function under a known name is still refused: the name alone decides, and upper
    // and lower case count as different. Neither list may grow, as they must stay the same length.
    auto again = schedule.add("harvest", mark);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code(), engine_core::ErrorCode::SystemNameDuplicate);
    EXPECT_EQ(again.error().message(), "a system named harvest is already registered in this schedule");
    EXPECT_EQ(again.error().hint(),
              std::optional<std::string>("system names appear in engine state and must each name one system"));
    EXPECT_EQ(schedule.names.size(), 2u);
    EXPECT_EQ(schedule.systems.size(), 2u);
    EXPECT_EQ(schedule.debug(), "Schedule { names: [\"harvest\", \"Harvest\"] }");
    EXPECT_EQ(schedule.debug(true),
              "Schedule {\n    names: [\n        \"harvest\",\n        \"Harvest\",\n    ],\n}");
}

TEST(Schedule, StepStampsRunsAndCounts) {
    World world = fresh();
    EventLog log{{}, 100, 0, 0};
    Schedule empty;
    // A wrong tick on purpose, which the step must overwrite with the world's 0.
    log.tick = 55;
    engine_sim::schedule::step(world, empty, {}, log);
    EXPECT_EQ(log.tick, 0u);
    EXPECT_EQ(world.tick, 1u);

    Schedule schedule;
    ASSERT_TRUE(schedule.add("first", mark).ok());
    ASSERT_TRUE(schedule.add("second", mark).ok());
    const std::vector<PlayerCommand> commands(3);
    engine_sim::schedule::step(world, schedule, commands, log);
    ASSERT_EQ(log.events.size(), 2u);
    for (const auto& e : log.events) {
        EXPECT_EQ(e.tick, 1u);
        EXPECT_EQ(e.value, 3u);  // every system sees the whole list
    }
    EXPECT_EQ(world.tick, 2u);

    // Running the schedule directly adds two events but leaves the tick alone; only step moves it.
    schedule.run(world, commands, log);
    EXPECT_EQ(world.tick, 2u);
    EXPECT_EQ(log.events.size(), 4u);
}

TEST(Schedule, TickSaturatesAndFollowsSystems) {
    World world = fresh();
    EventLog log{{}, 100, 0, 0};
    Schedule empty;
    // At the largest value the tick stays where it is and does not wrap to 0.
    world.tick = std::numeric_limits<std::uint64_t>::max();
    engine_sim::schedule::step(world, empty, {}, log);
    EXPECT_EQ(world.tick, std::numeric_limits<std::uint64_t>::max());

    Schedule jump;
    ASSERT_TRUE(jump.add("jump", jump_to_100).ok());
    world.tick = 3;
    engine_sim::schedule::step(world, jump, {}, log);
    // The system leaves 100 and the step adds 1 to that, not to the 3 it began with.
    EXPECT_EQ(world.tick, 101u);
}
