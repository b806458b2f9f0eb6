/*
 * Draws small sprite batches on a headless GPU context and checks the pixels read back, the number
 * of draw calls, the size of the vertex pool and the counters of copied and moved pictures. The
 * fixture sets up a context, two tiny sheets, an 8 by 4 target and a renderer; larger scenes
 * create their own sheets, target and renderer on the same context. Simple scenes are compared
 * with exact colours. Complex ones are drawn through the batched path, read back, drawn again one
 * sprite at a time into the same target and compared byte for byte, so the read between the two
 * draws is essential.
 */
#include "engine/render/sprite_renderer.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "engine/gpu/target.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/terrain_view.hpp"
#include "gpu_test_support.hpp"

namespace {

using engine_gpu::context::GpuContext;
using engine_gpu::target::RenderTarget;
using engine_render::camera::pixel_space_matrix;
using engine_render::sheet::SpriteSheet;
using engine_render::sprite::BlendMode;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite::SpriteQuad;
using engine_render::sprite_renderer::side_by_side_viewports;
using engine_render::sprite_renderer::SpriteRenderer;
using engine_render::sprite_renderer::Viewport;

// The widths are whole pixels and the last viewport takes the remainder: 1001 / 3 is 333, so the
// third starts at 666 and is 335 wide, which leaves no uncovered column. No viewports gives an
// empty list, not a division by zero. This needs no GPU, so it stands outside the fixture.
TEST(Viewports, SideBySide) {
    EXPECT_EQ(side_by_side_viewports(1001, 500, 3),
              (std::vector<Viewport>{{0, 0, 333, 500}, {333, 0, 333, 500}, {666, 0, 335, 500}}));
    EXPECT_EQ(side_by_side_viewports(1001, 500, 1), (std::vector<Viewport>{{0, 0, 1001, 500}}));
    EXPECT_TRUE(side_by_side_viewports(1001, 500, 0).empty());
}

/// The target's pixel space moved by (x, y) pixels, as a camera moves it.
engine_render::camera::Mat4 moved_by(std::uint32_t width, std::uint32_t height, float x, float y) {
    auto m = pixel_space_matrix(width, height);
    // Elements 12 to 15 hold the translation. Adding the first column times x and the second times
    // y multiplies a shift in from the right, so x and y count in target pixels, before the
    // projection scales them.
    for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * x + m[4 + row] * y;
    return m;
}

// A sheet's index in `sheets` is the number that a quad carries in its `sheet` field, so tests
// that swap or reload sheets must hand the same list to the batch and to the renderer.
class SpriteDrawing : public engine_gpu::testing::GpuTest {
protected:
    // The base class goes first, then the context, and the target before the renderer, which takes
    // it as an argument. A failed ASSERT leaves this method early; the test body is then skipped
    // but TearDown still runs, which is why the members are optionals that can be reset while
    // empty.
    void SetUp() override {
        GpuTest::SetUp();
        auto c = GpuContext::new_headless();
        ASSERT_TRUE(c.ok()) << c.error().to_text();
        ctx.emplace(std::move(c).value());
        // Sheet 0: cell 0 opaque red, cell 1 texels with alpha 127 (never drawn);
        // sheet 1: one opaque green cell.
        auto s0 = SpriteSheet::create(2, 2, 2, 1).value();
        std::vector<std::uint8_t> red, faint;
        for (int i = 0; i < 4; ++i) {
            red.insert(red.end(), {255, 0, 0, 255});
            faint.insert(faint.end(), {0, 0, 255, 127});
        }
        ASSERT_TRUE(s0.paint_cell(0, red).ok());
        ASSERT_TRUE(s0.paint_cell(1, faint).ok());
        auto s1 = SpriteSheet::create(2, 2, 1, 1).value();
        // Sixteen bytes are the four RGBA texels of the single 2 by 2 cell. The vector is replaced
        // whole, so its length has to match the sheet's size.
        s1.pixels = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
        sheets = {s0, s1};
        auto t = RenderTarget::create(*ctx, 8, 4);
        ASSERT_TRUE(t.ok());
        target.emplace(std::move(t).value());
        auto r = SpriteRenderer::new_multi(*ctx, sheets, *target);
        ASSERT_TRUE(r.ok()) << r.error().to_text();
        renderer.emplace(std::move(r).value());
    }
    // What was made from the context is released before the context itself, and the base class is
    // torn down last, in the reverse of SetUp.
    void TearDown() override {
        renderer.reset();
        target.reset();
        ctx.reset();
        GpuTest::TearDown();
    }
    // Sorts and builds for the fixture's 8 by 4 target. The blend mode is no argument of the
    // build, so it is set on the finished batch. The quads come by value, so a test can pass the
    // same list several times.
    SpriteBatch batch(std::vector<SpriteQuad> quads, BlendMode blend = BlendMode::Opaque) {
        auto b = SpriteBatch::build_multi(std::move(quads), std::span<const SpriteSheet>(sheets), 8, 4, false);
        b.blend = blend;
        return b;
    }
    // Each quad is two columns wide and as high as the target, so x values 0, 2, 4 and 6 fill it
    // without overlap. Quads share the rest of their sort key; a test that needs a definite order
    // gives each one its own tie.
    static SpriteQuad quad(std::int32_t x, std::uint32_t cell, std::uint8_t sheet, std::uint8_t alpha = 255,
                           std::uint32_t tie = 0) {
        SpriteQuad q;
        q.x = x;
        q.y = 0;
        q.width = 2;
        q.height = 4;
        q.cell = cell;
        q.sheet = sheet;
        q.tint = {255, 255, 255, alpha};
        q.key.tie = tie;
        return q;
    }
    // The row length of 8 is fixed here, so this reads pictures of the fixture's target size only;
    // pixel (3, 2) starts at byte (2 * 8 + 3) * 4 = 76. Nothing checks the range.
    std::array<std::uint8_t, 4> at(const std::vector<std::uint8_t>& px, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 8 + x) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
    // Unlike the packed clear colour given to `draw`, this sets the alpha as well, which lets a
    // test see whether a draw changes it. The pass is submitted at once so that it comes before
    // the draw under test.
    void clear_to(std::array<float, 4> rgba) {
        engine_gpu::encoder::CommandEncoder enc(*ctx);
        target->begin_clear_pass(enc, {rgba[0], rgba[1], rgba[2], rgba[3]});
        enc.submit();
    }
    /// Draws `quads` with `r` under every matrix and blend mode, clearing to `clear`,
    /// and expects per-sprite drawing (the reference) to give the same picture.
    void expect_like_per_sprite(SpriteRenderer& r, RenderTarget& t,
                                const std::vector<SpriteQuad>& quads,
                                const std::vector<SpriteSheet>& sheets_drawn,
                                std::initializer_list<engine_render::camera::Mat4> matrices,
                                std::uint32_t clear, const std::string& what) {
        // The size comes from the target, so the batch is built for the picture that is compared
        // even where it differs from the fixture's 8 by 4.
        const auto [width, height] = t.size();
        for (const auto& m : matrices) {
            for (BlendMode mode : {BlendMode::Opaque, BlendMode::Alpha, BlendMode::Additive}) {
                auto b = SpriteBatch::build_multi(quads, std::span<const SpriteSheet>(sheets_drawn),
                                                  width, height, false);
                b.blend = mode;
                r.draw(*ctx, t, m, b, clear);
                // Both ways draw into the same target, so the first picture must be copied out
                // before the second draw replaces it.
                const auto drawn = t.read_rgba8(*ctx);
                r.draw_per_sprite(*ctx, t, m, b, clear);
                // On a mismatch the message tells the blend mode, the horizontal scale and the two
                // translations, which together pick out the matrix that failed.
                EXPECT_EQ(t.read_rgba8(*ctx), drawn) << what << " " << static_cast<int>(mode) << " "
                                                     << m[0] << " " << m[12] << " " << m[13];
            }
        }
    }
    // Declared first and so destroyed last, after the objects that were made from it.
    std::optional<GpuContext> ctx;
    std::vector<SpriteSheet> sheets;
    std::optional<RenderTarget> target;
    std::optional<SpriteRenderer> renderer;
};

TEST_F(SpriteDrawing, EmptyBatchesClearOrKeep) {
    // An empty batch still clears. The clear colour is packed with red in the lowest byte:
    // 0x336699 comes back as red 0x99, green 0x66, blue 0x33.
    renderer->draw(*ctx, *target, pixel_space_matrix(8, 4), batch({}), 0x00336699u | 0xff000000u);
    auto px = target->read_rgba8(*ctx);
    EXPECT_EQ(at(px, 0, 0), (std::array<std::uint8_t, 4>{0x99, 0x66, 0x33, 255}));
    // An overlay has no clear colour, so with nothing to draw the whole picture must stay byte for
    // byte as it was.
    renderer->draw_overlay(*ctx, *target, pixel_space_matrix(8, 4), batch({}));
    EXPECT_EQ(target->read_rgba8(*ctx), px);
}

TEST_F(SpriteDrawing, BlendModesAndCutOut) {
    const auto m = pixel_space_matrix(8, 4);
    // 0.2 of 255 is 51. The alpha starts at 0 so that a draw which wrote alpha would show up in
    // the comparison.
    const std::array<std::uint8_t, 4> grey{51, 51, 51, 0};
    for (BlendMode mode : {BlendMode::Opaque, BlendMode::Alpha, BlendMode::Additive}) {
        clear_to({0.2f, 0.2f, 0.2f, 0.0f});
        // A transparent-tinted red quad, a cut-out quad and a green quad.
        renderer->draw_overlay(*ctx, *target, m,
                               batch({quad(0, 0, 0, 0, 1), quad(2, 1, 0, 255, 2), quad(4, 0, 1, 255, 3)}, mode));
        auto px = target->read_rgba8(*ctx);
        // Opaque ignores the tint's alpha of 0 and paints the red quad in full, while the two
        // other modes weigh the colour by that alpha and so leave the grey.
        if (mode == BlendMode::Opaque) {
            EXPECT_EQ(at(px, 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 0}));  // colour painted, alpha kept
            EXPECT_EQ(at(px, 4, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 0}));
        } else {
            EXPECT_EQ(at(px, 0, 0), grey) << static_cast<int>(mode);
        }
        EXPECT_EQ(at(px, 2, 1), grey) << "alpha below 128 never reaches the target";
        // Column 7 lies beyond the last quad, which ends at column 5, so it shows that nothing
        // spills over.
        EXPECT_EQ(at(px, 7, 3), grey);
    }
}

