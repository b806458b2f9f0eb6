// The effect picture of `engine shot --bloom/--light`: which game settings it
// asks for and uses, the refusal of a scene without a game, and the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/app/tests/plain_game.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/core/tests/scratch_dir.hpp"
#include "engine/core/text.hpp"
#include "engine/gpu/tests/gpu_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine_app::game;
using engine_assets::terrain::Ground;
using engine_core::ErrorCode;

/// A stand-in game: the skirmish demo as its match, the terrain atlas as its
/// sheet, no sprites; its bloom and lighting are whatever the test sets.
class LitGame : public engine_app::testing::SkirmishGame {
  public:
    std::optional<BloomParams> bloom_answer;
    std::optional<Lighting> lighting_answer;
    int lighting_asked = 0;

    std::string_view name() const override { return "Licht"; }
    std::optional<BloomParams> bloom(const World&) override { return bloom_answer; }
    std::optional<Lighting> lighting(const World&, const IsoView&) override {
        ++lighting_asked;
        return lighting_answer;
    }
};

struct Scratch : engine_core_test::ScratchDir {
    Scratch() : ScratchDir("cli-shot-effects") {
        write("a.map", engine_core::expect(engine_assets::terrain::Terrain::from_parts(
                                               3, 3, 1, 1, std::vector<Ground>(9, Ground::Earth),
                                               std::vector<std::uint8_t>(9, 0), {0}, {4}),
                                           "map")
                           .to_text());
    }
    /// A scene of 48 x 32 pixels on the map; `simulation` is its simulation section.
    fs::path scene(const std::string& file, const std::string& simulation) const {
        return write(
            file, "(format: 1, name: \"licht\", " + simulation +
                      "view: Some((terrain: \"a.map\", tile_size: (32, 16), center_tile: (1, 1), "
                      "size: (48, 32), layers: [Ground], background: (10, 20, 30))))");
    }
};

class ShotEffects : public engine_gpu::testing::GpuTest {};

const std::string kGameSimulation = "simulation: Some((game: \"Licht\", seed: 3, rate_hz: 60)), ";

std::array<std::uint8_t, 4> pixel(const engine_core::image::Rgba8Image& image, std::uint32_t x,
                                  std::uint32_t y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

TEST_F(ShotEffects, LightingAndBloomFollowWhatTheGameSupplies) {
    Scratch s;
    const fs::path scene = s.scene("s.ron", kGameSimulation);
    LitGame game;
    using engine_cli::cmd_shot::render_scene_effects;
    auto plain = engine_cli::cmd_shot::render_scene(scene, {}, std::nullopt, false, &game, 0);
    ASSERT_TRUE(plain.ok()) << plain.error().to_text();

    // Light on without lights (none at all, or an empty list): the plain scene.
    auto unlit = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, false, true);
    ASSERT_TRUE(unlit.ok()) << unlit.error().to_text();
    EXPECT_EQ(unlit->pixels, plain->image.pixels);
    game.lighting_answer = Lighting{{}, {}, {0.0f, 0.0f, 0.0f}};
    auto empty = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, false, true);
    ASSERT_TRUE(empty.ok()) << empty.error().to_text();
    EXPECT_EQ(empty->pixels, plain->image.pixels);

    // One small light in the middle of a black ambient: the middle keeps its
    // colour, a corner goes dark, alpha stays.
    game.lighting_answer->lights = {
        engine_render::lighting::PointLight{{24.5f, 16.5f}, 2.0f, 1.0f, {1, 1, 1, 1}}};
    auto lit = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, false, true);
    ASSERT_TRUE(lit.ok()) << lit.error().to_text();
    EXPECT_EQ(lit->width, 48u);
    EXPECT_EQ(lit->height, 32u);
    EXPECT_EQ(pixel(*lit, 24, 16), pixel(plain->image, 24, 16));
    EXPECT_EQ(pixel(*lit, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

    // Bloom without the game's settings uses the defaults; light off never asks for lighting.
    const int asked = game.lighting_asked;
    auto defaults = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, false);
    ASSERT_TRUE(defaults.ok()) << defaults.error().to_text();
    game.bloom_answer = BloomParams{0.6f, 0.1f, 1.0f, 3};
    auto explicit_defaults =
        render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, false);
    ASSERT_TRUE(explicit_defaults.ok()) << explicit_defaults.error().to_text();
    EXPECT_EQ(defaults->pixels, explicit_defaults->pixels);
    EXPECT_EQ(game.lighting_asked, asked);

    // Bloom at threshold 0 and full intensity brightens the lit scene's middle.
    game.bloom_answer = BloomParams{0.0f, 0.1f, 1.0f, 1};
    auto both = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, true);
    ASSERT_TRUE(both.ok()) << both.error().to_text();
    const auto middle = pixel(*both, 24, 16);
    const auto before = pixel(*lit, 24, 16);
    EXPECT_GE(middle[0] + middle[1] + middle[2], before[0] + before[1] + before[2] + 3);
    EXPECT_EQ(pixel(*both, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

TEST_F(ShotEffects, ScenesWithoutAGameAreRefusedAndShotReportsTheViewSize) {
    Scratch s;
    LitGame game;
    const fs::path bare = s.scene("bare.ron", "");
    auto refused = engine_cli::cmd_shot::render_scene_effects(bare, {}, std::nullopt, &game, 0, 1,
                                                              true, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(refused.error().message(),
              "the scene " + engine_core::text::display_path(bare) +
                  " names no game, and bloom/light need a world to read");

    engine_cli::entry::Commands::Shot a;
    a.scene = s.scene("s.ron", kGameSimulation);
    a.demo = "cube";  // not consulted on the effect path
    a.width = 100;
    a.zoom = 1;
    a.bloom = true;
    a.out = s.dir / "bloom.png";
    std::ostringstream out, err;
    auto outcome = engine_cli::cmd_shot::run(std::move(a), &game, true, {out, err});
    ASSERT_TRUE(outcome.ok()) << outcome.error().to_text();
    EXPECT_EQ(out.str(), "{\"file\":\"" + engine_core::text::display_path(s.dir / "bloom.png") +
                             "\",\"height\":32,\"status\":\"written\",\"width\":48}\n");
    EXPECT_TRUE(fs::exists(s.dir / "bloom.png"));
}

}  // namespace
