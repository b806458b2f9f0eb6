/*
 * Tests the skirmish demo from single systems up to whole runs. Small cases build an empty arena,
 * place units by hand and either call one system directly, which leaves the tick alone, or run
 * full schedule steps with commands. Long cases compare a final world checksum with a repeat run,
 * a second process or a stored reference. Those references depend on the order of random draws, of
 * systems and of float operations, so a change in any of them can move the values.
 */
#include "engine/sim/demo.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "engine/core/pcg32.hpp"
#include "engine/core/text.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/combat.hpp"

namespace demo = engine_sim::demo;
using engine_ecs::entity::EntityId;
using engine_sim::command::Command;
using engine_sim::command::PlayerCommand;
using engine_sim::events::EventLog;
using engine_sim::world::World;

namespace {

engine_core::time::TickRate hz(std::uint32_t rate) { return *engine_core::time::TickRate::create(rate); }

// Unwraps the result without a check, so the rate must be one that the tick rate and the skirmish
// accept.
World start(std::uint64_t seed = 0, std::uint32_t rate = 60) { return *demo::skirmish(hz(rate), seed); }

/// A demo world without the start units.
World empty_arena(std::uint64_t seed = 0) {
    World world(hz(60), seed);
    // The skirmish setup is bypassed, so the components have to be registered here before anything
    // is spawned.
    EXPECT_TRUE(demo::register_components(world.ecs).ok());
    return world;
}

// Keeps one schedule and one event log across the steps of a run. Commands apply to the single
// step they are passed to.
struct Runner {
    engine_sim::schedule::Schedule schedule = *demo::schedule();
    EventLog log{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};

    void step(World& world, std::vector<PlayerCommand> commands = {}) {
        engine_sim::schedule::step(world, schedule, commands, log);
    }
};

// Dereferences the lookup directly: the entity must be alive and have the component. Use the raw
// lookup where absence is the expected result.
demo::Position pos(const World& w, EntityId id) { return *w.ecs.get<demo::Position>(id); }
demo::Velocity vel(const World& w, EntityId id) { return *w.ecs.get<demo::Velocity>(id); }

PlayerCommand order(std::uint8_t player, Command::Value value) { return PlayerCommand{Command{value}, player}; }

std::uint64_t checksum_after(std::uint64_t seed, int ticks) {
    World world = start(seed);
    Runner run;
    for (int i = 0; i < ticks; ++i) run.step(world);
    return engine_sim::checksum::checksum(world).checksum.value;
}

}  // namespace

TEST(Skirmish, StartWorld) {
    World a = start(0);
    World b = start(99);
    const auto rows = a.ecs.collect3<demo::Position, demo::Team, demo::Health>();
    ASSERT_EQ(rows.size(), 6u);
    // Units are spawned in pairs, team 0 on the left and team 1 on the right, so an even index
    // means team 0.
    const float want[6][2] = {{-6, -3}, {6, -3}, {-6, 0}, {6, 0}, {-6, 3}, {6, 3}};
    for (std::uint32_t i = 0; i < 6; ++i) {
        const auto& [id, p, t, h] = rows[i];
        EXPECT_EQ(id, (EntityId{i, 0}));
        EXPECT_EQ(p, (demo::Position{want[i][0], want[i][1]}));
        EXPECT_EQ(t.value, i % 2);
        EXPECT_EQ(h, (demo::Health{30, 30}));
        EXPECT_EQ(vel(a, id), (demo::Velocity{0, 0}));
    }
    auto sa = engine_sim::checksum::checksum(a);
    auto sb = engine_sim::checksum::checksum(b);
    // The seed reaches the full checksum but not the entity part: placing the start units does not
    // depend on it.
    EXPECT_EQ(sa.entity_checksum, sb.entity_checksum);
    EXPECT_NE(sa.checksum, sb.checksum);
    EXPECT_EQ(a.tick, 0u);
}

