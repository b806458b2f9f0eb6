/*
 * Checks the way from loose quads to a batch ready to draw. Building sorts the quads by key, drops
 * those outside the target unless culling is turned off, and writes six vertices for each quad
 * left, grouped into runs by sheet. Corner transforms, blending between two lists of quads, the
 * sanity check on coordinates and the reuse of a batch's quads are tested beside it.
 */
#include "engine/render/sprite.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

using engine_render::iso::SortKey;
using engine_render::sheet::SheetGeometry;
using engine_render::sprite::BlendMode;
using engine_render::sprite::interpolate_quads;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite::SpriteQuad;
using engine_render::sprite::SpriteRun;
using engine_render::sprite::SpriteTransform;

SpriteQuad quad(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, SortKey key = {},
                std::uint8_t sheet = 0) {
    SpriteQuad q;
    q.x = x;
    q.y = y;
    q.width = w;
    q.height = h;
    q.key = key;
    q.sheet = sheet;
    return q;
}

// Sheet 0 has 4 x 2 cells and sheet 1 a single one; index 2 is the first that names no sheet,
// which the last test relies on.
const SheetGeometry kSheets[2] = {{32, 16, 4, 2}, {8, 8, 1, 1}};

SpriteBatch build(std::vector<SpriteQuad> q, std::uint32_t w = 100, std::uint32_t h = 100, bool no_cull = false) {
    return SpriteBatch::build_multi(std::move(q), std::span<const SheetGeometry>(kSheets), w, h, no_cull);
}

TEST(SpriteBatch, EmptyInputGivesAnEmptyBatch) {
    auto b = build({});
    EXPECT_TRUE(b.quads.empty());
    EXPECT_TRUE(b.vertices.empty());
    EXPECT_TRUE(b.runs.empty());
    EXPECT_EQ(b.drawn, 0u);
    EXPECT_EQ(b.culled, 0u);
    EXPECT_EQ(b.blend, BlendMode::Opaque);
    EXPECT_TRUE(b.keys_are_strictly_total());
    EXPECT_TRUE(b.coordinates_are_sane(100, 50));
}

TEST(SpriteBatch, SortsByKeyFieldByField) {
    // The keys compare by row, column, layer and then tie, so {3, 2, 0, 7} comes before {3, 2, 1,
    // 0} in spite of its larger tie.
    auto b = build({quad(0, 0, 1, 1, {5, 0, 0, 1}), quad(0, 0, 1, 1, {3, 9, 0, 0}), quad(0, 0, 1, 1, {3, 2, 1, 0}),
                    quad(0, 0, 1, 1, {3, 2, 0, 7})});
    const std::vector<SortKey> expected{{3, 2, 0, 7}, {3, 2, 1, 0}, {3, 9, 0, 0}, {5, 0, 0, 1}};
    EXPECT_EQ(b.keys(), expected);
    EXPECT_TRUE(b.keys_are_strictly_total());
    // Equal keys are still built into a batch; only the check reports that their order is not
    // settled by the keys.
    auto same = build({quad(0, 0, 1, 1, {1, 1, 1, 1}), quad(0, 0, 1, 1, {1, 1, 1, 1})});
    EXPECT_FALSE(same.keys_are_strictly_total());
}

TEST(SpriteBatch, CullsQuadsWhollyOutsideTheTarget) {
    struct Case {
        std::int32_t x;
        std::uint32_t width;
        bool kept;
    };
    // The target covers x from 0 to 99. A quad at 100 starts just past it, and one at -10 with
    // width 10 ends at 0 without touching a pixel; one pixel further in or wider and each is kept.
    for (const Case c : {Case{100, 5, false}, Case{99, 5, true}, Case{-10, 10, false}, Case{-10, 11, true}}) {
        auto b = build({quad(c.x, 0, c.width, 5)});
        EXPECT_EQ(b.drawn, c.kept ? 1u : 0u) << c.x << " " << c.width;
        EXPECT_EQ(b.culled, c.kept ? 0u : 1u);
        auto all = build({quad(c.x, 0, c.width, 5)}, 100, 100, true);
        EXPECT_EQ(all.drawn, 1u);
        EXPECT_EQ(all.culled, 0u);
    }
}

TEST(SpriteBatch, RunsFollowSheetChanges) {
    auto two = build({quad(0, 0, 1, 1, {0, 0, 0, 0}, 0), quad(0, 0, 1, 1, {0, 0, 0, 1}, 0),
                      quad(0, 0, 1, 1, {0, 0, 0, 2}, 1)});
    EXPECT_EQ(two.runs, (std::vector<SpriteRun>{{0, 12, 0}, {12, 18, 1}}));
    // The sheets alternate 0, 1, 0. Drawing order outranks fewer runs, so the two quads on sheet 0
    // are not put together.
    auto three = build({quad(0, 0, 1, 1, {0, 0, 0, 0}, 0), quad(0, 0, 1, 1, {0, 0, 0, 1}, 1),
                        quad(0, 0, 1, 1, {0, 0, 0, 2}, 0)});
    EXPECT_EQ(three.runs.size(), 3u);
    EXPECT_EQ(three.vertices.size(), 18u);
}

