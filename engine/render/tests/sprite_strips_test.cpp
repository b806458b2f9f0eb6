/*
 * Checks how neighbouring quads that show a single colour are joined into wider ones. Each cell of
 * a sheet is first classed by its texels as white, plain or mixed; merge_rows uses these classes
 * to join abutting quads and to set quads that read one white texel apart in runs of their own,
 * which reads_one_white_texel then recognises. The test for matrices that move by whole pixels
 * stands on its own.
 */
#include "engine/render/sprite_strips.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using engine_render::sheet::SheetGeometry;
using engine_render::sheet::SpriteSheet;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite::SpriteQuad;
using engine_render::sprite::SpriteRun;
using engine_render::sprite::SpriteVertex;
using engine_render::sprite_strips::cell_fills;
using engine_render::sprite_strips::CellFill;
using engine_render::sprite_strips::merge_rows;
using engine_render::sprite_strips::reads_one_white_texel;
using engine_render::sprite_strips::whole_pixel_move;

TEST(CellFills, WhiteCellsPlainCellsAndCellsOfManyValues) {
    // Cell 0 white, cell 1 white but one texel's alpha differs, cell 2 transparent,
    // cell 3 white with one grey texel.
    auto s = SpriteSheet::create(3, 2, 2, 2).value();
    for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = 255;
    // The sheet is 6 texels wide, so clearing 3 texels in each of rows 2 and 3 empties the lower
    // left cell. All its texels are equal, which makes it plain although it is transparent.
    for (std::size_t row = 2; row < 4; ++row)
        std::memset(s.pixels.data() + row * s.pixel_width() * 4, 0, 3 * 4);  // cell 2
    // Row 1, column 4 of the sheet is texel (1, 1) of cell 1, and offset 3 is its alpha byte. A
    // difference of one in alpha alone is enough to make the cell mixed.
    s.pixels[(1 * 6 + 4) * 4 + 3] = 254;                                     // cell 1, texel (1, 1)
    s.pixels[(3 * 6 + 5) * 4 + 0] = 128;                                     // cell 3, texel (2, 1)
    EXPECT_EQ(cell_fills(s), (std::vector<CellFill>{CellFill::White, CellFill::Mixed,
                                                    CellFill::Plain, CellFill::Mixed}));
    SpriteSheet broken = s;
    // One byte short of what the geometry asks for: the answer is an empty list, the same form
    // that stands for a sheet without fills in the merge tests.
    broken.pixels.pop_back();
    EXPECT_TRUE(cell_fills(broken).empty());
}

TEST(WholePixelMove, OnlyThePixelSpaceMovedByWholePixels) {
    const auto pixels = engine_render::camera::pixel_space_matrix(640, 360);
    const auto moved_by = [&](float x, float y) {
        auto m = pixels;
        // Adds x times the first column and y times the second to the translation column, which
        // moves the picture by (x, y) pixels.
        for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * x + m[4 + row] * y;
        return m;
    };
    // Each of these spoils one entry outside the translation: the x scale, the share of y in the x
    // result, and the share of x in w.
    auto scaled = pixels;
    scaled[0] *= 1.5f;
    auto turned = pixels;
    turned[4] = 0.01f;
    auto perspective = pixels;
    perspective[3] = 0.001f;
    EXPECT_TRUE(whole_pixel_move(pixels, 640, 360));
    EXPECT_TRUE(whole_pixel_move(moved_by(-7.0f, 3.0f), 640, 360));
    // The move may be larger than the target itself; only its being whole matters here.
    EXPECT_TRUE(whole_pixel_move(moved_by(3000.0f, -1200.0f), 640, 360));
    // The matrix scales y for a height of 360, so it is no longer pixel space for a target of 361.
    EXPECT_FALSE(whole_pixel_move(moved_by(-7.0f, 3.0f), 640, 361)) << "another target";
    for (const auto& m : {moved_by(0.5f, 0.0f), moved_by(0.0f, 0.25f), scaled, turned, perspective})
        EXPECT_FALSE(whole_pixel_move(m, 640, 360));
}

