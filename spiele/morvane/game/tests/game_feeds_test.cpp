/*
 * Checks what the game object hands on for drawing and for the window: particle and prop quads,
 * bloom, lighting, ground decals, window preferences and the sprites of a whole match. The tests
 * work on the object behind `shared_game()`, so a changed field can reach the next test unless it
 * is put back. `Borrowed` does that for five fields by scope, while switches, decals and speed are
 * saved and restored by hand. Sprite output is compared through `digest_of`, which boils a quad
 * list down to one short string.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "spiele/morvane/game/tests/presentation_fixture.hpp"
#include "spiele/morvane/look/baked_sheets.hpp"

namespace morvane::game {
namespace {

using engine_render::sprite::SpriteQuad;
using testing::shared_game;

// Swaps the fields a test changes out of the shared game object and back.
struct Borrowed {
    Morvane& game = shared_game();
    revidaror::particles::ParticleField particles{0, 0.0f};
    std::vector<look::PropInstance> props;
    std::optional<GroundCopy> ground;
    std::vector<look::Heading> headings;
    std::uint32_t amount = 100;

    // Swapping is its own inverse: the constructor installs the defaults above and keeps the
    // game's values here, and the destructor trades them back, even when a failed ASSERT returns
    // early.
    Borrowed() { swap(); }
    ~Borrowed() { swap(); }
    void swap() {
        std::swap(game.particles, particles);
        std::swap(game.props, props);
        std::swap(game.match_ground, ground);
        std::swap(game.headings, headings);
        std::swap(game.particle_amount, amount);
    }
};

// Quads are written in list order, so a mere reordering changes the digest too.
std::string digest_of(const std::vector<SpriteQuad>& quads) {
    std::string text;
    for (const SpriteQuad& q : quads) {
        // The tint is packed with its first channel in the lowest byte: {104, 198, 104, 255}
        // prints as ff68c668. The last channel is widened to unsigned first, since shifting a
        // promoted int by 24 could reach the sign bit.
        text += fmt::format("{},{},{},{},{},{},{},{},{},{},{:08x},{}\n", q.x, q.y, q.width, q.height, q.cell, q.sheet,
                            q.key.row, q.key.column, q.key.layer, q.key.tie,
                            q.tint[0] | q.tint[1] << 8 | q.tint[2] << 16 | std::uint32_t{q.tint[3]} << 24,
                            q.transform.flip_x);
    }
    return testing::digest(std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(GameFeeds, ParticleAmountCapsOnlyParticles) {
    struct Case {
        std::uint32_t amount;
        std::size_t kept;
    };
    // Seven particles are emitted per case and the share is rounded down: 50 percent of 7 is 3.5,
    // so 3 stay, and 99 percent is 6.93, so 6 stay.
    for (const Case& c : std::vector<Case>{{50, 3}, {0, 0}, {100, 7}, {99, 6}}) {
        Borrowed b;
        Morvane& game = b.game;
        game.particles.emit(100, 100, {4, 0.0f, 1.0f, 30, 30, 0xffffffffu, 0xffffffffu, 2, 113, 0});
        game.particles.emit(120, 100, {3, 0.0f, 1.0f, 30, 30, 0xffffffffu, 0xffffffffu, 2, 113, 1});
        // Set after emitting, so the cap has to act when the quads are built, not when particles
        // are born.
        game.particle_amount = c.amount;
        game.props = {{8, 8, 1u << 30, 0}};
        auto world = testing::empty_world();
        const auto quads = game.effect_sprites(world, testing::view_on(8, 8), 4);
        // Must be an ASSERT, because the lines below index into `quads` and call `back()`.
        ASSERT_EQ(quads.size(), c.kept + 1) << c.amount << ": the tree sway quad stays";
        for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(quads[i].key.tie, i);
        // The fourth channel is compared with itself, which leaves it open and pins only the first
        // three.
        EXPECT_EQ(quads.back().tint, (std::array<std::uint8_t, 4>{104, 198, 104, quads.back().tint[3]}));
    }
}

TEST(GameFeeds, BloomLightingAndDecalsFollowTheSwitches) {
    Morvane& game = shared_game();
    auto world = testing::empty_world();
    const auto view = testing::view_on(4, 4);
    const bool bloom = game.bloom_enabled;
    const bool lighting = game.lighting_enabled;

    game.bloom_enabled = true;
    const auto params = game.bloom(world);
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(*params, (app::BloomParams{0.62f, 0.12f, 0.82f, 3}));
    game.bloom_enabled = false;
    EXPECT_FALSE(game.bloom(world).has_value());

    game.lighting_enabled = true;
    EXPECT_EQ(game.lighting(world, view)->ambient, (std::array<float, 3>{0.97f, 0.97f, 1.0f}));
    // Unlike bloom, which returns no value when off, lighting still returns one, with no lights
    // and zero ambient.
    game.lighting_enabled = false;
    const auto off = game.lighting(world, view);
    ASSERT_TRUE(off.has_value());
    EXPECT_TRUE(off->lights.empty());
    EXPECT_EQ(off->ambient, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    game.bloom_enabled = bloom;
    game.lighting_enabled = lighting;

    // Empties the shared list while keeping its content, so the single crater below accounts for
    // the whole count.
    const auto decals = std::exchange(game.decals.decals, {});
    EXPECT_TRUE(game.ground_decals(world, view, 1).empty());
    game.decals.crater(10, 10);
    EXPECT_EQ(game.ground_decals(world, view, 1).size(), 1u);
    game.decals.decals = decals;
}

TEST(GameFeeds, WindowPrefsReportRequestsOnce) {
    auto world = testing::builtin_match();
    Morvane& game = shared_game();
    ASSERT_TRUE(game.start_jump.has_value());
    // Copied before the first `window_prefs()` call, which uses the start jump up.
    const auto start = *game.start_jump;
    game.camera_jump = std::pair{1u, 1u};
    game.resolution_request = std::pair{800u, 600u};
    game.fullscreen_toggle = true;
    game.quit_requested = true;
    const std::uint32_t speed = game.speed_percent;

    const app::WindowPrefs first = game.window_prefs();
    EXPECT_EQ(first.camera_jump, start) << "the start jump wins over a map jump";
    EXPECT_EQ(first.zoom, 3u);
    EXPECT_EQ(first.resolution, (std::pair{800u, 600u}));
    EXPECT_TRUE(first.toggle_fullscreen);
    EXPECT_TRUE(first.quit);
    EXPECT_FLOAT_EQ(first.edge_scroll_speed, game.edge_scroll_speed / 100.0f);
    EXPECT_EQ(first.start_choice, game.difficulty);

    // One-shot requests are gone by now, including the map jump that lost to the start jump: it is
    // dropped, not postponed. Lasting settings repeat unchanged.
    const app::WindowPrefs second = game.window_prefs();
    EXPECT_FALSE(second.camera_jump || second.zoom || second.resolution || second.toggle_fullscreen || second.quit);
    EXPECT_EQ(second.master, first.master);
    EXPECT_EQ(second.speed_percent, first.speed_percent);
    EXPECT_EQ(second.start_choice, first.start_choice);

    // The reported speed is clamped to 25 through 400 percent; 150 lies inside and passes through.
    for (const auto [asked, told] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{10, 25}, {900, 400}, {150, 150}}) {
        game.speed_percent = asked;
        EXPECT_EQ(game.window_prefs().speed_percent, told);
    }
    game.speed_percent = speed;
}

TEST(GameFeeds, SpritesOfTheBuiltInMatch) {
    auto world = testing::builtin_match();
    Borrowed b;
    Morvane& game = b.game;
    game.props = {};
    const auto view = testing::view_on(48, 48, 1920, 1080);
    std::vector<SpriteQuad> all;
    game.sprites(world, view, 2, all);
    std::vector<SpriteQuad> seen;
    game.visible_sprites(world, view, 2, seen);
    // Eight things make 32 quads, four apiece on average. `sprites` ignores sight, whereas
    // `visible_sprites` leaves out what the player cannot see.
    EXPECT_EQ(all.size(), 32u) << "two bases and six riflemen, each with shadow and health bar";
    EXPECT_EQ(seen.size(), 16u) << "the other side's base lies in the dark";
    const std::string pinned = digest_of(all);
    // Painted pictures only; prerendered ones change cells, sheets and rectangles.
    if (!look::baked_available()) EXPECT_EQ(pinned, "0xf81ec42f8424b74b");
    all.clear();
    // The first draw began with the empty list from `Borrowed`; clearing it gives the second draw
    // the same starting state.
    game.headings.clear();
    game.sprites(world, view, 2, all);
    EXPECT_EQ(digest_of(all), pinned) << "the same world draws the same quads";
}

}  // namespace
}  // namespace morvane::game