TEST(SpriteBatch, CellTexCoordsAndVertexOrder) {
    SpriteQuad q = quad(10, 20, 30, 40);
    // In a sheet of 4 x 2 cells, cell 5 is column 1, row 1, hence u from 0.25 to 0.5 and v from
    // 0.5 to 1.
    q.cell = 5;
    q.tint = {255, 0, 51, 255};
    auto b = build({q});
    ASSERT_EQ(b.vertices.size(), 6u);
    const auto& v = b.vertices;
    EXPECT_EQ(v[0].uv[0], 0.25f);
    EXPECT_EQ(v[0].uv[1], 0.5f);
    EXPECT_EQ(v[2].uv[0], 0.5f);
    EXPECT_EQ(v[2].uv[1], 1.0f);
    EXPECT_EQ(v[1].position[0], 40.0f);
    EXPECT_EQ(v[1].position[1], 20.0f);
    EXPECT_EQ(v[5].position[0], 10.0f);
    EXPECT_EQ(v[5].position[1], 60.0f);
    EXPECT_EQ(v[4].position[0], v[2].position[0]);
    EXPECT_EQ(v[3].position[1], v[0].position[1]);
    // Tints go from bytes to fractions of 255: 51 / 255 = 0.2.
    EXPECT_EQ(v[0].tint[2], 0.2f);
}

TEST(SpriteTransform, RotatesAndFlipsAboutTheCentre) {
    SpriteTransform t;
    t.angle = std::numbers::pi_v<float> / 2.0f;
    // The centre is (5, 10). The top left corner lies at (-5, -10) from it, a quarter turn takes
    // that to (10, -5), and so it lands on (15, 5). The tolerance is there because the cosine of a
    // float quarter turn is not exactly zero.
    auto c = t.corners(0.0f, 0.0f, 10.0f, 20.0f);
    EXPECT_NEAR(c[0].first, 15.0f, 1e-5f);
    EXPECT_NEAR(c[0].second, 5.0f, 1e-5f);
    EXPECT_NEAR(c[1].first, 15.0f, 1e-5f);
    EXPECT_NEAR(c[1].second, 15.0f, 1e-5f);
    SpriteQuad q = quad(0, 0, 10, 20);
    q.transform.flip_x = true;
    auto b = build({q});
    // The first vertex, normally on the left edge, has moved to the right edge at x = 10.
    EXPECT_EQ(b.vertices[0].position[0], 10.0f);
}

TEST(Interpolation, BlendsPairedQuadsOnly) {
    SpriteQuad before = quad(10, 0, 4, 4, {0, 10, 0, 0});
    before.id = 7;
    SpriteQuad after = quad(13, 6, 4, 4, {6, 13, 1, 2});
    after.id = 7;
    after.cell = 3;
    SpriteQuad lone = quad(50, 50, 1, 1);
    const std::vector<SpriteQuad> b{before}, a{after, lone};
    // Quads are paired by id. Position and the key's row and column are blended, while the cell
    // and the key's layer come from the later quad at once. The lone quad has no partner in the
    // earlier list and passes through unchanged.
    auto half = interpolate_quads(b, a, 0.5f);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_EQ(half[0].x, 12);  // 11.5 rounds away from zero
    EXPECT_EQ(half[0].y, 3);
    EXPECT_EQ(half[0].key.column, 12);
    EXPECT_EQ(half[0].key.layer, 1);
    EXPECT_EQ(half[0].cell, 3u);
    EXPECT_EQ(half[1].x, 50);
    auto start = interpolate_quads(b, a, 0.0f);
    EXPECT_EQ(start[0].x, 10);
    EXPECT_EQ(start[0].key.row, 0);
    auto end = interpolate_quads(b, a, 1.0f);
    EXPECT_EQ(end[0].x, 13);
    EXPECT_EQ(end[0].y, 6);
}

TEST(SpriteBatch, SanityAndRecycling) {
    // The right edge is at 6400, the furthest that still passes here for a target 100 wide.
    // Culling is off, since the quad would otherwise be dropped before its coordinates could be
    // checked.
    SpriteQuad q = quad(6390, 0, 10, 10);
    auto ok = build({q}, 100, 50, true);
    EXPECT_TRUE(ok.coordinates_are_sane(100, 50));
    q.width = 11;  // right edge at 6401
    EXPECT_FALSE(build({q}, 100, 50, true).coordinates_are_sane(100, 50));
    // Gives up the batch to get its quads back, so ok must not be read after this.
    auto quads = std::move(ok).recycle();
    EXPECT_EQ(quads.size(), 1u);
    const engine_core::layer::TerrainLayer four[4] = {};
    // Four layers take the numbers 0 to 3, which leaves 4 as the next one above; with 300 layers
    // the result stops at 254.
    EXPECT_EQ(engine_render::sprite_layer_above(four), 4);
    std::vector<engine_core::layer::TerrainLayer> many(300);
    EXPECT_EQ(engine_render::sprite_layer_above(many), 254);
}

TEST(SpriteBatch, AQuadOnAMissingSheetStopsTheProgram) {
    // The statement runs in a child process, which must die with a message matching this text; a
    // mere error return would fail the test.
    EXPECT_DEATH(build({quad(0, 0, 1, 1, {}, 2)}), "names one of the batch's sheets");
}

}  // namespace
