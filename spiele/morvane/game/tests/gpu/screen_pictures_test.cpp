// Pictures of what the window shows, drawn offscreen on lavapipe the way the
// window draws them: the options screen over a paused match, and the ambient
// sway over the ground.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/app/blended_batch.hpp"
#include "engine/gpu/target.hpp"
#include "engine/gpu/tests/gpu_test_support.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/overlay_layers.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/render/ttf_font.hpp"
#include "spiele/morvane/game/optionen.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"
#include "spiele/morvane/game/tests/widgets_fixture.hpp"

namespace morvane::testing {
namespace {

using engine_gpu::context::GpuContext;
using engine_gpu::target::RenderTarget;
using engine_render::sheet::SpriteSheet;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite_renderer::SpriteRenderer;
using engine_render::text::Overlay;

// Both tests start from this colour, and the sway test works out its expected pixel from the same
// three numbers, so a change here moves the drawn ground and the expectation together.
constexpr std::array<std::uint8_t, 3> kGround{10, 20, 30};

// Paints the sheet for the grid of the game's own default view. The tall_cells flag has to be set
// before g.sheet gets the grid, since the cells are painted from what the grid says at that
// moment.
SpriteSheet game_sheet(game::Morvane& g) {
    const auto view = engine_core::expect(g.default_view(), "the game has a view");
    auto grid = engine_render::iso::IsoGrid::with_kind(view.grid_kind, view.tile_size[0],
                                                       view.tile_size[1]);
    if (g.tall_cells()) grid.tall_cells = true;
    return engine_core::expect(g.sheet(grid), "the game's sheet paints");
}

// Draws an empty batch, so what remains is the clear colour at full opacity. This wipes whatever
// an earlier picture left in the target.
void clear(const GpuContext& ctx, SpriteRenderer& renderer, const SpriteSheet& sheet,
           const RenderTarget& target) {
    const auto [w, h] = target.size();
    renderer.draw(ctx, target, engine_render::camera::pixel_space_matrix(w, h),
                  SpriteBatch::build({}, sheet, w, h, true),
                  engine_render::text::rgba(kGround[0], kGround[1], kGround[2], 255));
}

/// The items over the plain ground, drawn as the window draws its overlay.
std::vector<std::uint8_t> overlay_picture(const GpuContext& ctx, const RenderTarget& target,
                                          const SpriteSheet& sheet,
                                          std::span<const Overlay> items) {
    const auto [w, h] = target.size();
    const SpriteSheet font = engine_render::text::font_sheet();
    const SpriteSheet ttf_sheet =
        engine_core::expect(engine_render::ttf_font::ttf_font_sheet(), "ttf sheet");
    // Each renderer is created for one sheet, so the game sheet, the bitmap font and the TrueType
    // font need three of them, all aimed at the same target.
    SpriteRenderer sprites =
        engine_core::expect(SpriteRenderer::create(ctx, sheet, target), "renderer");
    SpriteRenderer bitmap =
        engine_core::expect(SpriteRenderer::create(ctx, font, target), "renderer");
    SpriteRenderer ttf =
        engine_core::expect(SpriteRenderer::create(ctx, ttf_sheet, target), "renderer");
    // The ground has to be laid before the layers. The options test takes two pictures with one
    // target, and without this step the second would still hold the first.
    clear(ctx, sprites, sheet, target);
    std::vector<engine_render::sprite::SpriteQuad> scratch;
    engine_render::overlay_layers::draw_layers(
        ctx, target, w, h, items, std::nullopt,
        {bitmap, font, sprites, sheet, &ttf, &ttf_sheet, engine_render::sprite::BlendMode::Alpha},
        scratch);
    return target.read_rgba8(ctx);
}

class ScreenPictures : public engine_gpu::testing::GpuTest {};

// Paused at 1920 x 1080 with the options screen open, the panel covers the
// sidebar: inside the panel the picture is the options screen alone.
TEST_F(ScreenPictures, OptionsPanelCoversTheSidebar) {
    // The game object is shared between tests, so input state left by an earlier one is reset
    // before the fields this picture depends on are set.
    game::Morvane& g = reset_input_side(shared_game());
    g.ui_scale = 0;
    g.options_tab = 3;
    const World world = builtin_match();
    g.paused = true;
    g.options_open = true;
    constexpr std::uint32_t W = 1920, H = 1080;
    std::vector<Overlay> hud;
    g.overlay(world, W, H, hud);
    std::vector<Overlay> screen;
    // The same screen is drawn again into a list of its own, at the same size and with the same
    // game state, to compare with the end of the full HUD.
    game::draw_controls(g, W, H, screen);
    // Besides showing that the HUD holds more than the options screen, this keeps last() within
    // its precondition: the count may not exceed the span's size.
    ASSERT_GT(hud.size(), screen.size());
    const std::span<const Overlay> alone = std::span<const Overlay>(hud).last(screen.size());
    ASSERT_TRUE(std::equal(alone.begin(), alone.end(), screen.begin()))
        << "the options screen comes last";
    // The first item of the options screen has to be its background rectangle, because its bounds
    // decide below which pixels count as covered.
    const auto* panel = screen.front().as<Overlay::Rect>();
    ASSERT_NE(panel, nullptr);
    // The sidebar starts at 1920 - 280 = 1640. A panel ending at or before that column would leave
    // no inside pixel to compare, and the loop would prove nothing.
    ASSERT_GT(panel->x + static_cast<std::int32_t>(panel->width),
              static_cast<std::int32_t>(W - 280))
        << "the panel reaches over the sidebar";

    const SpriteSheet sheet = game_sheet(g);
    GpuContext ctx = engine_core::expect(GpuContext::new_headless(), "headless context");
    const RenderTarget target = engine_core::expect(RenderTarget::create(ctx, W, H), "target");
    // Sheet, target and size are the same for both pictures, so a differing pixel can come only
    // from the items drawn before the options screen.
    const std::vector<std::uint8_t> over_match = overlay_picture(ctx, target, sheet, hud);
    const std::vector<std::uint8_t> by_itself = overlay_picture(ctx, target, sheet, screen);
    g.paused = false;
    g.options_open = false;

    std::size_t differ = 0;
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = W - 280; x < W; ++x) {
            // Four bytes per pixel, row after row: pixel (1640, 0) starts at byte 1640 * 4 = 6560.
            const std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4;
            // The right and bottom edges are exclusive. The comparison is signed because the
            // panel's position is.
            const bool inside =
                static_cast<std::int32_t>(x) >= panel->x &&
                static_cast<std::int32_t>(x) < panel->x + static_cast<std::int32_t>(panel->width) &&
                static_cast<std::int32_t>(y) >= panel->y &&
                static_cast<std::int32_t>(y) < panel->y + static_cast<std::int32_t>(panel->height);
            const bool same = std::equal(over_match.begin() + at, over_match.begin() + at + 4,
                                         by_itself.begin() + at);
            if (inside) {
                // A fatal check, so that one uncovered area ends the test at its first pixel
                // instead of reporting thousands.
                ASSERT_TRUE(same) << "a sidebar pixel shows through the panel at " << x << "," << y;
            } else {
                differ += !same;
            }
        }
    }
    // Guards against a false pass: if no sidebar were drawn at all, the pixels inside the panel
    // would match as well.
    EXPECT_GT(differ, 1000u) << "beside the panel the sidebar is drawn";
}