TEST(Skirmish, ScheduleNames) {
    auto schedule = *demo::schedule();
    // The order matters to the tests below: cooldowns advance before firing, motion follows
    // spawning, and hits are resolved before expired shots and dead units are removed.
    const std::vector<std::string_view> want{"apply_commands",   "seek_nearest_enemy", "advance_cooldowns",
                                             "spawn_wave",       "fire_projectiles",   "integrate_motion",
                                             "resolve_hits",     "expire_lifetimes",   "despawn_dead"};
    EXPECT_EQ(schedule.names, want);
}

TEST(Skirmish, FirstTickWalksTowardTheSameRow) {
    World world = start(0);
    Runner run;
    const std::uint64_t rng_before = world.rng_state;
    run.step(world);
    // Speed 1.5 at 60 ticks a second is 0.025 a tick. The expression repeats the simulation's
    // float steps, because the comparison below is exact.
    const float moved = -6.0f + 1.5f * (1.0f / 60.0f);
    for (std::uint32_t i = 0; i < 6; ++i) {
        const EntityId id{i, 0};
        const bool team0 = i % 2 == 0;
        // The enemy in the same row is 12 away and one in the next row about 12.37, so each unit
        // walks straight along x.
        EXPECT_EQ(vel(world, id), (demo::Velocity{team0 ? 1.5f : -1.5f, 0.0f})) << i;
        EXPECT_EQ(pos(world, id).x, team0 ? moved : -moved) << i;
    }
    EXPECT_EQ(engine_core::text::float_text(pos(world, {0, 0}).x), "-5.975");
    EXPECT_EQ(world.tick, 1u);
    // Tick 0 brings no wave, so nothing has been drawn.
    EXPECT_EQ(world.rng_state, rng_before);
    EXPECT_TRUE(run.log.events.empty());
}

TEST(Skirmish, FirstWaveComesOnTickFifty) {
    World world = start(0);
    Runner run;
    // Fifty steps run ticks 0 to 49; the wave belongs to the next one.
    for (int i = 0; i < 50; ++i) run.step(world);
    EXPECT_EQ(demo::unit_count(world), 6u);
    const std::uint64_t before = world.rng_state;

    // Seed 0 draws 0xe823a24e first: 1 + (that mod 3) = 1 unit; then a, b, c.
    std::uint64_t state = before;
    // Replays the wave's draws on a copy of the state, in the order size, team, x, y. The world's
    // own generator is untouched until the step below.
    const std::uint32_t size_draw = engine_core::pcg32::next_u32(state);
    ASSERT_EQ(size_draw, 0xe823a24eu);
    ASSERT_EQ(size_draw % 3u, 0u);
    const std::uint32_t a = engine_core::pcg32::next_u32(state);
    const std::uint32_t b = engine_core::pcg32::next_u32(state);
    const std::uint32_t c = engine_core::pcg32::next_u32(state);

    run.step(world);  // tick 50
    EXPECT_EQ(demo::unit_count(world), 7u);
    // Equal states mean the wave made exactly these four draws.
    EXPECT_EQ(world.rng_state, state);
    const EntityId newcomer{6, 0};
    EXPECT_EQ(world.ecs.get<demo::Team>(newcomer)->value, a & 1u);
    EXPECT_EQ(a & 1u, 1u);
    // Dropping the low eight bits leaves 24, which a float holds exactly; dividing by 2^24 gives a
    // value from 0 up to but not including 1. Scaled by 24 and shifted by -12, it covers the
    // arena.
    const auto unit = [](std::uint32_t d) { return static_cast<float>(d >> 8) * (1.0f / 16777216.0f); };
    const float x = unit(b) * 24.0f + (-12.0f);
    const float y = unit(c) * 24.0f + (-12.0f);
    EXPECT_NEAR(x, 0.9365559f, 1e-6f);
    EXPECT_NEAR(y, 4.3492737f, 1e-6f);
    // The newcomer moves within its first tick: toward its nearest enemy (team 0).
    const demo::Position p = pos(world, newcomer);
    const demo::Velocity v = vel(world, newcomer);
    EXPECT_EQ(p.x, x + v.x * (1.0f / 60.0f));
    EXPECT_EQ(p.y, y + v.y * (1.0f / 60.0f));

    run.step(world);  // tick 51: no wave
    EXPECT_EQ(demo::unit_count(world), 7u);
}

