#include <gtest/gtest.h>

#include "engine/app/game.hpp"

namespace {

using namespace engine_app::game;

// The smallest game: answers every operation with its plain value and keeps the
// two operations that have defaults.
class QuietGame final : public Game {
public:
    std::string_view name() const override { return "Quiet"; }
    std::uint32_t player_count() const override { return 2; }
    std::string_view default_map_text() const override { return ""; }
    std::string_view default_map_name() const override { return "none"; }
    Result<TerrainViewSpec> default_view() const override { return TerrainViewSpec{}; }
    Result<World> build(const BuildArgs& args) override {
        return engine_core::EngineError(engine_core::ErrorCode::MapNotPlayable, "no match here");
    }
    Result<Schedule> schedule() override { return Schedule{}; }
    Result<SpriteSheet> sheet(const IsoGrid&) override {
        return engine_core::EngineError(engine_core::ErrorCode::InvalidDimensions, "no sheet");
    }
    Result<std::vector<SpriteSheet>> extra_sheets(const IsoGrid&) override { return std::vector<SpriteSheet>{}; }
    void sprites(const World&, const IsoView&, std::uint8_t, std::vector<SpriteQuad>&) override {}
    void visible_sprites(const World&, const IsoView&, std::uint8_t, std::vector<SpriteQuad>&) override {}
    std::vector<SpriteQuad> effect_sprites(const World&, const IsoView&, std::uint8_t) override { return {}; }
    std::vector<SpriteQuad> ground_decals(const World&, const IsoView&, std::uint8_t) override { return {}; }
    std::vector<SpriteQuad> fog_overlay(const World&, const IsoView&, std::uint8_t) override { return {}; }
    std::optional<BloomParams> bloom(const World&) override { return std::nullopt; }
    std::optional<Lighting> lighting(const World&, const IsoView&) override { return std::nullopt; }
    bool tall_cells() const override { return true; }
    const TerrainCells* terrain_cells() const override { return nullptr; }
    void commands(const World&, const IsoView&, const InputState&, const WidgetInput&, PlayerId,
                  std::vector<PlayerCommand>&) override {}
    void computer_commands(const World&, std::vector<PlayerCommand>&) override {}
    std::vector<nlohmann::json> entity_report(const World&) override { return {}; }
    std::vector<SideReport> sides(const World&) override { return {}; }
    Outcome outcome(const World&) override { return Outcome::running(); }
    void overlay(const World&, std::uint32_t, std::uint32_t, std::vector<Overlay>&) override {}
    std::optional<SoundRequest> sound_for(const Event&) override { return std::nullopt; }
    bool starts_in_menu() const override { return true; }
    void menu(std::uint32_t, std::uint32_t, std::vector<Overlay>&) override {}
    bool menu_start(const InputState&, const WidgetInput&) override { return false; }
    CameraEffect camera_effect(const World&) override { return {}; }
    std::optional<MusicChange> music_for(const World&) override { return std::nullopt; }
    WindowPrefs window_prefs() override { return {}; }
};

TEST(GameInterface, DefaultsKeepOneViewAndNoSceneSwitch) {
    QuietGame quiet;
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
    EXPECT_NE(won, Outcome::won(0));
}

TEST(GameInterface, BuildArgsBorrowItsLists) {
    const std::vector<PlayerId> computers{1};
    auto map = Terrain::from_parts(1, 1, 1, 0, {engine_assets::terrain::Ground::Earth}, {0}, {0}, {0});
    ASSERT_TRUE(map.ok());
    const BuildArgs args{*map, computers, {}, 7, 60, 1};
    EXPECT_EQ(args.computers.size(), 1u);
    EXPECT_TRUE(args.levels.empty());
    EXPECT_EQ(args.swap_starts & 1u, 1u);
    QuietGame game;
    const auto built = game.build(args);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().code(), engine_core::ErrorCode::MapNotPlayable);
}

}  // namespace
