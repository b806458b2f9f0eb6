/*
 * Feeds hand-built events and ticks to the functions that choose sounds and music, and checks
 * which sample, bus, pan and fade come back. The choosers keep their memory in optionals owned by
 * the caller: the tick of the last attack warning for sounds, the current piece and the last fight
 * for music. The tests hold these locally and read them back after a run of calls, so the order of
 * calls within a test matters. The list that sounds are panned by is written by hand in one test
 * and computed from a world and a view in another.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "spiele/morvane/game/klangwahl.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"

namespace morvane::testing {
namespace {

using engine_audio::wave::Pan;
using engine_audio::wave::Sample;
using engine_sim::events::Event;
using game::MusicPlaying;

// Entities are told apart by their index alone; the second id field is fixed at 0.
Event event(std::string_view word, std::optional<std::uint8_t> player, std::uint64_t tick = 0,
            std::optional<std::uint32_t> entity = std::nullopt) {
    Event e;
    e.kind = word;
    e.tick = tick;
    e.player = player;
    if (entity) e.entity = EntityId{*entity, 0};
    return e;
}

TEST(SoundChoice, EveryEventWordPicksItsSampleAndBus) {
    const game::MorvaneSounds& s = shared_game().sounds;
    struct Row {
        Event event;
        const Sample* sample;
        std::string_view bus;
    };
    // Player 0 gets a spoken line for built, trained and refused-funds, where player 1 gets a
    // plain effect. Where a word has several samples, tick and entity spread the choice: the hit
    // at tick 4 with entity 1 takes sample 2, although 4 % 3 alone is 1, and the two shots of tick
    // 7 differ by their entity.
    const Row rows[] = {
        {event("hit", 0, 4, 1), &s.hit_sounds[2], "sfx"},
        {event("hit", std::nullopt, 3), &s.hit_sounds[0], "sfx"},
        {event("died", 1), &s.death_sound, "sfx"},
        {event("fired", 1, 7, 5), &s.shot_sounds[2], "sfx"},
        {event("fired", 1, 7, 4), &s.shot_sounds[0], "sfx"},
        {event("built", 0), &s.voice_built, "sprache"},
        {event("built", 1), &s.built_sound, "sfx"},
        {event("built", std::nullopt), &s.built_sound, "sfx"},
        {event("queued", 0), &s.queued_sound, "sfx"},
        {event("trained", 0), &s.voice_unit_ready, "sprache"},
        {event("trained", 1), &s.trained_sound, "sfx"},
        {event("refused", 0), &s.refused_sound, "sfx"},
        {event("unloaded", 0), &s.credit_sound, "sfx"},
        {event("destroyed", 1, 9), &s.destroyed_sounds[0], "sfx"},
        {event("destroyed", 1, 10), &s.destroyed_sounds[1], "sfx"},
        {event("queue-full", 0), &s.refused_sound, "sfx"},
        {event("refused-funds", 0), &s.voice_no_funds, "sprache"},
        {event("refused-funds", 1), &s.refused_sound, "sfx"},
        {event("nothing-ready", 0), &s.refused_sound, "sfx"},
    };
    for (const Row& row : rows) {
        // A new optional for each row keeps the rows independent. It must stay empty, since none
        // of these events may start the wait between attack warnings.
        std::optional<std::uint64_t> attack;
        const auto request = game::choose_sound(s, {}, attack, row.event);
        ASSERT_TRUE(request.has_value()) << row.event.kind;
        // Samples are compared by address, so another sample with the same content would not pass.
        EXPECT_EQ(request->sample, row.sample) << row.event.kind << " tick " << row.event.tick;
        EXPECT_EQ(request->bus, row.bus) << row.event.kind;
        EXPECT_EQ(request->pan, (Pan{1.0f, 1.0f})) << row.event.kind;
        EXPECT_FALSE(attack.has_value());
    }
    for (std::string_view silent :
         {"arrived", "ordered", "harvested", "docked", "sold", "rally", ""}) {
        std::optional<std::uint64_t> attack;
        EXPECT_FALSE(game::choose_sound(s, {}, attack, event(silent, 0)).has_value()) << silent;
    }
}

TEST(SoundChoice, UnderAttackVoiceIsRateLimited) {
    const game::MorvaneSounds& s = shared_game().sounds;
    std::optional<std::uint64_t> attack;
    // The warning returns 240 ticks after the last one: 339 - 100 = 239 still gives a plain hit,
    // 340 - 100 = 240 gives the voice. The plain hit at 200 does not restart the wait, or 340
    // would come too early. At tick 50 an unsigned 50 - 340 would wrap to a huge gap and bring the
    // voice.
    const std::pair<std::uint64_t, const Sample*> hits[] =
        {
            {100, &s.voice_under_attack},  {200, &s.hit_sounds[200 % 3]},
            {339, &s.hit_sounds[339 % 3]}, {340, &s.voice_under_attack},
            {50, &s.hit_sounds[50 % 3]},  // earlier tick: no time has passed
        };
    for (const auto& [tick, sample] : hits) {
        const auto request = game::choose_sound(s, {}, attack, event("hit", 1, tick));
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->sample, sample) << tick;
    }
    // The late event at tick 50 must not turn the stored tick back.
    EXPECT_EQ(attack, 340u);
}

TEST(SoundChoice, EffectsArePannedByTheirEntitysPlace) {
    const game::MorvaneSounds& s = shared_game().sounds;
    // An entry is entity index, side from -1 to 1, and gain. Entity 5 is listed twice and the
    // first entry counts: side -1 with gain 0.5 gives {0.5, 0}. Side 0.25 takes a quarter off the
    // left channel and leaves the right one full, hence {0.75, 1} for entity 3.
    const game::SoundPositions positions{
        {3, 0.25f, 1.0f}, {5, -1.0f, 0.5f}, {5, 1.0f, 1.0f}, {6, 1.0f, 2.0f}};
    std::optional<std::uint64_t> attack;
    // The result is used without a check, so this serves only events that do yield a sound.
    auto pan_of = [&](const Event& e) { return game::choose_sound(s, positions, attack, e)->pan; };
    EXPECT_EQ(pan_of(event("fired", 1, 0, 5)), (Pan{0.5f, 0.0f}));
    EXPECT_EQ(pan_of(event("fired", 1, 0, 6)), (Pan{0.0f, 1.0f}));  // gain clamped to 1
    EXPECT_EQ(pan_of(event("died", 1, 0, 3)), (Pan{0.75f, 1.0f}));
    EXPECT_EQ(pan_of(event("died", 1, 0, 8)), (Pan{1.0f, 1.0f}));   // not in the list
    EXPECT_EQ(pan_of(event("built", 0, 0, 5)), (Pan{1.0f, 1.0f}));  // voice lines stay centred
}

TEST(SoundChoice, PositionsFollowThePicture) {
    World world = empty_world();
    const EntityId centre = spawn(world, parts::Position{10.0f, 10.0f});
    spawn(world, parts::Position{20.0f, 0.0f});    // at the right edge
    spawn(world, parts::Position{40.0f, -20.0f});  // two half-widths beyond it
    spawn(world, parts::Position{0.0f, 20.0f});    // at the left edge
    spawn(world, parts::Owner{0});                 // no position: not listed
    const auto view = view_on(10, 10, 320, 200);
    ASSERT_EQ(view.point_on_image(10.0f, 10.0f), (std::pair<std::int32_t, std::int32_t>{160, 100}));
    // The entry for 99 is stale on purpose: the call must replace the list, not append to it, so
    // four entries remain and not five.
    game::SoundPositions positions{{99, 0.0f, 0.0f}};
    game::sound_positions_for(world, view, positions);
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[0], (std::tuple<std::uint32_t, float, float>{centre.index, 0.0f, 1.0f}));
    EXPECT_EQ(std::get<1>(positions[1]), 1.0f);
    // Gain falls from 1 in the centre to 0.6 at the edge and goes on falling beyond it, while the
    // side stops at 1.
    EXPECT_FLOAT_EQ(std::get<2>(positions[1]), 0.6f);
    EXPECT_EQ(std::get<1>(positions[2]), 1.0f);
    EXPECT_FLOAT_EQ(std::get<2>(positions[2]), 0.6f / 7.0f);
    EXPECT_EQ(std::get<1>(positions[3]), -1.0f);
}

TEST(MusicChoice, BattleWhileFightingWasRecentCalmOtherwise) {
    game::Morvane& g = shared_game();
    std::optional<MusicPlaying> playing;
    std::optional<std::uint64_t> last_fight;
    // The call updates both optionals through the struct, so each step below starts from what the
    // one before left.
    auto at = [&](std::uint64_t tick, bool fight) {
        return game::choose_music({g.calm_music.get(), g.battle_music.get(), playing, last_fight}, fight, tick);
    };
    auto first = at(10, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->sample, &g.calm_music.get());
    EXPECT_EQ(first->fade_seconds, 2.5f);
    // Calm music is already playing, so there is nothing to start.
    EXPECT_FALSE(at(10, false).has_value());

    auto battle = at(100, true);
    ASSERT_TRUE(battle.has_value());
    EXPECT_EQ(battle->sample, &g.battle_music.get());
    EXPECT_EQ(battle->fade_seconds, 1.0f);
    EXPECT_EQ(last_fight, 100u);
    // Battle music holds for 480 ticks after the last fight: 579 - 100 = 479 changes nothing, 580
    // - 100 = 480 brings the calm piece back.
    for (std::uint64_t tick : {101u, 300u, 579u}) EXPECT_FALSE(at(tick, false).has_value()) << tick;
    auto calm = at(580, false);
    ASSERT_TRUE(calm.has_value());
    EXPECT_EQ(calm->sample, &g.calm_music.get());
    EXPECT_EQ(playing, MusicPlaying::Calm);
}

}  // namespace
}  // namespace morvane::testing
