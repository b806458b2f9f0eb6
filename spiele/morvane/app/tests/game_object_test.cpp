// The game object: its sounds and voices, preferences, key map, registration and
// the plain answers of its identity operations.
#include <gtest/gtest.h>

#include "engine/core/time.hpp"
#include "match_fixture.hpp"
#include "spiele/morvane/game/aktion.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/revidaror/computer.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::testing {
namespace {

// These tests ask the game object for values it must give without a match being played. Except for
// the registration test, which needs only a world, they share the single object from
// shared_game(), so a preference set in one test is still set in the next. The preference test
// therefore finishes with plain in-range values. The sound test builds a second, separate object
// to show that two objects agree.
TEST(GameObject, PreferenceSettersClamp) {
    game::Morvane& g = shared_game();
    struct Case {
        std::uint32_t in[4];
        std::uint32_t out[4];
    };
    // The first case goes over the limit in two places: 150 and 101 both come back as 100, while
    // 50 and 0 pass unchanged. The second case stays in range, with the limit 100 itself kept, and
    // its values remain on the shared object.
    for (const Case& c : {Case{{150, 50, 101, 0}, {100, 50, 100, 0}}, Case{{100, 50, 90, 100}, {100, 50, 90, 100}}}) {
        g.set_audio_prefs(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(g.volume_master, c.out[0]);
        EXPECT_EQ(g.volume_music, c.out[1]);
        EXPECT_EQ(g.volume_effects, c.out[2]);
        EXPECT_EQ(g.volume_speech, c.out[3]);
    }
    // The two switches get opposite values, so a setter that mixed them up would fail here. The
    // amount 250 comes down to 100.
    g.set_graphics_switches(false, true, 250);
    EXPECT_FALSE(g.bloom_enabled);
    EXPECT_TRUE(g.lighting_enabled);
    EXPECT_EQ(g.particle_amount, 100u);
    g.set_graphics_switches(true, true, 100);
    // The scale stops at 3, so 7 becomes 3, while 0 and 2 are kept.
    for (auto [in, out] : {std::pair{7u, 3u}, std::pair{0u, 0u}, std::pair{2u, 2u}}) {
        g.set_ui_scale(in);
        EXPECT_EQ(g.ui_scale, out);
    }
    // The loop ends with scale 2 on the shared object; this puts it back to 0 for whatever runs
    // next.
    g.set_ui_scale(0);
}

TEST(GameObject, SoundsAreFixedAndVoicesDecoded) {
    game::Morvane& a = shared_game();
    game::Morvane b = game::Morvane::with_controls(engine_input::actionmap::ActionMap{});
    EXPECT_TRUE(a.sounds == b.sounds);
    // The loops wait for their first use: a game that never sounds never makes them.
    EXPECT_FALSE(b.calm_music.ready());
    // Both ready() checks have to stand before the get() calls below, because those calls are the
    // first use of b's loops.
    EXPECT_FALSE(b.battle_music.ready());
    EXPECT_TRUE(a.calm_music.get() == b.calm_music.get());
    EXPECT_TRUE(a.battle_music.get() == b.battle_music.get());
    for (const auto* voice : {&a.sounds.voice_built, &a.sounds.voice_unit_ready, &a.sounds.voice_under_attack,
                              &a.sounds.voice_no_funds}) {
        EXPECT_GT(voice->samples.size(), 4410u);  // more than a tenth of a second at 44,100 Hz
    }
    EXPECT_EQ(a.sounds.shot_sounds[0].samples.size(), 2646u);  // 0.06 s
    // with_controls keeps exactly the given map; the plain object holds the game's own.
    EXPECT_TRUE(b.controls_snapshot().bindings.empty());
    EXPECT_EQ(a.controls_snapshot(), game::morvane_default_controls());
}

TEST(GameObject, RegistersTwentyComponentsInOrderAndTwiceHarmlessly) {
    engine_sim::world::World world(engine_core::expect(engine_core::time::TickRate::create(60), "rate"), 1);
    ASSERT_TRUE(game::register_components(world).ok());
    const auto& ecs = world.ecs;
    // The order of this list is the expectation: each id is looked up by type, in the order in
    // which registration must have handed them out.
    const std::vector<std::uint32_t> ids = {
        ecs.component_id_of<parts::Position>(),       ecs.component_id_of<parts::Owner>(),
        ecs.component_id_of<parts::Health>(),         ecs.component_id_of<parts::Unit>(),
        ecs.component_id_of<parts::Building>(),       ecs.component_id_of<parts::Order>(),
        ecs.component_id_of<parts::Cargo>(),          ecs.component_id_of<parts::Cooldown>(),
        ecs.component_id_of<parts::Treasury>(),       ecs.component_id_of<parts::Field>(),
        ecs.component_id_of<parts::Shot>(),           ecs.component_id_of<revidaror::computer::Computer>(),
        ecs.component_id_of<revidaror::explosion::Explosion>(), ecs.component_id_of<parts::ProductionQueue>(),
        ecs.component_id_of<parts::AttackTarget>(),   ecs.component_id_of<parts::Stance>(),
        ecs.component_id_of<parts::Repairing>(),      ecs.component_id_of<parts::SalvoState>(),
        ecs.component_id_of<parts::Docking>(),        ecs.component_id_of<parts::Rally>()};
    // Only the distance from the first id is fixed, not the first id itself. Rally, at index 19,
    // must have the id ids[0] + 19.
    for (std::uint32_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[0] + i) << "component " << i;
    ASSERT_TRUE(game::register_components(world).ok());
    // Rally is last in the order, so a second registration that handed out new ids would show up
    // here.
    EXPECT_EQ(world.ecs.component_id_of<parts::Rally>(), ids.back());
}

TEST(GameObject, IdentityAndPlainAnswers) {
    game::Morvane& g = shared_game();
    EXPECT_EQ(g.name(), "Operation Morvane");
    EXPECT_EQ(g.player_count(), 2u);
    EXPECT_EQ(g.default_map_name(), "morvane-96x96-2p-seed481516");
    EXPECT_TRUE(g.default_map_text().starts_with("# operation-morvane kartenformat v1\n"));
    EXPECT_TRUE(g.tall_cells());
    EXPECT_TRUE(g.starts_in_menu());
    auto view = g.default_view();
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(view->terrain, "karten/morvane-96x96-2p-seed481516.map");
    EXPECT_EQ(view->tile_size, (std::array<std::uint32_t, 2>{16, 8}));
    // The centre is half of the 96 by 96 map in each direction.
    EXPECT_EQ(view->center_tile, (std::array<std::uint32_t, 2>{48, 48}));
    EXPECT_EQ(view->background, (std::array<std::uint8_t, 3>{18, 20, 26}));
    auto schedule = g.schedule();
    // The schedule only has to build; its contents are not looked at here.
    ASSERT_TRUE(schedule.ok()) << schedule.error().to_text();
}

}  // namespace
}  // namespace morvane::testing