TEST(Skirmish, WaveLimit) {
    // The limit is tested before a wave, not per unit: at 47 a whole wave of one to three still
    // comes, ending at 48 to 50, and at 48 none does.
    for (std::size_t units : {std::size_t{47}, std::size_t{48}}) {
        World world = empty_arena();
        for (std::size_t i = 0; i < units; ++i) demo::spawn_unit(world, 0, 0.0f, 0.0f);
        // The system is called directly, so the tick is set by hand to one on which a wave is due.
        world.tick = 100;
        EventLog log{{}, 10, 0, 0};
        const std::uint64_t before = world.rng_state;
        demo::spawn_wave(world, {}, log);
        if (units == 48) {
            EXPECT_EQ(demo::unit_count(world), 48u);
            // A wave held back by the limit draws no random numbers either, so the generator stays
            // where it was.
            EXPECT_EQ(world.rng_state, before);
        } else {
            EXPECT_GT(demo::unit_count(world), 47u);
            EXPECT_LE(demo::unit_count(world), 50u);
        }
    }
}

TEST(Skirmish, Orders) {
    World world = empty_arena();
    Runner run;
    const EntityId unit = demo::spawn_unit(world, 0, 0.0f, 0.0f);
    const std::uint64_t rng = world.rng_state;

    // A move outside the arena walks to the clamped point.
    run.step(world, {order(0, Command::MoveTo{unit, 50.0f, 0.0f})});
    // The target's x of 50 is clamped to the arena edge at 12 when the order is applied, so the
    // stored destination is already reachable.
    EXPECT_EQ(*world.ecs.get<demo::Destination>(unit), (demo::Destination{12.0f, 0.0f}));
    EXPECT_EQ(vel(world, unit), (demo::Velocity{1.5f, 0.0f}));

    // Stop: velocity zero, destination gone, held; the unit no longer moves.
    run.step(world, {order(1, Command::Stop{unit})});
    // Player 1 gave this order to a unit of team 0, and it still took effect: the ordering player
    // is not matched against the unit's team.
    EXPECT_EQ(world.ecs.get<demo::Destination>(unit), nullptr);
    EXPECT_NE(world.ecs.get<demo::Held>(unit), nullptr);
    const demo::Position held_at = pos(world, unit);
    run.step(world);
    EXPECT_EQ(pos(world, unit), held_at);

    // A move to its own position clears Held and sets no destination.
    run.step(world, {order(0, Command::MoveTo{unit, held_at.x, held_at.y})});
    EXPECT_EQ(world.ecs.get<demo::Held>(unit), nullptr);
    EXPECT_EQ(world.ecs.get<demo::Destination>(unit), nullptr);
    EXPECT_EQ(vel(world, unit), (demo::Velocity{0, 0}));

    // Spawn from player 3 gives team 1 at the clamped point, without drawing.
    run.step(world, {order(3, Command::SpawnUnit{-40.0f, 5.0f})});
    // The first unit took index 0, so the spawned one gets index 1.
    const EntityId spawned{1, 0};
    EXPECT_EQ(world.ecs.get<demo::Team>(spawned)->value, 1);
    EXPECT_EQ(world.rng_state, rng);

    // Orders naming dead or stale ids, and game verbs, change nothing.
    World copy_check = empty_arena();
    const EntityId gone = demo::spawn_unit(copy_check, 0, 1.0f, 1.0f);
    demo::despawn(copy_check, gone);
    // The new unit takes over the freed index with another generation. An order that compared the
    // index alone would move this unit by mistake.
    const EntityId reused = demo::spawn_unit(copy_check, 0, 2.0f, 2.0f);
    ASSERT_EQ(reused.index, gone.index);
    const auto before = engine_sim::checksum::checksum(copy_check);
    EventLog log{{}, 10, 0, 0};
    const std::vector<PlayerCommand> ignored{
        order(0, Command::MoveTo{gone, 5.0f, 5.0f}), order(0, Command::Stop{gone}),
        order(0, Command::Stop{EntityId{40, 0}}),
        order(0, Command::GameVerb{7, engine_sim::command::CommandTarget{}})};
    // Calls the system by itself, so a changed checksum could come from nothing but these orders.
    demo::apply_commands(copy_check, ignored, log);
    EXPECT_EQ(engine_sim::checksum::checksum(copy_check), before);
    EXPECT_TRUE(log.events.empty());
}

