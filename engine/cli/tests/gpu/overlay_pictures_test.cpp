// The HUD and menu pictures: a small game whose overlay and menu append a few
// items of each drawn kind, checked pixel by pixel on lavapipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/app/tests/plain_game.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/cmd_shot_overlay.hpp"
#include "engine/core/image.hpp"
#include "engine/core/text.hpp"
#include "engine/gpu/tests/gpu_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine_app::game;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;
using engine_render::text::rgba;

// The colours are packed by the same rgba() that at() uses for pixels read back, so a pixel check
// is one integer comparison.
constexpr std::uint32_t kRed = rgba(255, 0, 0, 255);
constexpr std::uint32_t kBlue = rgba(0, 0, 255, 255);
constexpr std::uint32_t kYellow = rgba(255, 255, 0, 255);
constexpr std::uint32_t kGreen = rgba(0, 255, 0, 255);

/// The terrain atlas with one green cell appended (the icon); HUD and menu
/// items of every kind the pictures treat apart.
class BoardGame : public engine_app::testing::SkirmishGame {
  public:
    // Set by sheet() to the index that append() returns and read by overlay() and menu(). Until
    // sheet() has run it is 0, which is a terrain cell and not the green one.
    std::uint32_t icon_cell = 0;
    // Counts the calls of default_view(), which is const, hence mutable. The refusal cases read it
    // to tell which size check comes before the view is asked for.
    mutable int views_asked = 0;

    // Has to equal the game name in the scene's simulation section.
    std::string_view name() const override { return "Tafel"; }
    // Size and background repeat the values written by SceneDir::scene(). The menu picture has no
    // scene file, so its background pixel can only come from here.
    Result<TerrainViewSpec> default_view() const override {
        ++views_asked;
        TerrainViewSpec v;
        v.tile_size = {32, 16};
        v.size = {64, 48};
        v.background = {10, 20, 30};
        return v;
    }
    // Takes the terrain sheet of the base class, builds a second sheet whose cell 0 is solid green
    // and appends it. A failure in any step returns early through the ENGINE_TRY macros.
    Result<SpriteSheet> sheet(const IsoGrid& grid) override {
        ENGINE_TRY_ASSIGN(SpriteSheet sheet, SkirmishGame::sheet(grid));
        // Cell size and column count are taken from the terrain sheet so that both sheets share
        // one grid; a single row is enough for the one icon.
        ENGINE_TRY_ASSIGN(SpriteSheet green,
                          SpriteSheet::create(sheet.cell_width, sheet.cell_height, sheet.columns, 1));
        std::vector<std::uint8_t> cell;
        // One opaque green RGBA quadruple per pixel, so the buffer holds cell_width * cell_height
        // * 4 bytes.
        for (std::uint32_t i = 0; i < sheet.cell_width * sheet.cell_height; ++i) {
            cell.insert(cell.end(), {0, 255, 0, 255});
        }
        ENGINE_TRY(green.paint_cell(0, cell));
        ENGINE_TRY_ASSIGN(icon_cell, sheet.append(green));
        return sheet;
    }
    // The items are set apart from each other so that the test can count each one in its own
    // rectangle: the top row starts them at x = 0, 10, 20 and 30, and the "W" sits lower at (40,
    // 20).
    void overlay(const World&, std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out) override {
        EXPECT_EQ(width, 64u);
        EXPECT_EQ(height, 48u);
        out.push_back(Overlay::Rect{0, 0, 8, 8, kRed});
        out.push_back(Overlay::Text{"A", 10, 0, 1, kBlue, false});
        // Two source pixels in one row are stretched to 4 x 2, so the top left pixel (20, 0) is
        // blue and the bottom right one (23, 1) yellow.
        out.push_back(Overlay::Image{{kBlue, kYellow}, 20, 0, 4, 2, 2, 1});
        out.push_back(Overlay::Icon{30, 0, 6, icon_cell});
        // The last flag selects the TrueType font; the "A" above passes false and gets the bitmap
        // font.
        out.push_back(Overlay::Text{"W", 40, 20, 1, kRed, true});
    }
    bool starts_in_menu() const override { return true; }
    // The buttons cover x 0 to 19 and x 0 to 39, and the icon ends at x = 55. The corner pixel
    // (63, 47) therefore stays free to show the background.
    void menu(std::uint32_t, std::uint32_t, std::vector<Overlay>& out) override {
        out.push_back(Overlay::Button{"X", 1, 0, 0, 20, 20, false});
        out.push_back(Overlay::Button{"OK", 2, 0, 24, 40, 24, true});
        out.push_back(Overlay::Icon{50, 0, 6, icon_cell});
    }
};

// Pixels lie row by row with four bytes each: (20, 0) starts at byte 80. Widening y first keeps
// the product out of 32-bit arithmetic. There is no range check, so x and y must lie inside the
// image.
std::uint32_t at(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return rgba(image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]);
}

/// Pixels of one colour inside a rectangle.
int count(const Rgba8Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
          std::uint32_t colour) {
    // Each comparison adds 0 or 1. The match is exact, so a blended edge pixel does not count, and
    // the rectangle must lie within the image.
    int n = 0;
    for (std::uint32_t y = y0; y < y0 + h; ++y)
        for (std::uint32_t x = x0; x < x0 + w; ++x) n += at(image, x, y) == colour;
    return n;
}