class MergeRows : public ::testing::Test {
  protected:
    // Sheet 0: cell 0 plain, cell 1 white, cell 2 mixed; sheet 1 carries no fills.
    void SetUp() override {
        // Both sheets have the same geometry, so they differ only in their fills; the empty list
        // must line up with sheet 1 by index.
        fills = {{CellFill::Plain, CellFill::White, CellFill::Mixed}, {}};
        geometry = {{4, 6, 3, 1}, {4, 6, 3, 1}};
    }
    SpriteBatch batch(std::vector<SpriteQuad> quads) const {
        return SpriteBatch::build_multi(std::move(quads), std::span<const SheetGeometry>(geometry),
                                        256, 64, false);
    }
    /// A quad 16 x 8 at (x, 4) with a tie that keeps the list's order.
    static SpriteQuad quad(std::int32_t x, std::uint32_t tie, std::uint32_t cell = 0) {
        SpriteQuad q;
        q.x = x;
        q.y = 4;
        q.width = 16;
        q.height = 8;
        q.cell = cell;
        q.tint = {6, 8, 12, 236};
        q.key.tie = tie;
        return q;
    }
    /// The quads the merge gives, as (left, right) of each six vertices, and the runs.
    std::pair<std::vector<std::pair<float, float>>, std::vector<SpriteRun>> merged(
        std::vector<SpriteQuad> quads) const {
        const auto b = batch(std::move(quads));
        std::vector<SpriteVertex> out;
        std::vector<SpriteRun> runs;
        merge_rows(b.vertices, b.runs, geometry, fills, out, runs);
        std::vector<std::pair<float, float>> spans;
        // Vertex 0 is the first corner and vertex 2 the one diagonally opposite. A mirrored quad
        // therefore shows up with its left and right exchanged, as (48, 32).
        for (std::size_t v = 0; v + 6 <= out.size(); v += 6)
            spans.emplace_back(out[v].position[0], out[v + 2].position[0]);
        // The loop above passes over an incomplete group of vertices at the end, so this check is
        // needed to notice one.
        EXPECT_EQ(out.size() % 6, 0u);
        return {spans, runs};
    }
    std::vector<std::vector<CellFill>> fills;
    std::vector<SheetGeometry> geometry;
};

TEST_F(MergeRows, AbuttingQuadsOfOnePlainCellAndTintBecomeOne) {
    using Spans = std::vector<std::pair<float, float>>;
    SpriteQuad other_tint = quad(32, 2);
    other_tint.tint[3] = 120;
    SpriteQuad lower = quad(32, 2);
    lower.y = 5;
    SpriteQuad mirrored = quad(32, 2);
    mirrored.transform.flip_x = true;
    SpriteQuad wider = quad(32, 2);
    wider.width = 20;
    SpriteQuad huge = quad(32, 2);
    huge.width = 65;  // the cell is 4 wide
    SpriteQuad other_sheet = quad(32, 2);
    other_sheet.sheet = 1;
    struct Case {
        const char* what;
        std::vector<SpriteQuad> quads;
        Spans spans;
    };
    // Quads join when one ends exactly where the next begins and cell, tint and top agree; widths
    // may differ, so 16 + 16 + 20 gives 0 to 52. A width of 65 on a cell 4 wide stays apart
    // although it abuts. Overlapping quads must stay two, since blending would tint their shared
    // pixels twice and a single rectangle only once. Mixed cells can't join, because a merged quad
    // reads just one point of its cell.
    const Case cases[] = {
        {"a row of three", {quad(0, 0), quad(16, 1), quad(32, 2)}, {{0, 48}}},
        {"a gap splits the row", {quad(0, 0), quad(16, 1), quad(33, 2)}, {{0, 32}, {33, 49}}},
        {"overlapping quads stay apart", {quad(0, 0), quad(8, 1)}, {{0, 16}, {8, 24}}},
        {"another tint", {quad(0, 0), quad(16, 1), other_tint}, {{0, 32}, {32, 48}}},
        {"another top", {quad(0, 0), quad(16, 1), lower}, {{0, 32}, {32, 48}}},
        {"mirrored", {quad(0, 0), quad(16, 1), mirrored}, {{0, 32}, {48, 32}}},
        {"another width joins", {quad(0, 0), quad(16, 1), wider}, {{0, 52}}},
        {"far wider than its cell", {quad(0, 0), quad(16, 1), huge}, {{0, 32}, {32, 97}}},
        {"another plain cell", {quad(0, 0), quad(16, 1), quad(32, 2, 1)}, {{0, 32}, {32, 48}}},
        {"a cell of many texels", {quad(0, 0, 2), quad(16, 1, 2)}, {{0, 16}, {16, 32}}},
        {"a lone quad", {quad(0, 0)}, {{0, 16}}},
        {"another sheet", {quad(0, 0), quad(16, 1), other_sheet}, {{0, 32}, {32, 48}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merged(c.quads).first, c.spans) << c.what;
    }
    // Five quads become three: 0 to 32, the one on sheet 1, and 48 to 80. The runs count the
    // merged vertices, 18 instead of 30, and the quads on either side of sheet 1 are not brought
    // together across it.
    EXPECT_EQ(merged({quad(0, 0), quad(16, 1), other_sheet, quad(48, 3), quad(64, 4)}).second,
              (std::vector<SpriteRun>{{0, 6, 0}, {6, 12, 1}, {12, 18, 0}}));
}

TEST_F(MergeRows, AMergedRowReadsTheCellCentreAndKeepsTintAndRectangle) {
    const auto b = batch({quad(8, 0), quad(24, 1)});
    std::vector<SpriteVertex> out;
    std::vector<SpriteRun> runs;
    merge_rows(b.vertices, b.runs, geometry, fills, out, runs);
    ASSERT_EQ(out.size(), 6u);
    // Two triangles from (8, 4) to (40, 12): top left, top right, bottom right, then top left,
    // bottom right, bottom left.
    const float corners[6][2] = {{8, 4}, {40, 4}, {40, 12}, {8, 4}, {40, 12}, {8, 12}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i].position[0], corners[i][0]) << i;
        EXPECT_EQ(out[i].position[1], corners[i][1]) << i;
        EXPECT_EQ(out[i].position[2], b.vertices[0].position[2]);
        // All six vertices share the midpoint between two opposite corners of the first quad's
        // uvs. With no change of uv across the quad, stretching it over more pixels still reads
        // the same spot, well away from the neighbouring cells.
        EXPECT_EQ(out[i].uv[0], (b.vertices[0].uv[0] + b.vertices[2].uv[0]) * 0.5f);
        EXPECT_EQ(out[i].uv[1], (b.vertices[0].uv[1] + b.vertices[2].uv[1]) * 0.5f);
        EXPECT_EQ(std::memcmp(out[i].tint, b.vertices[0].tint, sizeof(out[i].tint)), 0);
    }
}