TEST(Skirmish, ArrivalStopsExactlyAtTheDestination) {
    World world = empty_arena();
    Runner run;
    const EntityId unit = demo::spawn_unit(world, 0, 0.0f, 0.0f);
    // This is the first of the four ticks: 0.1 / 0.025 = 4.
    run.step(world, {order(0, Command::MoveTo{unit, 0.1f, 0.0f})});
    // 0.025 per tick: arrival on the fourth tick at the exact point.
    for (int i = 0; i < 3; ++i) run.step(world);
    // The match is exact. Adding up rounded steps could end slightly beside 0.1, so arrival must
    // land on the destination itself.
    EXPECT_EQ(pos(world, unit), (demo::Position{0.1f, 0.0f}));
    EXPECT_EQ(world.ecs.get<demo::Destination>(unit), nullptr);
    EXPECT_EQ(vel(world, unit), (demo::Velocity{0, 0}));
}

TEST(Skirmish, TiesGoToTheSmallerId) {
    World world = empty_arena();
    EventLog log{{}, 10, 0, 0};
    const EntityId shooter = demo::spawn_unit(world, 0, 0.0f, 0.0f);
    const EntityId left = demo::spawn_unit(world, 1, -3.0f, 0.0f);
    const EntityId right = demo::spawn_unit(world, 1, 3.0f, 0.0f);
    (void)right;
    demo::seek_nearest_enemy(world, {}, log);
    EXPECT_EQ(vel(world, shooter), (demo::Velocity{0, 0}));  // within range: stands
    // Must follow the seek step's velocity check but needs no full step: all three units are
    // within range of an enemy, so each fires once.
    engine_sim::combat::fire_projectiles(world, {}, log);
    const auto shots = world.ecs.collect1<demo::Target>();
    ASSERT_EQ(shots.size(), 3u);
    // The shooter fires first (smallest id) at the smaller of two equally far enemies.
    EXPECT_EQ(std::get<1>(shots[0]).entity, left);
    // Shots fly at speed 6; the negative x shows that this one heads for the left enemy.
    EXPECT_EQ(vel(world, std::get<0>(shots[0])), (demo::Velocity{-6.0f, 0.0f}));
    EXPECT_EQ(world.ecs.get<demo::Cooldown>(shooter)->remaining, 25u);
}

TEST(Skirmish, RangeBoundary) {
    // The second gap is the next float above 4, so the pair shows that a distance of exactly 4 is
    // still in range.
    for (float gap : {4.0f, std::nextafter(4.0f, 5.0f)}) {
        World world = empty_arena();
        EventLog log{{}, 10, 0, 0};
        const EntityId a = demo::spawn_unit(world, 0, 0.0f, 0.0f);
        demo::spawn_unit(world, 1, gap, 0.0f);
        demo::seek_nearest_enemy(world, {}, log);
        engine_sim::combat::fire_projectiles(world, {}, log);
        const bool in_range = gap == 4.0f;
        EXPECT_EQ(vel(world, a).x, in_range ? 0.0f : 1.5f) << gap;
        // In range both units fire at each other, giving two shots; outside it neither does, and
        // the unit walks at 1.5 instead.
        EXPECT_EQ(world.ecs.collect1<demo::Target>().size(), in_range ? 2u : 0u) << gap;
    }
}