struct SceneDir {
    // The process id keeps test processes that run at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("cli-overlay-" + std::to_string(::getpid()));
    SceneDir() {
        // A directory left over under the same process id would otherwise mix old files into this
        // run.
        fs::remove_all(dir);
        fs::create_directories(dir);
        using engine_assets::terrain::Ground;
        // The stream is a temporary, so the map is flushed and closed at the end of the statement,
        // before a scene that names it is read.
        std::ofstream(dir / "a.map") << engine_core::expect(
                                            engine_assets::terrain::Terrain::from_parts(
                                                3, 3, 1, 1, std::vector<Ground>(9, Ground::Earth),
                                                std::vector<std::uint8_t>(9, 0), {0}, {4}),
                                            "map")
                                            .to_text();
    }
    ~SceneDir() {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The simulation text is pasted in as it is, so it must bring its own trailing comma, or be ""
    // for a scene without a game. Files of different names stand side by side.
    fs::path scene(const std::string& name, const std::string& simulation) const {
        std::ofstream(dir / name) << "(format: 1, name: \"tafel\", " << simulation
                                  << "view: Some((terrain: \"a.map\", tile_size: (32, 16), center_tile: (1, 1), "
                                     "size: (64, 48), layers: [Ground], background: (10, 20, 30))))";
        return dir / name;
    }
};

class OverlayPicturesGpu : public engine_gpu::testing::GpuTest {};

TEST_F(OverlayPicturesGpu, HudDrawsEveryKindOverTheScene) {
    SceneDir d;
    const fs::path scene = d.scene("s.ron", "simulation: Some((game: \"Tafel\", seed: 3, rate_hz: 60)), ");
    BoardGame game;
    // The last argument is the simulation step to draw; the game must be passed because the scene
    // asks for it by name.
    auto hud = engine_cli::cmd_shot::render_scene_hud(scene, {}, std::nullopt, &game, 1);
    ASSERT_TRUE(hud.ok()) << hud.error().to_text();
    ASSERT_EQ(hud->width, 64u);
    ASSERT_EQ(hud->height, 48u);
    // 8 x 8 pixels, all of them pure red.
    EXPECT_EQ(count(*hud, 0, 0, 8, 8, kRed), 64);           // the rectangle
    EXPECT_EQ(at(*hud, 11, 0), kBlue);                      // top row of the bitmap "A"
    EXPECT_EQ(count(*hud, 10, 0, 6, 8, kBlue), 18);         // every set bit of "A"
    EXPECT_EQ(at(*hud, 20, 0), kBlue);                      // the image, stretched
    EXPECT_EQ(at(*hud, 23, 1), kYellow);
    EXPECT_EQ(count(*hud, 30, 0, 6, 6, kGreen), 36);        // the icon
    // Only pure red counts, so softened glyph edges drop out; hence a lower bound where the bitmap
    // "A" has an exact count.
    EXPECT_GT(count(*hud, 40, 20, 12, 18, kRed), 10);       // the TrueType "W"
    // Away from the items the picture is the plain scene.
    auto plain = engine_cli::cmd_shot::render_scene(scene, {}, std::nullopt, false, &game, 1);
    ASSERT_TRUE(plain.ok()) << plain.error().to_text();
    // Rows 40 to 47 lie below every item, since the rectangle searched for the "W" ends at row 37.
    for (std::uint32_t y = 40; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) ASSERT_EQ(at(*hud, x, y), at(plain->image, x, y)) << x << "," << y;

    // The game is still passed here, so the refusal comes from the scene's missing simulation
    // section.
    const fs::path gameless = d.scene("n.ron", "");
    auto refused = engine_cli::cmd_shot::render_scene_hud(gameless, {}, std::nullopt, &game, 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(refused.error().message(), "the scene " + engine_core::text::display_path(gameless) +
                                             " names no game, and a HUD needs a world to read");
}

TEST_F(OverlayPicturesGpu, MenuDrawsOverTheBackground) {
    BoardGame game;
    auto menu = engine_cli::cmd_shot::render_menu(game, 64, 48);
    ASSERT_TRUE(menu.ok()) << menu.error().to_text();
    // Outside both buttons and the icon: the background of default_view(), made opaque.
    EXPECT_EQ(at(*menu, 63, 47), rgba(10, 20, 30, 255));
    EXPECT_EQ(at(*menu, 0, 0), rgba(44, 54, 61, 255));       // body of the bitmap button
    EXPECT_EQ(at(*menu, 1, 5), rgba(31, 38, 44, 255));       // its face
    // The rectangle is the button's 20 x 20 area less two pixels on each side, which leaves its
    // border out of the count.
    EXPECT_GT(count(*menu, 2, 2, 16, 16, engine_render::text::kWhite), 10);  // its label "X"
    EXPECT_GT(count(*menu, 8, 27, 24, 18, engine_render::text::kWhite), 20); // the TrueType label "OK"
    EXPECT_EQ(count(*menu, 50, 0, 6, 6, kGreen), 36);

    struct Case {
        std::uint32_t w, h;
        const char* message;
    };
    const Case refusals[] = {
        {0, 5, "width and height must both be at least 1 pixel, got 0x5"},
        {3000, 5,
         "width and height must not exceed 2048 pixels, the limit this engine currently requests from the "
         "graphics device; got 3000x5"},
    };
    for (const Case& c : refusals) {
        // Reset for each case, because the successful menu picture above may already have asked
        // for the view.
        game.views_asked = 0;
        auto refused = engine_cli::cmd_shot::render_menu(game, c.w, c.h);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code(), ErrorCode::InvalidDimensions);
        EXPECT_EQ(refused.error().message(), c.message);
        // An empty size is refused before the view is asked for, so the count stays 0. The size
        // 3000 x 5 is refused only after one call.
        EXPECT_EQ(game.views_asked, c.w == 0 ? 0 : 1);
    }
}

}  // namespace