// The swaying crowns are faint: blended over the ground, never a solid square,
// also where no prop picture is drawn beneath them.
TEST_F(ScreenPictures, SwayIsBlendedOverTheGround) {
    game::Morvane& g = reset_input_side(shared_game());
    const World world = empty_world();
    std::vector<look::PropInstance> props{{8, 8, 1u << 30, 0}};
    // The single test prop takes the place of the shared game's props for one call. The swap back
    // comes before the first ASSERT, which would leave the test and keep the wrong props in place.
    std::swap(g.props, props);
    constexpr std::uint32_t W = 320, H = 200;
    const auto quads = g.effect_sprites(world, view_on(8, 8, W, H), 4);
    std::swap(g.props, props);
    ASSERT_EQ(quads.size(), 1u);
    const auto sway = quads.front();
    ASSERT_EQ(sway.tint[0], 104);
    // An alpha below 64 of 255 keeps the crown at about a quarter of full strength or less.
    ASSERT_LT(sway.tint[3], 64);

    const SpriteSheet sheet = game_sheet(g);
    GpuContext ctx = engine_core::expect(GpuContext::new_headless(), "headless context");
    const RenderTarget target = engine_core::expect(RenderTarget::create(ctx, W, H), "target");
    SpriteRenderer renderer =
        engine_core::expect(SpriteRenderer::create(ctx, sheet, target), "renderer");
    // Blending mixes with what is already in the target, so the ground must be there before
    // draw_overlay runs.
    clear(ctx, renderer, sheet, target);
    renderer.draw_overlay(ctx, target, engine_render::camera::pixel_space_matrix(W, H),
                          engine_app::shell::blended_batch(quads, sheet, W, H));
    const auto pixels = target.read_rgba8(ctx);
    // The sample is taken in the middle of the quad, away from its edges.
    const std::uint32_t cx = static_cast<std::uint32_t>(sway.x) + sway.width / 2;
    const std::uint32_t cy = static_cast<std::uint32_t>(sway.y) + sway.height / 2;
    const std::size_t at = (static_cast<std::size_t>(cy) * W + cx) * 4;
    const float alpha = static_cast<float>(sway.tint[3]) / 255.0f;
    // With a tint alpha of 51, for example, red would come to 104 * 0.2 + 10 * 0.8 = 28.8, while a
    // solid square would read 104.
    for (int c = 0; c < 3; ++c) {
        // The effect cell is white: the tint's colour at the tint's strength.
        const float want = static_cast<float>(sway.tint[c]) * alpha +
                           static_cast<float>(kGround[c]) * (1.0f - alpha);
        // The tolerance leaves room for rounding to whole bytes. It stays far below the gap to a
        // solid square: at the highest alpha allowed above, 63, the blended red is only about 33.
        EXPECT_NEAR(static_cast<float>(pixels[at + c]), want, 2.5f) << "channel " << c;
    }
}

}  // namespace
}  // namespace morvane::testing