TEST(Skirmish, ZeroDirectionDoesNotFire) {
    World world = empty_arena();
    EventLog log{{}, 10, 0, 0};
    const EntityId a = demo::spawn_unit(world, 0, 1.0f, 1.0f);
    demo::spawn_unit(world, 1, 1.0f, 1.0f);
    demo::spawn_unit(world, 1, 2.0f, 1.0f);
    // The nearest enemy is on the same spot, so there is no direction to shoot in. The unit does
    // not fall back on the enemy one unit away, and with no shot fired it gets no cooldown.
    engine_sim::combat::fire_projectiles(world, {}, log);
    EXPECT_EQ(world.ecs.get<demo::Cooldown>(a), nullptr);
    for (const auto& [shot, target] : world.ecs.collect1<demo::Target>()) {
        EXPECT_EQ(target.entity, a);  // only the enemies fired
    }
}

TEST(Skirmish, HitsAddUpAndKill) {
    World world = empty_arena();
    EventLog log{{}, 10, 0, 0};
    const EntityId victim = demo::spawn_unit(world, 1, 0.0f, 0.0f);
    // The two shots straddle the hit radius by one float step. The first hits for 7, taking 30 to
    // 23; the second misses.
    demo::spawn_projectile(world, 0.35f, 0.0f, 0.0f, 0.0f, victim);  // exactly at the radius
    demo::spawn_projectile(world, std::nextafter(0.35f, 1.0f), 0.0f, 0.0f, 0.0f, victim);
    engine_sim::combat::resolve_hits(world, {}, log);
    EXPECT_EQ(world.ecs.get<demo::Health>(victim)->current, 23);
    // A hit sets the shot's remaining life to 0 and leaves its removal to the expiry system. The
    // miss keeps its full 90.
    EXPECT_EQ(world.ecs.get<demo::Lifetime>(EntityId{1, 0})->remaining, 0u);
    EXPECT_EQ(world.ecs.get<demo::Lifetime>(EntityId{2, 0})->remaining, 90u);
    engine_sim::combat::expire_lifetimes(world, {}, log);
    EXPECT_FALSE(world.ecs.is_alive(EntityId{1, 0}));

    // Four hits in one pass all count: 23 - 4 * 7 = -5. Health is not stopped at zero, and the
    // unit stays until the dead are removed.
    for (int i = 0; i < 4; ++i) demo::spawn_projectile(world, 0.0f, 0.1f, 0.0f, 0.0f, victim);
    engine_sim::combat::resolve_hits(world, {}, log);
    EXPECT_EQ(world.ecs.get<demo::Health>(victim)->current, -5);
    engine_sim::combat::expire_lifetimes(world, {}, log);
    engine_sim::combat::despawn_dead(world, {}, log);
    EXPECT_FALSE(world.ecs.is_alive(victim));
    EXPECT_EQ(world.ecs.collect1<demo::Target>().size(), 1u);  // the miss flies on
    // A shot outlives its target: the victim is gone, yet the miss remains.
    EXPECT_TRUE(world.ecs.is_alive(EntityId{2, 0}));
}