TEST_F(SpriteDrawing, RunsPerSheetAndPerSpriteDrawingAgree) {
    const auto m = pixel_space_matrix(8, 4);
    // The sheets alternate 0, 1, 0, 1, 0 in tie order, so no two neighbours share a sheet and
    // every run is one sprite long. The last quad starts at -1 and has just column 0 on the
    // target; it must be kept and still counts among the five.
    std::vector<SpriteQuad> quads{quad(0, 0, 0, 255, 1), quad(2, 0, 1, 255, 2), quad(4, 0, 0, 255, 3),
                                  quad(6, 0, 1, 255, 4), quad(-1, 0, 0, 255, 5)};
    renderer->draw(*ctx, *target, m, batch(quads), 0);
    const auto batched = target->read_rgba8(*ctx);
    EXPECT_EQ(renderer->draw_per_sprite(*ctx, *target, m, batch(quads), 0), 5u);
    EXPECT_EQ(target->read_rgba8(*ctx), batched);
    // Column 3 belongs to the green quad at 2. The alpha of 255 comes from the clear, although the
    // packed colour is 0, because Opaque drawing leaves the target's alpha alone.
    EXPECT_EQ(at(batched, 3, 2), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(renderer->draw_per_sprite(*ctx, *target, m, batch({}), 0), 0u);
}

TEST_F(SpriteDrawing, VertexPoolGrowsOnlyWhenNeeded) {
    const auto m = pixel_space_matrix(8, 4);
    // The quads all lie on the same spot and differ only in their tie; this test is about how many
    // there are, not about the picture.
    const auto many = [](std::size_t n) {
        std::vector<SpriteQuad> q(n, quad(0, 0, 0));
        for (std::size_t i = 0; i < n; ++i) q[i].key.tie = static_cast<std::uint32_t>(i);
        return q;
    };
    renderer->draw(*ctx, *target, m, batch(many(1000)), 0);
    // The capacity is in bytes: 1000 quads of 6 vertices at 36 bytes each make 216000. Ten quads
    // must fit into the same buffer without shrinking it, and 2000 need twice as much.
    EXPECT_EQ(renderer->pool().capacity(), 216000u);
    renderer->draw(*ctx, *target, m, batch(many(10)), 0);
    EXPECT_EQ(renderer->pool().capacity(), 216000u);
    renderer->draw(*ctx, *target, m, batch(many(2000)), 0);
    EXPECT_EQ(renderer->pool().capacity(), 432000u);
}

TEST_F(SpriteDrawing, ViewportsAndImages) {
    const auto m = pixel_space_matrix(8, 4);
    // The matrix spans eight pixels, but the viewport is four columns wide from column 4 on, so
    // positions are halved across and then shifted right.
    renderer->draw_in_viewport(*ctx, *target, {4, 0, 4, 4}, m, batch({quad(0, 0, 1)}),
                               std::array<std::uint8_t, 3>{0, 0, 0});
    auto px = target->read_rgba8(*ctx);
    // Scaled into the right half: the green quad covers columns 4 and 5.
    EXPECT_EQ(at(px, 4, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    // The left half lies outside the viewport and still has the clear colour, with an alpha of 255
    // that the three-byte colour does not carry.
    EXPECT_EQ(at(px, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    const std::vector<std::uint8_t> image{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255};
    // A 2 by 2 image needs 16 bytes. Given 12, the call must leave the picture alone and not read
    // past the end of the span.
    renderer->draw_image(*ctx, *target, m, 0, 0, 2, 2, 2, 2, std::span(image).first(12));
    EXPECT_EQ(target->read_rgba8(*ctx), px) << "three pixels for a 2x2 image draw nothing";
    renderer->draw_image(*ctx, *target, m, 0, 0, 2, 2, 2, 2, image);
    px = target->read_rgba8(*ctx);
    // Image pixels go row by row from the top, so target pixel (1, 1) shows the fourth one.
    EXPECT_EQ(at(px, 1, 1), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
    // The image is kept on the GPU between frames, but never shown stale: the
    // same pixels again, then one pixel changed, then the same bytes at another size.
    struct Step {
        std::vector<std::uint8_t> pixels;
        std::uint32_t width, height;
        std::array<std::uint8_t, 4> at_0_1, at_1_1;
    };
    auto changed = image;
    // Byte 12 is the red of the fourth pixel, the one shown at (1, 1), so a single changed byte
    // must be enough to replace the kept image.
    changed[12] = 200;
    // The last step has the same 16 bytes as the one before, only as 4 by 1, so comparing bytes
    // alone would show the wrong picture. Squeezed into two columns, the pixel centres fall at
    // 0.25 * 4 = 1 and 0.75 * 4 = 3, which picks the second and the fourth pixel in both rows.
    const Step steps[] = {{image, 2, 2, {70, 80, 90, 255}, {1, 2, 3, 255}},
                          {changed, 2, 2, {70, 80, 90, 255}, {200, 2, 3, 255}},
                          {image, 2, 2, {70, 80, 90, 255}, {1, 2, 3, 255}},
                          {image, 4, 1, {40, 50, 60, 255}, {1, 2, 3, 255}}};
    for (const Step& step : steps) {
        // The empty batch clears the target, so the colours checked below cannot be left over from
        // the step before.
        renderer->draw(*ctx, *target, m, engine_render::sprite::SpriteBatch{}, 0);
        renderer->draw_image(*ctx, *target, m, 0, 0, 2, 2, step.width, step.height, step.pixels);
        const auto drawn = target->read_rgba8(*ctx);
        EXPECT_EQ(at(drawn, 0, 1), step.at_0_1) << step.width << "x" << step.height;
        EXPECT_EQ(at(drawn, 1, 1), step.at_1_1) << step.width << "x" << step.height;
    }
}

TEST_F(SpriteDrawing, SheetsAboveTheLimitAreRefused) {
    // The sheet itself can be created at this width; it is the renderer that refuses it. The two
    // sheets loaded earlier must survive the failed reload.
    auto wide = SpriteSheet::create(4096, 1, 1, 1).value();
    EXPECT_EQ(renderer->reload_sheet(*ctx, wide).error().code(), engine_core::error::ErrorCode::InvalidDimensions);
    EXPECT_EQ(renderer->sheet_count(), 2u);
}

TEST_F(SpriteDrawing, MeshRendererClearsAndRefusesEmptyMeshes) {
    auto r = engine_render::renderer::Renderer::create(*ctx);
    ASSERT_TRUE(r.ok());
    engine_render::camera::Camera cam{engine_render::camera::Pixels{8, 4}};
    // An empty list of meshes is a valid frame and just clears to the background colour, whereas a
    // list that holds a mesh without content is an error.
    ASSERT_TRUE(r->draw(*ctx, *target, cam, {}).ok());
    EXPECT_EQ(at(target->read_rgba8(*ctx), 3, 3), (std::array<std::uint8_t, 4>{18, 20, 26, 255}));
    std::vector<engine_render::mesh::Mesh> empty(1);
    auto refused = r->draw(*ctx, *target, cam, empty);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), engine_core::error::ErrorCode::InvalidArgument);
}

TEST_F(SpriteDrawing, CellOutlinesLeaveThePictureAsTheWholeQuadsDrawIt) {
    // The atlas's tiles of every grid kind (each drawn in a cell taller than the
    // tile) overlapping at one texel per pixel, twice the size, a size that is no
    // multiple of the cell, turned and mirrored, on every pipeline; per-sprite
    // drawing keeps whole quads and is the reference.
    for (const auto kind : {engine_render::iso::GridKind::Iso, engine_render::iso::GridKind::Ortho,
                            engine_render::iso::GridKind::Hex}) {
        const auto grid = engine_render::iso::IsoGrid::with_kind(kind, 64, 32);
        const std::vector<SpriteSheet> atlas{engine_render::atlas::TileAtlas::create(grid).sheet};
        // Eight columns at steps of 37 and six rows at steps of 23 make the 64 pixel wide tiles
        // overlap. The first starts at (-20, -10) and the last column reaches 239 + 64 = 303, so
        // quads are also cut by the target's edges.
        auto t = RenderTarget::create(*ctx, 300, 160);
        ASSERT_TRUE(t.ok());
        auto r = SpriteRenderer::new_multi(*ctx, atlas, *t);
        ASSERT_TRUE(r.ok()) << r.error().to_text();
        std::vector<SpriteQuad> quads;
        for (std::uint32_t i = 0; i < 48; ++i) {
            SpriteQuad q;
            q.x = static_cast<std::int32_t>(i % 8) * 37 - 20;
            q.y = static_cast<std::int32_t>(i / 8) * 23 - 10;
            const std::uint32_t scale = i % 5 == 0 ? 2 : 1;
            // The size of 50 by 29 takes precedence over the scale: i = 10 would be doubled
            // because 10 % 5 is 0, but 10 % 7 is 3.
            q.width = i % 7 == 3 ? 50 : 64 * scale;
            q.height = i % 7 == 3 ? 29 : grid.cell_height() * scale;
            q.cell = (i * 5) % engine_render::atlas::ATLAS_CELLS;
            // For the last quad, i = 47, green is 247 and alpha 241, so neither wraps round in its
            // byte.
            q.tint = {255, static_cast<std::uint8_t>(200 + i), 255, static_cast<std::uint8_t>(100 + 3 * i)};
            q.key.tie = i;
            // The periods 11 and 6 differ, so some quads are only turned, some only mirrored, and
            // i = 37 is both.
            if (i % 11 == 4) q.transform.angle = 0.3f;
            if (i % 6 == 1) q.transform.flip_x = true;
            quads.push_back(q);
        }
        // Unmoved, moved by whole pixels (cut too), by a hair off whole pixels and by
        // a fraction (drawn whole).
        expect_like_per_sprite(
            *r, *t, quads, atlas,
            {pixel_space_matrix(300, 160), moved_by(300, 160, -13.0f, 7.0f),
             moved_by(300, 160, 5.0f + 1.0f / 4096.0f, -2.0f), moved_by(300, 160, 0.5f, 0.25f)},
            0x204060u, "grid kind " + std::to_string(static_cast<int>(kind)));
    }
}

TEST_F(SpriteDrawing, SampledTexelsAreTheTexelsTheReferenceFetches) {
    // Every byte value in every channel, alpha on both sides of the cut-out, drawn
    // one texel per pixel, enlarged, shrunk by uneven ratios, turned and mirrored,
    // in several tints, with the camera at whole pixels, by fractions of one and
    // by exact halves (pixel centres on texel edges), on every pipeline. The
    // renderer samples; per-sprite drawing fetches the texel it computes by hand.
    auto sheet = SpriteSheet::create(32, 16, 2, 1).value();
    // Two cells of 32 by 16 are 1024 texels, so red runs through its 256 values four times. The
    // factors 7 and 13 are odd, so green and blue also take every value, in another order.
    for (std::size_t i = 0; i < sheet.pixels.size() / 4; ++i) {
        sheet.pixels[i * 4] = static_cast<std::uint8_t>(i);
        sheet.pixels[i * 4 + 1] = static_cast<std::uint8_t>(i * 7 + 3);
        sheet.pixels[i * 4 + 2] = static_cast<std::uint8_t>(i * 13 + 5);
        // Every third texel gets 127 or 128, the last alpha that is cut out and the first that is
        // drawn; a sampler that is off by one step would change which texels appear.
        sheet.pixels[i * 4 + 3] = static_cast<std::uint8_t>(i % 3 == 0 ? 127 + i % 2 : i * 29);
    }
    const std::vector<SpriteSheet> sheets_here{sheet};
    auto t = RenderTarget::create(*ctx, 200, 120);
    ASSERT_TRUE(t.ok());
    auto r = SpriteRenderer::new_multi(*ctx, sheets_here, *t);
    ASSERT_TRUE(r.ok()) << r.error().to_text();
    struct Size {
        std::uint32_t width, height;
    };
    // In order: one texel per pixel, exactly doubled, enlarged unevenly, shrunk, and tripled
    // across but hardly stretched down.
    const Size sizes[] = {{32, 16}, {64, 32}, {45, 23}, {19, 9}, {96, 17}};
    const std::array<std::uint8_t, 4> tints[] = {
        {255, 255, 255, 255}, {128, 37, 201, 200}, {3, 254, 129, 255}, {77, 160, 250, 90}};
    std::vector<SpriteQuad> quads;
    // Five sizes and four tints have no common factor, so 20 quads pair each size with each tint
    // exactly once.
    for (std::uint32_t i = 0; i < 20; ++i) {
        SpriteQuad q;
        q.x = static_cast<std::int32_t>(i % 5) * 39 - 3;
        q.y = static_cast<std::int32_t>(i / 5) * 29 - 2;
        q.width = sizes[i % 5].width;
        q.height = sizes[i % 5].height;
        q.cell = i % 2;
        q.tint = tints[i % 4];
        q.key.tie = i;
        if (i % 7 == 2) q.transform.angle = 0.41f;
        if (i % 3 == 1) q.transform.flip_x = true;
        if (i % 4 == 3) q.transform.flip_y = true;
        quads.push_back(q);
    }
    expect_like_per_sprite(*r, *t, quads, sheets_here,
                           {pixel_space_matrix(200, 120), moved_by(200, 120, 0.37f, -0.61f),
                            moved_by(200, 120, 0.5f, 0.5f), moved_by(200, 120, -7.0f, 3.0f)},
                           0x102030u, "sampled");
}

TEST_F(SpriteDrawing, RowsOfPlainQuadsLeaveThePictureAsTheSingleQuadsDrawIt) {
    // A fog of overlapping tile rectangles (16 x 8 at half-tile steps) showing a
    // white 16 x 12 cell scaled, in two tints, with holes, over a picture; among
    // them quads of a two-coloured cell and of a plain grey one. Per-sprite
    // drawing is the reference.
    auto sheet = SpriteSheet::create(16, 12, 3, 1).value();
    for (std::size_t i = 0; i < sheet.pixels.size(); i += 4) {
        // The sheet is 48 texels wide with three cells of 16 side by side: texel 20 gives 20 / 16
        // = 1, the middle cell. There, even columns are dark and odd ones white, so it cannot pass
        // for a cell of one colour.
        const std::size_t cell = (i / 4) % 48 / 16;
        const bool dark = cell == 1 && (i / 4) % 2 == 0;
        sheet.pixels[i] = cell == 2 ? 128 : dark ? 40 : 255;
        sheet.pixels[i + 1] = cell == 2 ? 128 : dark ? 90 : 255;
        sheet.pixels[i + 2] = cell == 2 ? 128 : 255;
        sheet.pixels[i + 3] = 255;
    }
    const std::vector<SpriteSheet> sheets_here{sheet};
    auto t = RenderTarget::create(*ctx, 200, 120);
    ASSERT_TRUE(t.ok());
    auto r = SpriteRenderer::new_multi(*ctx, sheets_here, *t);
    ASSERT_TRUE(r.ok()) << r.error().to_text();
    std::vector<SpriteQuad> quads;
    for (std::uint32_t i = 0; i < 14; ++i) {
        for (std::uint32_t k = 0; k < 14; ++k) {
            if ((i * 7 + k * 3) % 11 == 0) continue;  // visible tiles have no fog
            SpriteQuad q;
            // A step in k moves 8 right and 4 down, a step in i 8 left and 4 down, so quads with
            // equal i + k lie on one row and abut. For i = 1, k = 1 the quad is at (92, 4), and
            // for i = 0, k = 2 at (108, 4), exactly 16 further.
            q.x = static_cast<std::int32_t>(k * 8) - static_cast<std::int32_t>(i * 8) + 92;
            q.y = static_cast<std::int32_t>((k + i) * 4) - 4;
            // The key follows the position, so abutting quads of a row share their row value; the
            // tie is unique for each quad.
            q.key.row = q.y;
            q.key.column = q.x;
            q.key.tie = i * 14 + k;
            q.width = 16;
            q.height = 8;
            q.cell = (i + 2 * k) % 13 == 0 ? 1 : (i * k) % 7 == 3 ? 2 : 0;
            // The alpha changes in blocks of three by four tiles, and a row can be merged only as
            // far as the tint stays the same.
            q.tint = {6, 8, 12, static_cast<std::uint8_t>((i / 3 + k / 4) % 2 == 0 ? 120 : 236)};
            quads.push_back(q);
        }
    }
    // The target's pixels, moved by whole pixels (rows merged) and by a fraction
    // of one (drawn as they are).
    const auto moved = moved_by(200, 120, -13.0f, 7.0f);
    const auto slid = moved_by(200, 120, 0.37f, -0.61f);
    // This has to be the first draw of this renderer. The pool keeps its largest size, so the
    // unmerged draws further down would hide how little the merged rows need.
    r->draw_overlay(*ctx, *t, moved,
                    SpriteBatch::build_multi(quads, std::span<const SpriteSheet>(sheets_here), 200,
                                             120, false));
    // Without merging, each quad takes six vertices; a smaller pool proves that merging happened,
    // which equal pictures alone could not show.
    EXPECT_LT(r->pool().capacity(), quads.size() * 6 * sizeof(engine_render::sprite::SpriteVertex))
        << "the rows are drawn as fewer quads";
    expect_like_per_sprite(*r, *t, quads, sheets_here, {pixel_space_matrix(200, 120), moved, slid},
                           0x70a0d0u, "merged rows");
}
TEST_F(SpriteDrawing, OneDrawOverTheSheetAtlasLeavesThePictureAsOneDrawPerRun) {
    // Three sheets of different cell sizes and shapes, with cut-out texels and a
    // plain white cell; sprites of all three overlapping in sorted order, drawn at
    // their cells' size, scaled and at sizes that are no multiple of the cell, and
    // a row of abutting white quads that is drawn with its tint alone where rows
    // merge. Every run drawn with its own sheet's binding is the reference.
    struct Shape {
        std::uint32_t cell_width, cell_height, columns, rows;
    };
    // The sheets are 15 by 6, 8 by 7 and 6 by 12 texels. With sizes this uneven, a wrong offset or
    // scale within the shared texture reads a neighbouring cell or sheet.
    const Shape shapes[] = {{5, 3, 3, 2}, {4, 7, 2, 1}, {6, 6, 1, 2}};
    std::vector<SpriteSheet> three;
    for (std::uint32_t s = 0; s < 3; ++s) {
        const Shape& shape = shapes[s];
        auto sheet = SpriteSheet::create(shape.cell_width, shape.cell_height, shape.columns, shape.rows).value();
        const std::uint32_t w = sheet.pixel_width();
        for (std::uint32_t i = 0; i < sheet.pixels.size() / 4; ++i) {
            const std::uint32_t x = i % w, y = i / w;
            const bool white = s == 1 && x >= 4;  // sheet 1, cell 1
            sheet.pixels[i * 4] = white ? 255 : static_cast<std::uint8_t>(40 + s * 70 + x * 13);
            sheet.pixels[i * 4 + 1] = white ? 255 : static_cast<std::uint8_t>(200 - y * 17);
            sheet.pixels[i * 4 + 2] = white ? 255 : static_cast<std::uint8_t>(x * 31 + y * 7);
            // Texels with alpha 60 lie below the cut-out limit of 128 and leave holes, for example
            // the top left texel of sheet 0; the white cell has none.
            sheet.pixels[i * 4 + 3] = white || (x + 2 * y + s) % 5 != 0 ? 255 : 60;
        }
        three.push_back(std::move(sheet));
    }
    constexpr std::uint32_t kW = 64, kH = 40;
    auto t = RenderTarget::create(*ctx, kW, kH);
    ASSERT_TRUE(t.ok());
    auto r = SpriteRenderer::new_multi(*ctx, three, *t);
    ASSERT_TRUE(r.ok()) << r.error().to_text();
    // Without an atlas both passes of the loop below would take the same path and the comparison
    // would prove nothing.
    ASSERT_TRUE(r->has_sheet_atlas());
    std::vector<SpriteQuad> quads;
    for (std::uint32_t i = 0; i < 60; ++i) {
        SpriteQuad q;
        q.sheet = static_cast<std::uint8_t>((i * 7) % 3);
        const Shape& shape = shapes[q.sheet];
        const std::uint32_t scale = i % 4 == 1 ? 2 : 1;
        q.width = i % 9 == 5 ? 7 : shape.cell_width * scale;
        q.height = i % 9 == 5 ? 5 : shape.cell_height * scale;
        q.x = static_cast<std::int32_t>((i * 11) % 70) - 4;
        q.y = static_cast<std::int32_t>((i * 5) % 44) - 3;
        q.cell = i % (shape.columns * shape.rows);
        q.tint = {255, static_cast<std::uint8_t>(150 + i), static_cast<std::uint8_t>(255 - i),
                  static_cast<std::uint8_t>(90 + 2 * i)};
        // The row scatters the sprites over 17 sort values, so the order drawn is not the order of
        // the list and sprites of different sheets overlap both ways.
        q.key.row = static_cast<std::int32_t>((i * 13) % 17);
        q.key.tie = i;
        if (i % 13 == 6) q.transform.flip_x = true;
        quads.push_back(q);
    }
    // Four quads of width 4 from x = 10 abut up to 26. They share cell, tint and row, which makes
    // them a row that can be merged.
    for (std::uint32_t k = 0; k < 4; ++k) {
        SpriteQuad q;
        q.sheet = 1;
        q.cell = 1;
        q.width = 4;
        q.height = 7;
        q.x = 10 + static_cast<std::int32_t>(k) * 4;
        q.y = 20;
        q.tint = {30, 60, 90, 200};
        q.key.row = 8;
        q.key.tie = 100 + k;
        quads.push_back(q);
    }
    // Hides the free function of the same name and fixes the size to this test's target.
    const auto moved_by = [](float x, float y) {
        auto m = pixel_space_matrix(kW, kH);
        for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * x + m[4 + row] * y;
        return m;
    };
    const std::optional<Viewport> whole;
    struct Case {
        const char* what;
        engine_render::camera::Mat4 matrix;
        std::optional<Viewport> viewport;
    };
    // An empty viewport means the overlay over the whole target. The last case squeezes 64 by 40
    // pixels into 40 by 30, so sprites land on uneven sizes there.
    const Case cases[] = {{"the target's pixels", pixel_space_matrix(kW, kH), whole},
                          {"moved by whole pixels", moved_by(-3.0f, 2.0f), whole},
                          {"moved by a fraction of a pixel", moved_by(0.37f, -0.61f), whole},
                          {"in a viewport", pixel_space_matrix(kW, kH), Viewport{8, 4, 40, 30}}};
    for (const Case& c : cases) {
        for (BlendMode mode : {BlendMode::Opaque, BlendMode::Alpha, BlendMode::Additive}) {
            auto b = SpriteBatch::build_multi(quads, std::span<const SpriteSheet>(three), kW, kH, false);
            b.blend = mode;
            std::vector<std::uint8_t> pictures[2];
            std::uint32_t calls[2] = {};
            // Pass 0 draws run by run and is the reference, pass 1 draws from the atlas. Both
            // start from the same clear, because neither the overlay nor the viewport call without
            // a colour clears. The alpha of 0.75 would reveal a difference in what is written
            // there.
            for (int atlas = 0; atlas < 2; ++atlas) {
                r->use_sheet_atlas(atlas == 1);
                engine_gpu::encoder::CommandEncoder enc(*ctx);
                t->begin_clear_pass(enc, {0.1f, 0.3f, 0.5f, 0.75f});
                enc.submit();
                if (c.viewport) {
                    r->draw_in_viewport(*ctx, *t, *c.viewport, c.matrix, b, std::nullopt);
                } else {
                    r->draw_overlay(*ctx, *t, c.matrix, b);
                }
                pictures[atlas] = t->read_rgba8(*ctx);
                // The count covers the latest draw only, so it is read before the other pass
                // replaces it.
                calls[atlas] = r->draw_calls();
            }
            const std::string what = std::string(c.what) + " " + std::to_string(static_cast<int>(mode));
            EXPECT_EQ(pictures[1], pictures[0]) << what;
            EXPECT_EQ(calls[1], 1u) << what;
            // The sheets are mixed in sorted order, so drawing run by run needs many calls; this
            // shows that switching the atlas off took effect.
            EXPECT_GT(calls[0], 20u) << what;
            // Two blank pictures would be equal too, so the number of distinct colours makes sure
            // that there was something to compare.
            std::set<std::array<std::uint8_t, 4>> colours;
            for (std::size_t i = 0; i < pictures[1].size(); i += 4)
                colours.insert({pictures[1][i], pictures[1][i + 1], pictures[1][i + 2], pictures[1][i + 3]});
            EXPECT_GT(colours.size(), 50u) << what << ": the sprites are drawn";
        }
    }
}

TEST_F(SpriteDrawing, SheetsThatDoNotFitOneAtlasAreDrawnRunByRun) {
    // Two sheets of 1025 x 1025 fit no texture of 2048 side by side or stacked.
    std::vector<SpriteSheet> big{SpriteSheet::create(1025, 1025, 1, 1).value(), sheets[1]};
    big.push_back(SpriteSheet::create(1025, 1025, 1, 1).value());
    for (auto* s : {&big[0], &big[2]}) {
        // Full alpha keeps the texels of the large cells from being cut out.
        for (std::size_t i = 0; i < s->pixels.size(); i += 4) s->pixels[i + 3] = 255;
        s->pixels[0] = 200;
    }
    // The small sheets did fit an atlas, so the check after the reload also shows that the old
    // atlas is not kept for sheets it does not hold.
    ASSERT_TRUE(renderer->has_sheet_atlas());
    ASSERT_TRUE(renderer->reload_sheets(*ctx, big).ok());
    EXPECT_FALSE(renderer->has_sheet_atlas());
    const auto m = pixel_space_matrix(8, 4);
    std::vector<SpriteQuad> quads{quad(0, 0, 0, 255, 1), quad(2, 0, 1, 255, 2), quad(4, 0, 2, 255, 3)};
    auto b = SpriteBatch::build_multi(quads, std::span<const SpriteSheet>(big), 8, 4, false);
    renderer->draw(*ctx, *target, m, b, 0);
    // Each quad uses another sheet, so there are three runs and three calls.
    EXPECT_EQ(renderer->draw_calls(), 3u);
    const auto drawn = target->read_rgba8(*ctx);
    renderer->draw_per_sprite(*ctx, *target, m, b, 0);
    EXPECT_EQ(target->read_rgba8(*ctx), drawn);
    EXPECT_EQ(at(drawn, 3, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    auto one = SpriteRenderer::create(*ctx, sheets[0], *target);
    ASSERT_TRUE(one.ok());
    EXPECT_FALSE(one->has_sheet_atlas()) << "one sheet needs no atlas";
}

TEST_F(SpriteDrawing, RepeatedDrawsCopyTheKeptPictureAndNeverAStaleOne) {
    const auto m = pixel_space_matrix(8, 4);
    const std::vector<SpriteQuad> a{quad(0, 0, 0, 255, 1), quad(4, 0, 1, 255, 2)};
    const std::vector<SpriteQuad> b{quad(2, 0, 1, 255, 1)};
    auto other = RenderTarget::create(*ctx, 8, 4);
    ASSERT_TRUE(other.ok());
    // Each step draws with `draw`, then again per sprite (never kept) for the reference.
    struct Step {
        const char* what;
        const std::vector<SpriteQuad>* quads;
        std::uint32_t clear;
        bool swap_sheets;
        const RenderTarget* into;
        std::uint64_t copies_after;
    };
    // A picture is kept when the same draw comes twice in a row, and copied from the third time
    // on. A copy may go into another target of the same size, but a new clear colour or batch
    // starts over. Returning to the first batch does so too: its next draw keeps the picture, and
    // the reload then discards it, so two more draws pass before the count reaches 3.
    const Step steps[] = {
        {"first", &a, 0x102030u, false, &*target, 0},
        {"second: drawn and kept", &a, 0x102030u, false, &*target, 0},
        {"third: copied", &a, 0x102030u, false, &*target, 1},
        {"into another target of the size", &a, 0x102030u, false, &*other, 2},
        {"another clear colour", &a, 0x405060u, false, &*target, 2},
        {"another batch", &b, 0x405060u, false, &*target, 2},
        {"the first batch again", &a, 0x102030u, false, &*target, 2},
        {"and again", &a, 0x102030u, false, &*target, 2},
        {"after the sheets changed", &a, 0x102030u, true, &*target, 2},
        {"and again", &a, 0x102030u, false, &*target, 2},
        {"copied from the new sheets", &a, 0x102030u, false, &*target, 3},
    };
    for (const Step& step : steps) {
        if (step.swap_sheets) {
            // The quads keep their sheet numbers, so red and green trade places; a picture kept
            // from before would show the wrong colours.
            std::swap(sheets[0], sheets[1]);
            ASSERT_TRUE(renderer->reload_sheets(*ctx, sheets).ok());
        }
        // The batch is built afresh in every step, so the renderer has to recognise a repeated
        // draw by its content and not by the object.
        renderer->draw(*ctx, *step.into, m, batch(*step.quads), step.clear);
        const auto drawn = step.into->read_rgba8(*ctx);
        EXPECT_EQ(renderer->copied_pictures(), step.copies_after) << step.what;
        // A new renderer for each step holds the current sheets and no kept picture, and it leaves
        // the counters of the renderer under test alone.
        auto reference = SpriteRenderer::new_multi(*ctx, sheets, *step.into);
        ASSERT_TRUE(reference.ok());
        reference->draw_per_sprite(*ctx, *step.into, m, batch(*step.quads), step.clear);
        EXPECT_EQ(drawn, step.into->read_rgba8(*ctx)) << step.what;
    }
}

TEST_F(SpriteDrawing, MovedPicturesAreThePicturesDrawnWhole) {
    // A map's terrain (ground, cliffs, crystals, start markers, and green squares
    // of a second sheet at four times their cell's size) under a camera that
    // scrolls tile by tile, round and round so that the kept picture wraps, and
    // glides by whole pixels; then by a fraction, blended, zoomed, and with one
    // tile changed. Every picture is the one per-sprite drawing gives.
    using engine_assets::terrain::Ground;
    const std::uint32_t n = 32;
    std::vector<Ground> ground(n * n);
    std::vector<std::uint8_t> amounts(n * n, 0);
    for (std::uint32_t i = 0; i < n * n; ++i) {
        const std::uint32_t c = i % n, r = i / n;
        // Patches of five by four tiles run through the seven kinds of ground. Two thirds of the
        // cliff tiles are then turned to earth, so cliffs stand scattered instead of in solid
        // blocks.
        ground[i] = static_cast<Ground>(((c / 5) * 3 + r / 4) % 7);
        if (ground[i] == Ground::Cliff && (c + r) % 3 != 0) ground[i] = Ground::Earth;
        if ((c / 6 + r / 6) % 3 == 1) amounts[i] = static_cast<std::uint8_t>((c * 7 + r) % 13);
    }
    const auto map = engine_assets::terrain::Terrain::from_parts(
        n, n, 2, 7, ground, amounts, {3 * n + 3, 28 * n + 28}, {16 * n + 16});
    ASSERT_TRUE(map.ok()) << map.error().to_text();
    auto changed_amounts = amounts;
    // The new amount must differ from the old one whatever the pattern gives. Here column 15, row
    // 17 has (15 * 7 + 17) % 13 = 5, so it becomes 12.
    changed_amounts[17 * n + 15] = amounts[17 * n + 15] == 12 ? 1 : 12;
    const auto changed = engine_assets::terrain::Terrain::from_parts(
        n, n, 2, 7, ground, changed_amounts, {3 * n + 3, 28 * n + 28}, {16 * n + 16});
    ASSERT_TRUE(changed.ok());
    const auto grid = engine_render::iso::IsoGrid::create(64, 32);
    const std::vector<SpriteSheet> sheets_here{engine_render::atlas::TileAtlas::create(grid).sheet,
                                               sheets[1]};
    const std::uint32_t w = 200, h = 120;
    auto t = RenderTarget::create(*ctx, w, h);
    ASSERT_TRUE(t.ok());
    auto r = SpriteRenderer::new_multi(*ctx, sheets_here, *t);
    // The reference is a renderer of its own, so its draws do not count in the figures checked for
    // the other one, nor come between two of its draws.
    auto reference = SpriteRenderer::new_multi(*ctx, sheets_here, *t);
    ASSERT_TRUE(r.ok() && reference.ok());
    const std::vector<engine_core::layer::TerrainLayer> layers{
        engine_core::layer::TerrainLayer::Ground, engine_core::layer::TerrainLayer::Cliffs,
        engine_core::layer::TerrainLayer::Morvane, engine_core::layer::TerrainLayer::StartMarkers};
    // Both counters are running totals after the step. A total that stays the same in both means
    // the step was drawn in full.
    struct Step {
        std::int32_t column, row;
        float glide_x = 0.0f, glide_y = 0.0f;
        std::uint32_t zoom = 1;
        BlendMode blend = BlendMode::Opaque;
        bool changed_map = false;
        std::uint64_t moved_after = 0;
        std::uint64_t copied_after = 0;
    };
    // The first two views are drawn in full; from the third on, the kept picture is moved and only
    // the count of moves rises. The repeat of the view at (3, -2) changes nothing, so it counts as
    // a copy and not as a move.
    std::vector<Step> steps{{16, 16},
                            {17, 16},
                            {18, 16, 0, 0, 1, BlendMode::Opaque, false, 1},
                            {18, 17, 0, 0, 1, BlendMode::Opaque, false, 2},
                            {17, 18, 0, 0, 1, BlendMode::Opaque, false, 3},
                            {17, 18, 3, -2, 1, BlendMode::Opaque, false, 4},
                            {17, 18, 3, -2, 1, BlendMode::Opaque, false, 4, 1},
                            {16, 17, -5, 4, 1, BlendMode::Opaque, false, 5, 1}};
    // Eight steps add up to 256 pixels across and 128 down, more than the 200 by 120 target, so
    // the kept picture has to wrap in both directions. The count goes from 5 to 13.
    for (std::int32_t k = 1; k <= 8; ++k)  // 32 pixels left and 16 up a step: wraps round both ways
        steps.push_back({16 - k, 17, -5, 4, 1, BlendMode::Opaque, false, 5u + k, 1});
    // The total reached after the eight steps, from which the remaining steps count on.
    const std::uint64_t m = 13;
    // After each break, be it a fraction of a pixel, a new blend mode, another zoom or a changed
    // tile, drawing in full starts over: a move needs two such draws that fit together before it.
    // The half pixel is followed by two full draws, then a move to 14. Alpha gives 15 on its third
    // step, zoom 2 gives 16, and the unchanged map gives 17 after its own two.
    const std::vector<Step> rest{
        {8, 17, -5.5f, 4, 1, BlendMode::Opaque, false, m, 1},  // half a pixel: drawn whole
        {9, 17, -5, 4, 1, BlendMode::Opaque, false, m, 1},
        {10, 17, -5, 4, 1, BlendMode::Opaque, false, m, 1},
        {11, 18, -5, 4, 1, BlendMode::Opaque, false, m + 1, 1},
        {11, 18, -5, 4, 1, BlendMode::Alpha, false, m + 1, 1},
        {12, 18, -5, 4, 1, BlendMode::Alpha, false, m + 1, 1},
        {12, 19, -5, 4, 1, BlendMode::Alpha, false, m + 2, 1},
        {15, 17, 0, 0, 2, BlendMode::Opaque, false, m + 2, 1},
        {16, 17, 0, 0, 2, BlendMode::Opaque, false, m + 2, 1},
        {16, 16, 0, 0, 2, BlendMode::Opaque, false, m + 3, 1},
        {16, 17, 0, 0, 1, BlendMode::Opaque, false, m + 3, 1},
        {16, 17, 0, 0, 1, BlendMode::Opaque, false, m + 3, 1},
        {16, 18, 0, 0, 1, BlendMode::Opaque, true, m + 3, 1},  // a crystal in view changed
        {16, 18, 0, 0, 1, BlendMode::Opaque, false, m + 3, 1},
        {16, 19, 0, 0, 1, BlendMode::Opaque, false, m + 3, 1},
        {16, 20, 0, 0, 1, BlendMode::Opaque, false, m + 4, 1},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const auto view =
            engine_render::iso::IsoView::with_zoom(grid, w, h, step.column, step.row, step.zoom);
        auto quads = engine_render::terrain_view::terrain_quads_in_view(
            step.changed_map ? *changed : *map, view, layers);
        // The count is taken before the loop because the loop appends to the same list; otherwise
        // it would visit its own additions. The quad is also copied before the append, which may
        // move the list in memory.
        for (std::size_t q = 0, count = quads.size(); q < count; ++q) {
            if (quads[q].key.layer != 0 || quads[q].key.tie % 9 != 0) continue;
            SpriteQuad green = quads[q];
            green.sheet = 1;
            green.cell = 0;
            // The green cell is 2 by 2, so 8 pixels are four times its size at zoom 1, and the
            // squares grow with the tiles at zoom 2.
            green.width = green.height = 8 * step.zoom;
            green.key.layer = 9;
            quads.push_back(green);
        }
        auto batch =
            SpriteBatch::build_multi(quads, std::span<const SpriteSheet>(sheets_here), w, h, false);
        batch.blend = step.blend;
        // The glide is put into the matrix and not into the quads, so the batch depends on the
        // tile and zoom alone.
        const auto matrix = moved_by(w, h, step.glide_x, step.glide_y);
        r->draw(*ctx, *t, matrix, batch, 0x302010u);
        const auto drawn = t->read_rgba8(*ctx);
        EXPECT_EQ(r->moved_pictures(), step.moved_after) << "step " << i;
        EXPECT_EQ(r->copied_pictures(), step.copied_after) << "step " << i;
        // The counters and the picture are taken before this draw, which overwrites the shared
        // target. The comparison covers the strips newly come into view as well as the moved part.
        reference->draw_per_sprite(*ctx, *t, matrix, batch, 0x302010u);
        EXPECT_EQ(t->read_rgba8(*ctx), drawn) << "step " << i;
    }
}

}  // namespace
