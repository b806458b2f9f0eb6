// Windowed play in a real window: a small game opens its menu, starts a match
// from it, draws a few frames (directly and through the compositor) and quits.
#include "engine/app/tests/gpu/shell_window_fixture.hpp"

namespace {

using namespace engine_app::game;
using engine_app::testing::PlainGame;
using engine_app::shell::PlaySettings;

class WindowGame final : public engine_app::testing::PlainGame {
public:
    Result<World> build(const BuildArgs& args) override {
        ++builds;
        return PlainGame::build(args);
    }
    // Some match frames go through the bloom passes, some through the lighting
    // passes, one through both; the others are drawn directly.
    std::optional<BloomParams> bloom(const World&) override {
        if (match_frames % 2 == 1) return BloomParams{};
        return std::nullopt;
    }
    std::optional<Lighting> lighting(const World&, const IsoView&) override {
        if (match_frames % 3 != 0) return std::nullopt;
        Lighting lit;
        engine_render::lighting::PointLight light;
        light.center = {100.0f, 80.0f};
        light.range = 60.0f;
        lit.lights.push_back(light);
        lit.ambient = {0.3f, 0.3f, 0.3f};
        return lit;
    }
    void overlay(const World&, std::uint32_t, std::uint32_t, std::vector<Overlay>& out) override {
        ++overlays;
        out.push_back(Overlay::Text{"Lage", 4, 4, 1, engine_render::text::kWhite, false});
    }
    bool starts_in_menu() const override { return true; }
    void menu(std::uint32_t, std::uint32_t, std::vector<Overlay>& out) override {
        ++menus;
        Overlay::Button start;
        start.label = "Start";
        start.id = 100;
        start.x = 10;
        start.y = 10;
        start.width = 80;
        start.height = 20;
        out.push_back(start);
    }
    bool menu_start(const InputState&, const WidgetInput&) override { return ++menu_frames == 3; }
    WindowPrefs window_prefs() override {
        WindowPrefs prefs;
        prefs.quit = match_frames >= 6;
        return prefs;
    }
    std::vector<View> views() override {
        ++match_frames;
        return Game::views();
    }

    int builds = 0;
    int menus = 0;
    int overlays = 0;
    int menu_frames = 0;
    int match_frames = 0;
};

class ShellWindow : public engine_app::testing::ShellWindowTest {};

TEST_F(ShellWindow, MenuThenMatchThenQuit) {
    view.background = {20, 30, 40};
    WindowGame game;
    const auto result = engine_app::shell::run_windowed(game, play_settings());
    skip_without_window(result);
    if (IsSkipped()) return;
    ASSERT_TRUE(result.ok()) << result.error().to_text();
    EXPECT_EQ(game.builds, 1);
    EXPECT_GE(game.menus, 1);
    EXPECT_GE(game.overlays, 1);
    EXPECT_GE(game.match_frames, 6);
}

}  // namespace