TEST(Skirmish, HealthWrapsWithoutOverflow) {
    World world = empty_arena();
    EventLog log{{}, 10, 0, 0};
    const EntityId victim = demo::spawn_unit(world, 1, 0.0f, 0.0f);
    ASSERT_TRUE(world.ecs.insert(victim, demo::Health{std::numeric_limits<std::int32_t>::min() + 3, 30}).ok());
    demo::spawn_projectile(world, 0.0f, 0.0f, 0.0f, 0.0f, victim);
    engine_sim::combat::resolve_hits(world, {}, log);
    // min + 3 - 7 lies four below the minimum and wraps round to max - 3, so the subtraction must
    // not be done as plain signed arithmetic, where overflow is undefined.
    EXPECT_EQ(world.ecs.get<demo::Health>(victim)->current, std::numeric_limits<std::int32_t>::max() - 3);
}

TEST(Skirmish, ProjectileLifetime) {
    World world = empty_arena();
    Runner run;
    // A far target on the other side of the arena, so the shot flies away from it and can end only
    // by its lifetime.
    const EntityId ghost = demo::spawn_unit(world, 1, 12.0f, 12.0f);
    const EntityId shot = demo::spawn_projectile(world, -12.0f, 0.0f, -6.0f, 0.0f, ghost);
    run.step(world);
    EXPECT_EQ(world.ecs.get<demo::Lifetime>(shot)->remaining, 89u);
    // With the step above this makes 90. The shot reaches 0 but is still alive, since it is
    // removed on the tick that finds it already at 0; it therefore lasts into a 91st step.
    for (int i = 0; i < 89; ++i) run.step(world);
    ASSERT_TRUE(world.ecs.is_alive(shot));
    EXPECT_EQ(world.ecs.get<demo::Lifetime>(shot)->remaining, 0u);
    EXPECT_EQ(pos(world, shot).x, -12.0f);  // clamped to the edge
    run.step(world);
    EXPECT_FALSE(world.ecs.is_alive(shot));
}

TEST(Skirmish, CooldownLastsTwentyFiveTicks) {
    World world = empty_arena();
    Runner run;
    const EntityId a = demo::spawn_unit(world, 0, 0.0f, 0.0f);
    demo::spawn_unit(world, 1, 12.0f, 12.0f);
    demo::spawn_unit(world, 1, 0.0f, 3.9f);
    run.step(world, {order(0, Command::Stop{a})});
    std::vector<std::uint64_t> fired;
    // Starts at tick 1 because the order step above was tick 0; a shot fired in that step is not
    // recorded.
    for (int t = 1; t < 60; ++t) {
        const bool had = world.ecs.get<demo::Cooldown>(a) != nullptr;
        run.step(world);
        const auto* cd = world.ecs.get<demo::Cooldown>(a);
        // Cooldowns advance before firing, so 25 is seen just after a shot and never on a later
        // tick of the same cooldown. The step has already advanced the tick, hence the minus one.
        if (cd != nullptr && cd->remaining == 25) fired.push_back(world.tick - 1);
        (void)had;
    }
    ASSERT_GE(fired.size(), 2u);
    EXPECT_EQ(fired[1] - fired[0], 25u);
}

