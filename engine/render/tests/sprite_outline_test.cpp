/*
 * Transparent borders of sprite cells cost fill work, so each cell gets a convex outline around
 * its visible texels and its quad is replaced by a triangle fan over that outline. cell_outlines
 * finds the polygons for a sheet; outline_vertices then walks the runs of a finished sprite batch,
 * cuts the quads that show a cell unscaled and unturned, copies the others and rewrites the run
 * ranges to match. The tests check that no visible texel is lost, that the outlines are tight
 * enough to be worth having, and that vertices and runs stay in step.
 */
#include "engine/render/sprite_outline.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/render/atlas.hpp"

namespace {

using engine_render::sheet::SheetGeometry;
using engine_render::sheet::SpriteSheet;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite::SpriteQuad;
using engine_render::sprite::SpriteRun;
using engine_render::sprite::SpriteVertex;
using engine_render::sprite_outline::cell_outlines;
using engine_render::sprite_outline::CellOutline;
using engine_render::sprite_outline::outline_vertices;

/// Whether (x, y) lies inside the convex outline (edges included), whichever way it turns.
bool inside(const CellOutline& o, double x, double y) {
    // The cross product tells on which side of an edge the point lies. Inside a convex polygon
    // that side is the same for every edge, so the first nonzero sign is kept and a different one
    // means outside. With no corners the loop does not run and the result is true, so callers
    // check the count first.
    int sign = 0;
    for (std::size_t i = 0; i < o.count; ++i) {
        const auto& p = o.corners[i];
        const auto& q = o.corners[(i + 1) % o.count];
        const double cross = (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
        if (cross == 0.0) continue;
        const int s = cross > 0.0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

/// The centre of every texel that passes the cut-out lies inside its cell's outline,
/// at least a small margin away from its edges.
void expect_opaque_texels_inside(const SpriteSheet& sheet,
                                 const std::vector<CellOutline>& outlines) {
    // ASSERT macros need a function returning void, and a failure here leaves this helper but not
    // the test that called it.
    ASSERT_EQ(outlines.size(), static_cast<std::size_t>(sheet.columns) * sheet.rows);
    for (std::uint32_t cell = 0; cell < outlines.size(); ++cell) {
        const CellOutline& o = outlines[cell];
        const std::uint32_t left = (cell % sheet.columns) * sheet.cell_width;
        const std::uint32_t top = (cell / sheet.columns) * sheet.cell_height;
        for (std::uint32_t y = 0; y < sheet.cell_height; ++y) {
            for (std::uint32_t x = 0; x < sheet.cell_width; ++x) {
                // Pixels are addressed across the whole sheet, but corners are relative to their
                // own cell, so left and top appear here and not in the call to inside.
                const std::size_t at =
                    ((static_cast<std::size_t>(top) + y) * sheet.pixel_width() + left + x) * 4;
                // Alpha 128 is the lowest value that counts as visible.
                if (sheet.pixels[at + 3] < 128) continue;
                ASSERT_GE(o.count, 3u) << "cell " << cell;
                // Moving the centre by 0.01 each way demands a little room. A centre exactly on an
                // edge might be left undrawn once rounding shifts that edge.
                for (const auto& [dx, dy] :
                     {std::pair{-0.01, 0.0}, {0.01, 0.0}, {0.0, -0.01}, {0.0, 0.01}}) {
                    ASSERT_TRUE(inside(o, x + 0.5 + dx, y + 0.5 + dy))
                        << "cell " << cell << " texel " << x << "," << y;
                }
            }
        }
    }
}

SpriteSheet one_cell(std::uint32_t w, std::uint32_t h,
                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& on,
                     std::uint8_t alpha = 255) {
    auto s = SpriteSheet::create(w, h, 1, 1).value();
    // Only alpha is set, as the outline depends on nothing else; the colours stay zero.
    for (const auto& [x, y] : on) s.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = alpha;
    return s;
}

TEST(CellOutlines, CutTransparentCornersAndKeepEveryOpaqueTexel) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> all, diamond, low_diamond, flat_hexagon;
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            // Doubled coordinates keep texel centres whole: x 7 is 15, one short of the middle at
            // 16. In the top row x 7 gives 8 * 1 + 16 * 7 = 120 and is kept, while x 6 gives 136
            // and is not.
            all.emplace_back(x, y);
            // The atlas's iso rule for a 16 x 8 tile.
            if (8 * std::abs(2 * static_cast<int>(x) + 1 - 16) +
                    16 * std::abs(2 * static_cast<int>(y) + 1 - 8) <=
                128) {
                diamond.emplace_back(x, y);
                low_diamond.emplace_back(x, y + 4);  // in a cell with room above it
            }
            // The atlas's hex rule for a 16 x 8 tile (flat top and bottom, pointed sides).
            const int X = 2 * static_cast<int>(x) + 1, Y = 2 * static_cast<int>(y) + 1;
            if (8 * X + 32 * Y > 128 && 8 * (32 - X) + 32 * Y > 128 &&
                8 * X + 32 * (16 - Y) >= 128 && 8 * (32 - X) + 32 * (16 - Y) >= 128)
                flat_hexagon.emplace_back(x, y + 4);
        }
    }
    struct Case {
        const char* name;
        SpriteSheet sheet;
        std::uint8_t count;  // 0: none; 255: at least three
        bool whole;
        double max_area;  // of the 16 x 8 tile's 128
    };
    // The area limit shows that corners were really cut: the ideal diamond covers 64 of 128, so 80
    // leaves room for a margin but not for the full rectangle. Four corner texels already demand
    // the whole cell, since a convex shape around them includes everything between. In the taller
    // cells the four rows above the tile are transparent, and the limits stay close to the tile's
    // own shape.
    const Case cases[] = {
        {"empty", one_cell(16, 8, {}), 0, false, 0.0},
        {"alpha 127 never passes", one_cell(16, 8, all, 127), 0, false, 0.0},
        {"every texel", one_cell(16, 8, all), 4, true, 128.0},
        {"the four corners", one_cell(16, 8, {{0, 0}, {15, 0}, {0, 7}, {15, 7}}), 4, true, 128.0},
        {"one texel", one_cell(16, 8, {{5, 3}}), 255, false, 4.0},
        {"a diamond keeps four corners", one_cell(16, 8, diamond), 4, false, 80.0},
        // Bounded along the diamond's own sides, not the taller cell's diagonals.
        {"a diamond in a taller cell keeps four corners", one_cell(16, 12, low_diamond), 4, false,
         80.0},
        {"a hexagon tile in a taller cell", one_cell(16, 12, flat_hexagon), 255, false, 92.0},
    };
    for (const Case& c : cases) {
        const auto outlines = cell_outlines(c.sheet);
        ASSERT_EQ(outlines.size(), 1u) << c.name;
        const CellOutline& o = outlines[0];
        if (c.count == 255) {
            EXPECT_GE(o.count, 3u) << c.name;
        } else {
            EXPECT_EQ(o.count, c.count) << c.name;
        }
        EXPECT_EQ(o.whole, c.whole) << c.name;
        // This sums twice the signed area, whose sign depends on the turning direction; hence the
        // absolute value and the division by 2.
        double area = 0.0;
        for (std::size_t i = 0; i < o.count; ++i) {
            const auto& p = o.corners[i];
            const auto& q = o.corners[(i + 1) % o.count];
            area += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
        }
        EXPECT_LE(std::abs(area) / 2.0, c.max_area) << c.name;
        expect_opaque_texels_inside(c.sheet, outlines);
    }
}

TEST(CellOutlines, FansSplitAlongTheShortestDiagonals) {
    // A diamond twice as wide as high (the atlas's iso tile) is drawn as a fan from
    // its first corner: split along its short, upright axis, whose edge crosses
    // half as many blocks of pixels as the long one.
    const auto grid =
        engine_render::iso::IsoGrid::with_kind(engine_render::iso::GridKind::Iso, 64, 32);
    const auto atlas = engine_render::atlas::TileAtlas::create(grid);
    const auto outlines = cell_outlines(atlas.sheet);
    const CellOutline& ground = outlines[0];
    // The checks below index corners 0 and 2, so the count has to hold first.
    ASSERT_EQ(ground.count, 4u);
    // A fan over four corners splits along the line from corner 0 to corner 2. Both lie near x 32,
    // half the width, and over 30 apart in y, so they are the top and bottom tips. Starting at a
    // side tip would put them near x 0 and 64.
    EXPECT_NEAR(ground.corners[0][0], 32.0f, 0.5f);
    EXPECT_NEAR(ground.corners[2][0], 32.0f, 0.5f);
    EXPECT_GT(std::fabs(ground.corners[0][1] - ground.corners[2][1]), 30.0f);
}

TEST(CellOutlines, AtlasCellsOfEveryGridKind) {
    for (const auto kind : {engine_render::iso::GridKind::Iso, engine_render::iso::GridKind::Ortho,
                            engine_render::iso::GridKind::Hex}) {
        // 64 x 32 meets the size rules of all three kinds: both sides are even, the height is a
        // multiple of four and the ratio is two to one.
        auto grid = engine_render::iso::IsoGrid::with_kind(kind, 64, 32);
        const auto atlas = engine_render::atlas::TileAtlas::create(grid);
        expect_opaque_texels_inside(atlas.sheet, cell_outlines(atlas.sheet));
    }
}

class OutlineVertices : public ::testing::Test {
  protected:
    // Cell 0 whole, cell 1 a single texel, cell 2 empty; sheet 1 has no outlines.
    void SetUp() override {
        auto s = SpriteSheet::create(4, 4, 3, 1).value();
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) s.pixels[(y * 12 + x) * 4 + 3] = 255;
        // Row 1, then 4 pixels to skip cell 0, then column 2: texel (2, 1) of cell 1.
        s.pixels[(1 * 12 + 4 + 2) * 4 + 3] = 255;
        // The outer index is the sheet, the inner one the cell. An empty inner list means that the
        // sheet's quads are copied as they are.
        outlines = {cell_outlines(s), {}};
        geometry = {s.geometry(), {4, 4, 1, 1}};
    }
    SpriteBatch batch(std::vector<SpriteQuad> quads) const {
        return SpriteBatch::build_multi(std::move(quads), std::span<const SheetGeometry>(geometry),
                                        128, 64, false);
    }
    static SpriteQuad quad(std::uint32_t cell, std::uint32_t tie, std::uint8_t sheet = 0,
                           std::uint32_t size = 4) {
        SpriteQuad q;
        // Sprites stand 8 pixels apart, so even the largest one here, 8 wide, does not touch the
        // next. The tie doubles as position and draw order, which makes expected coordinates easy
        // to derive.
        q.x = static_cast<std::int32_t>(tie * 8);
        q.y = 2;
        q.width = size;
        q.height = size;
        q.cell = cell;
        q.sheet = sheet;
        q.key.tie = tie;
        return q;
    }
    std::vector<std::vector<CellOutline>> outlines;
    std::vector<SheetGeometry> geometry;
};

