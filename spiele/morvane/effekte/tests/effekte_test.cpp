/*
 * Drives the effect stores tick by tick and checks what explosions, shots, moving units, new
 * pieces and docked harvesters leave in them. Each test builds a small world, sets its tick and
 * calls step, which hands the stores and the last processed tick to effekte::advance. Counts are
 * taken per particle group, so the setup has to keep out effects that are not under test. The last
 * test goes through the game's camera_effect instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "spiele/morvane/effekte/effekte.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"

namespace morvane::testing {
namespace {

constexpr std::uint32_t kCell = 113;

// The effect stores and memories of one game, driven tick by tick.
struct Effects {
    revidaror::particles::ParticleField particles{99, 0.0f};
    decals::DecalField decals{7};
    effekte::TrackPoints tracks;
    std::vector<std::uint32_t> known_units;
    std::vector<std::uint32_t> known_buildings;
    effekte::BuildingGlow glow;
    std::uint64_t tick = 0;
    engine_render::iso::IsoView view = view_on(10, 10);

    // Records the units and buildings already in the world as known. Without this call the next
    // step treats them as new and their puffs are added to the counts.
    void know(const World& world) {
        for (auto& [id, u] : world.ecs.collect1<parts::Unit>()) known_units.push_back(id.index);
        for (EntityId id : world.ecs.live_entities()) {
            if (world.ecs.get<parts::Building>(id) != nullptr) known_buildings.push_back(id.index);
        }
    }
    // Advances from the stored tick to the world's tick and keeps the result, so a second call at
    // the same tick adds nothing.
    void step(const World& world) {
        tick = effekte::advance(particles, decals, world, view, kCell, tick, tracks, known_units,
                                known_buildings, glow);
    }
    std::size_t of_group(std::uint8_t group) const {
        std::size_t n = 0;
        for (const auto& p : particles.particles) n += p.group == group ? 1 : 0;
        return n;
    }
};

TEST(Effects, ExplosionSpawnsOnceInTheTickAfterItBegan) {
    World world = empty_world();
    explosion(world, 5, 3.0f, 4.0f);
    Effects fx;
    fx.tick = 6;
    world.tick = 6;
    fx.step(world);  // no tick passed
    EXPECT_TRUE(fx.particles.particles.empty());
    EXPECT_EQ(fx.tick, 6u);

    // Going back one tick makes the step from 5 to 6 happen, the one in which an explosion begun
    // at 5 is due.
    fx.tick = 5;
    fx.step(world);
    EXPECT_EQ(fx.tick, 6u);
    EXPECT_EQ(fx.of_group(0), 16u);
    EXPECT_EQ(fx.of_group(1), 6u);
    EXPECT_EQ(fx.of_group(2), 10u);
    ASSERT_EQ(fx.decals.decals.size(), 1u);
    const auto [px, py] = fx.view.point_on_image(3.0f, 4.0f);
    EXPECT_EQ(fx.decals.decals[0].x, static_cast<float>(px));
    EXPECT_EQ(fx.decals.decals[0].y, static_cast<float>(py));
    EXPECT_EQ(fx.particles.particles[0].cell, kCell);
    EXPECT_TRUE(effekte::frischer_kampf(world));
    // Both the shake and the fresh-combat flag look at explosions that began one tick ago, so they
    // are gone again at tick 7.
    EXPECT_EQ(effekte::shake_for(world), (engine_app::game::Shake{24, 4.0f}));

    world.tick = 7;
    fx.step(world);
    EXPECT_EQ(fx.particles.particles.size(), 32u);  // aged, none expired, none new
    EXPECT_EQ(fx.decals.decals.size(), 1u);
    EXPECT_FALSE(effekte::frischer_kampf(world));
    EXPECT_FALSE(effekte::shake_for(world).has_value());
}

TEST(Effects, ShakeGrowsWithTheExplosionsOfTheTick) {
    // The strength is 3 plus the number of explosions, capped at 8: two give 5, while five and six
    // both give 8.
    const std::pair<int, float> cases[] = {{1, 4.0f}, {2, 5.0f}, {5, 8.0f}, {6, 8.0f}};
    for (const auto& [n, strength] : cases) {
        World world = empty_world();
        world.tick = 40;
        for (int i = 0; i < n; ++i) explosion(world, 39, 1.0f, 1.0f);
        explosion(world, 38, 1.0f, 1.0f);  // an older one does not count
        EXPECT_EQ(effekte::shake_for(world), (engine_app::game::Shake{24, strength})) << n;
    }
    World quiet = empty_world();
    EXPECT_FALSE(effekte::shake_for(quiet).has_value());  // tick 0: nothing began before it
}

TEST(Effects, ShotShowsFlashAndTracersAlongItsArc) {
    World world = empty_world();
    EntityId source = unit(world, 0, 0.0f, 0.0f);
    EntityId target = unit(world, 1, 6.0f, 0.0f);
    parts::Shot shot;
    shot.source = source;
    shot.target = target;
    shot.ticks_left = 5;
    EntityId flying = spawn(world, shot);
    Effects fx;
    fx.know(world);
    world.tick = 1;
    EXPECT_TRUE(effekte::frischer_kampf(world));
    fx.step(world);

    // Expects the newest particle to be a tracer at fraction t of the way from x = 0 to x = 6. The
    // lift is zero at both ends and largest in the middle; t = 1/6 gives 1.8 * 1/6 * 5/6 * 8 = 2
    // pixels up. It reads the back of the list, so it must run right after a step.
    auto expect_tracer = [&](float t) {
        const auto& tracer = fx.particles.particles.back();
        const auto [px, py] = fx.view.point_on_image(0.0f + (6.0f - 0.0f) * t, 0.0f);
        EXPECT_EQ(tracer.x, static_cast<float>(px));
        EXPECT_EQ(tracer.y, static_cast<float>(py) - 1.8f * t * (1.0f - t) * 8.0f);
        EXPECT_EQ(tracer.size, 2u);
        EXPECT_EQ(tracer.color_start, 255u | 250u << 8 | 210u << 16 | 255u << 24);
        EXPECT_EQ(tracer.lifetime, 1u);
    };
    // Six flash particles at the source and one tracer, which has to be the last one added.
    ASSERT_EQ(fx.particles.particles.size(), 7u);
    const auto [sx, sy] = fx.view.point_on_image(0.0f, 0.0f);
    EXPECT_EQ(fx.particles.particles[0].x, static_cast<float>(sx));
    EXPECT_EQ(fx.particles.particles[0].y, static_cast<float>(sy));
    // Five ticks left give t = 1/6, so the tracer is one tile along the six-tile path.
    expect_tracer(1.0f - 5.0f / 6.0f);

    // With four ticks left the shot no longer counts as fresh, so no new flash appears, but the
    // tracer is drawn again further on.
    world.ecs.get_mut<parts::Shot>(flying)->ticks_left = 4;
    world.tick = 2;
    EXPECT_FALSE(effekte::frischer_kampf(world));
    fx.step(world);
    ASSERT_EQ(fx.particles.particles.size(), 7u);  // six flashes live on, the old tracer went
    expect_tracer(1.0f - 4.0f / 6.0f);
}

TEST(Effects, MovingUnitsLeaveTracksEverySecondStep) {
    World world = empty_world();
    EntityId mover = unit(world, 0, 10.0f, 10.0f);
    unit(world, 1, 20.0f, 20.0f);  // stands still
    Effects fx;
    fx.know(world);
    std::vector<std::size_t> tracks;
    for (std::uint64_t t = 1; t <= 7; ++t) {
        world.tick = t;
        fx.step(world);
        tracks.push_back(fx.decals.decals.size());
        // The move comes after the step, so the unit is seen at 10.0, 10.05 and 10.1 on ticks 1 to
        // 3. Marks appear at ticks 3, 5 and 7, each 0.1 tile past the spot seen two ticks before.
        world.ecs.get_mut<parts::Position>(mover)->x += 0.05f;
    }
    EXPECT_EQ(tracks, (std::vector<std::size_t>{0, 0, 1, 1, 2, 2, 3}));
    // Three marks come with six dust particles; both units were known, so no puff is mixed in.
    EXPECT_EQ(fx.of_group(2), 6u);
    // One remembered point for each unit, including the one that stands still.
    EXPECT_EQ(fx.tracks.size(), 2u);
}

TEST(Effects, NewPiecesPuffAndAWarFactoryGlowsOnce) {
    World world = empty_world();
    EntityId factory = building(world, 0, 10.0f, 10.0f, parts::BuildingKind::Waffenfabrik);
    building(world, 1, 30.0f, 30.0f, parts::BuildingKind::Waffenfabrik);
    Effects fx;
    // Called before the new pieces are added, so only the two factories are known.
    fx.know(world);
    unit(world, 0, 11.0f, 12.0f, parts::UnitKind::Panzer);
    unit(world, 0, 13.0f, 11.0f, parts::UnitKind::Panzer);
    unit(world, 0, 50.0f, 50.0f);  // no factory within reach
    building(world, 1, 40.0f, 40.0f, parts::BuildingKind::Kraftwerk);
    world.tick = 3;
    fx.step(world);
    // Six particles for each of the three new units and twelve for the new building.
    EXPECT_EQ(fx.of_group(2), 3u * 6u + 12u);
    EXPECT_EQ(fx.of_group(1), 4u);
    // Two tanks appear near the same factory, yet it gets a single entry. The other player's
    // factory gets none.
    ASSERT_EQ(fx.glow.size(), 1u);
    // The entry holds the factory's index and the tick at which the glow ends, 3 + 45 = 48.
    EXPECT_EQ(fx.glow[0], (std::pair<std::uint32_t, std::uint64_t>{factory.index, 48}));
    EXPECT_EQ(fx.known_units.size(), 3u);
    EXPECT_EQ(fx.known_buildings.size(), 3u);

    // Nothing new: nothing puffs again; the glow ends at its tick.
    const std::size_t before = fx.particles.particles.size();
    world.tick = 4;
    fx.step(world);
    EXPECT_LE(fx.particles.particles.size(), before);
    // The end tick itself no longer glows: the entry is dropped once the world reaches 48.
    world.tick = 48;
    fx.step(world);
    EXPECT_TRUE(fx.glow.empty());
}

TEST(Effects, DockedHarvestersRaiseDustEveryEighteenthTick) {
    World world = empty_world();
    spawn(world, parts::Docking{10, 0}, parts::Position{5.0f, 5.0f});
    Effects fx;
    // Starting at 16 makes each step cover exactly one tick, so the dust can be pinned to tick 18.
    fx.tick = 16;
    for (std::uint64_t t : {17u, 18u}) {
        world.tick = t;
        fx.step(world);
        EXPECT_EQ(fx.of_group(2), t == 18 ? 3u : 0u) << t;
    }
}

TEST(Effects, CameraEffectKeepsPresentationCurrentAndShakesOncePerTick) {
    game::Morvane& game = shared_game();
    World world = builtin_match();
    world.tick = 1;
    game.last_view = view_on(48, 48);
    game.camera_effect(world);
    // The opening forces were known at set-up: they neither puff nor track.
    EXPECT_TRUE(game.particles.particles.empty());
    EXPECT_TRUE(game.decals.decals.empty());
    EXPECT_EQ(game.effects_tick, 1u);
    EXPECT_EQ(game.fog_tick, 1u);
    EXPECT_EQ(game.sound_positions.size(), world.ecs.collect1<parts::Position>().size());

    world.tick = 2;
    explosion(world, 1, 48.0f, 48.0f);
    // The first call at tick 2 processes the explosion begun at tick 1 and returns its shake. The
    // second finds the tick already handled, so it returns an empty effect and adds no second
    // crater.
    EXPECT_EQ(game.camera_effect(world).shake, (engine_app::game::Shake{24, 4.0f}));
    EXPECT_EQ(game.camera_effect(world), engine_app::game::CameraEffect{});
    EXPECT_EQ(game.decals.decals.size(), 1u);
    // The game object is shared between tests, so the view set here must not stay behind.
    game.last_view.reset();
}

}  // namespace
}  // namespace morvane::testing