TEST(Skirmish, SixHundredTicksAreReproducible) {
    const std::uint64_t first = checksum_after(0, 600);
    EXPECT_EQ(checksum_after(0, 600), first);
    EXPECT_NE(checksum_after(1, 600), first);

    // The same run in a second process.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child sends its result through the pipe and leaves with _exit, so it neither returns
    // into the test runner nor runs the parent's exit handlers.
    if (child == 0) {
        const std::uint64_t value = checksum_after(0, 600);
        const bool ok = write(fds[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
        _exit(ok ? 0 : 1);
    }
    std::uint64_t other = 0;
    // Blocks until the child has finished its run. Eight bytes are far below the size up to which
    // pipe writes are atomic, so they arrive whole.
    ASSERT_EQ(read(fds[0], &other, sizeof other), static_cast<ssize_t>(sizeof other));
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(other, first);

    // Regression reference, checked against the first ticks by hand.
    EXPECT_EQ(engine_core::checksum::to_hex64(first), "0x34a30c91dfa7de9b");
}

TEST(Skirmish, CrowdedArenaReference) {
    // Hundreds of units from commands, some on the same spot, some beyond the arena,
    // and in the second case two with a NaN coordinate.
    for (const bool with_nan : {false, true}) {
        World world = start(5);
        Runner run;
        // Separate from the world's generator, so building the commands does not disturb the draws
        // of the waves.
        engine_core::pcg32::Pcg32 rng(77);
        std::vector<PlayerCommand> spawns;
        for (int i = 0; i < 600; ++i) {
            // Coordinates run from -15 to 15 while the arena ends at 12, so some spawns need
            // clamping.
            float x = rng.next_f32() * 30.0f - 15.0f;
            float y = rng.next_f32() * 30.0f - 15.0f;
            // Applies to i = 7, 57 and so on up to 557: twelve units on one spot. The coordinates
            // are drawn first, so the overrides here and below leave the random stream the same in
            // both cases.
            if (i % 50 == 7) x = y = 1.0f;
            if (with_nan && (i == 100 || i == 401)) (i == 100 ? x : y) = std::nanf("");
            spawns.push_back(
                order(static_cast<std::uint8_t>(rng.next_u32() & 3u), Command::SpawnUnit{x, y}));
        }
        run.step(world, spawns);
        for (int t = 0; t < 150; ++t) run.step(world);
        EXPECT_EQ(
            engine_core::checksum::to_hex64(engine_sim::checksum::checksum(world).checksum.value),
            with_nan ? "0x41111c9c20f0b421" : "0x338f314ceaea4dc2")
            << with_nan;
    }
}

TEST(Skirmish, SpawnedCrowdReferences) {
    // Crowds spawned by commands on the first step, a few of them ordered to walk or
    // to stop on the second: thin enough that units walk a long way, and as dense as
    // the crowd the demo benchmark runs.
    struct Crowd {
        // The seed picks the spawn points; the world itself starts from seed 1 for all crowds. The
        // step count includes the two steps that carry commands.
        int units;
        std::uint64_t seed;
        int steps;
        const char* checksum;
    };
    for (const Crowd& crowd :
         {Crowd{80, 9, 400, "0x987c735460cf5ab7"}, Crowd{300, 3, 300, "0xdca8866a52284c48"},
          Crowd{4000, 4000, 100, "0x30477b415bcb6e4f"}}) {
        World world = start(1);
        Runner run;
        engine_core::pcg32::Pcg32 rng(crowd.seed);
        std::vector<PlayerCommand> spawns;
        std::vector<PlayerCommand> orders;
        for (int i = 0; i < crowd.units; ++i) {
            const float x = rng.next_f32() * 24.0f - 12.0f;
            const float y = rng.next_f32() * 24.0f - 12.0f;
            spawns.push_back(order(static_cast<std::uint8_t>(i & 1), Command::SpawnUnit{x, y}));
            // The six start units hold indices 0 to 5, so the spawn for i gets index 6 + i. This
            // relies on commands being applied in order and on no index being freed before.
            const EntityId id{static_cast<std::uint32_t>(6 + i), 0};
            // The walk leads to the mirrored x and half the y. An i such as 38 passes both tests
            // and gets its move first, then its stop.
            if (i % 7 == 3) orders.push_back(order(0, Command::MoveTo{id, -x, y * 0.5f}));
            if (i % 11 == 5) orders.push_back(order(1, Command::Stop{id}));
        }
        run.step(world, spawns);
        // The orders need a step of their own, because the units they name exist only once the
        // spawns have been applied.
        run.step(world, orders);
        // Starts at 2 for the steps already run, so the crowd of 80 is simulated for 400 steps in
        // all.
        for (int t = 2; t < crowd.steps; ++t) run.step(world);
        EXPECT_EQ(
            engine_core::checksum::to_hex64(engine_sim::checksum::checksum(world).checksum.value),
            crowd.checksum)
            << crowd.units;
    }
}