TEST_F(OutlineVertices, OnlyExactCellQuadsAreCut) {
    SpriteQuad turned = quad(1, 3);
    turned.transform.angle = 0.5f;
    SpriteQuad mirrored = quad(1, 8);
    mirrored.transform.flip_x = true;
    // The ties run from 0 to 8 in list order, so the batch keeps that order. Sheets 0, 1 and 0
    // then follow each other, which gives three runs even though the last one returns to the first
    // sheet.
    const auto b = batch({quad(0, 0), quad(1, 1), quad(2, 2), turned, quad(1, 4, 0, 6),
                          quad(1, 5, 0, 8), quad(1, 6, 1), quad(0, 7, 1), mirrored});
    std::vector<SpriteVertex> out;
    std::vector<SpriteRun> runs;
    outline_vertices(b.vertices, b.runs, geometry, outlines, out, runs);
    // A fan over n corners has n - 2 triangles. The count is read from the outline, so the test
    // does not depend on how many corners one texel gets.
    const std::uint32_t cut = 3 * (outlines[0][1].count - 2);
    // whole: 6; single texel: a fan; empty: nothing; turned, 6 pixels wide, twice
    // the size: 6 each; sheet 1 (no outlines): 6 each; mirrored: a fan.
    const std::uint32_t first_run = 6 + cut + 0 + 6 + 6 + 6;
    // Each run has to start where the previous one now ends. Keeping the old ranges would draw the
    // wrong vertices as soon as one quad had changed its length.
    EXPECT_EQ(runs, (std::vector<SpriteRun>{{0, first_run, 0},
                                            {first_run, first_run + 12, 1},
                                            {first_run + 12, first_run + 12 + cut, 0}}));
    ASSERT_EQ(out.size(), first_run + 12 + cut);
    const auto copied = [&](std::size_t at, std::size_t from) {
        return std::memcmp(&out[at], &b.vertices[from], 6 * sizeof(SpriteVertex)) == 0;
    };
    EXPECT_TRUE(copied(0, 0));
    // The output position adds up whole 6, fan, nothing, turned 6 and wide 6; the source position
    // is quad 5 times 6 vertices.
    EXPECT_TRUE(copied(6 + cut + 12, 30)) << "twice the size keeps its quad";
    // The smallest box around one fan, in image pixels.
    const auto bounds = [&](std::uint32_t from) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (std::uint32_t i = from; i < from + cut; ++i) {
            x0 = std::min(x0, out[i].position[0]), x1 = std::max(x1, out[i].position[0]);
            y0 = std::min(y0, out[i].position[1]), y1 = std::max(y1, out[i].position[1]);
        }
        return std::array<float, 4>{x0, x1, y0, y1};
    };
    // The centre of texel (2, 1) of cell 1 drawn at (8, 2): (10.5, 3.5); mirrored at (64, 2):
    // (65.5, 3.5).
    for (const auto& [from, cx] : {std::pair{6u, 10.5f}, {first_run + 12, 65.5f}}) {
        const auto box = bounds(from);
        // The box must contain the pixel centre, or the texel would vanish, and must end within
        // half a pixel of it, so that no neighbouring pixel centre is covered.
        EXPECT_TRUE(box[0] < cx && box[0] > cx - 0.5f && box[1] > cx && box[1] < cx + 0.5f)
            << box[0] << " " << box[1];
        EXPECT_TRUE(box[2] < 3.5f && box[2] > 3.0f && box[3] > 3.5f && box[3] < 4.0f)
            << box[2] << " " << box[3];
    }
}

}  // namespace