TEST_F(MergeRows, QuadsThatReadOneWhiteTexelHaveRunsOfTheirOwn) {
    // A plain row, a white row, a mixed quad and a lone white quad.
    const auto b = batch(
        {quad(0, 0), quad(16, 1), quad(32, 2, 1), quad(48, 3, 1), quad(64, 4, 2), quad(96, 5, 1)});
    std::vector<SpriteVertex> out;
    std::vector<SpriteRun> runs;
    merge_rows(b.vertices, b.runs, geometry, fills, out, runs);
    // All four quads lie on sheet 0, so the runs are split only where white and other quads meet.
    // That lets a whole run be judged at once by the check below.
    ASSERT_EQ(runs, (std::vector<SpriteRun>{{0, 6, 0}, {6, 12, 0}, {12, 18, 0}, {18, 24, 0}}));
    std::vector<bool> white;
    for (const SpriteRun& r : runs)
        white.push_back(reads_one_white_texel(std::span(out).subspan(r.start, r.end - r.start),
                                              geometry[0], fills[0]));
    EXPECT_EQ(white, (std::vector<bool>{false, true, false, true}));
    // Vertices 18 and 20 are opposite corners of the fourth quad. It had nothing to join, yet its
    // run counts as white, so its uvs were drawn together into one point while its rectangle
    // stayed 96 to 112.
    EXPECT_EQ(out[18].position[0], 96.0f);
    EXPECT_EQ(out[20].position[0], 112.0f) << "a lone white quad keeps its rectangle";
}

TEST(ReadsOneWhiteTexel, OnlyOneUvInAWhiteCell) {
    // Two cells of 4 x 2 side by side: white, then plain.
    const SheetGeometry g{4, 2, 2, 1};
    const std::vector<CellFill> fills{CellFill::White, CellFill::Plain};
    const auto at = [](float u, float v) {
        SpriteVertex p{};
        p.uv[0] = u;
        p.uv[1] = v;
        return p;
    };
    struct Case {
        const char* what;
        std::vector<SpriteVertex> vertices;
        bool white;
    };
    // The texture is 8 x 2 texels. The uv (0.49, 0.99) falls on texel (3, 1), the last of the
    // white cell, while v = 1.0 would be row 2 and is outside. The uvs 0.25 and 0.3 both lie in
    // texel column 2 (2.0 and 2.4), but the answer is still false, as every vertex must carry the
    // same uv.
    const Case cases[] = {
        {"the white cell's centre", {at(0.25f, 0.5f), at(0.25f, 0.5f), at(0.25f, 0.5f)}, true},
        {"its last texel", {at(0.49f, 0.99f)}, true},
        {"the plain cell", {at(0.75f, 0.5f), at(0.75f, 0.5f)}, false},
        {"two uvs in the white cell", {at(0.25f, 0.5f), at(0.3f, 0.5f)}, false},
        {"outside the texture", {at(-0.01f, 0.5f)}, false},
        {"below it", {at(0.25f, 1.0f)}, false},
        {"no vertices", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_one_white_texel(c.vertices, g, fills), c.white) << c.what;
    // The same vertices pass with fills, so without them the answer falls back to false.
    EXPECT_FALSE(reads_one_white_texel(cases[0].vertices, g, {})) << "a sheet without fills";
}

}  // namespace
