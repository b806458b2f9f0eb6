/*
 * Checks the steps by which a scrolled picture is made from the one before it. A move is read from
 * the camera matrix or found by comparing the quads of two pictures; it splits the target into a
 * kept part and uncovered strips, and the quads that reach those strips are picked out to be drawn
 * again. The kept picture is addressed with wrap-around from an origin, so one rectangle may need
 * several copies. Moves give the way the content shifts: a view that goes right by 8 gives -8.
 */
#include "engine/render/sprite_scroll.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using engine_gpu::encoder::ImageCopy;
using engine_render::sheet::SheetGeometry;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite::SpriteQuad;
using engine_render::sprite_scroll::camera_move;
using engine_render::sprite_scroll::find_scroll;
using engine_render::sprite_scroll::kept_part;
using engine_render::sprite_scroll::Move;
using engine_render::sprite_scroll::Picture;
using engine_render::sprite_scroll::quads_reaching;
using engine_render::sprite_scroll::Rect;
using engine_render::sprite_scroll::uncovered;
using engine_render::sprite_scroll::wrapped_copies;

TEST(CameraMove, TheWholePixelsTheMatrixMovesBy) {
    auto m = engine_render::camera::pixel_space_matrix(320, 200);
    EXPECT_EQ(camera_move(m, 320, 200), (Move{0, 0}));
    // Adds -7 times the x column and 12 times the y column to the translation column, which is the
    // same as moving every point by (-7, 12) pixels before the projection.
    for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * -7.0f + m[4 + row] * 12.0f;
    EXPECT_EQ(camera_move(m, 320, 200), (Move{-7, 12}));
    // This makes the total -6.5 pixels across, which no copy of whole pixels can reproduce, so
    // there must be no move at all.
    m[12] += m[0] * 0.5f;
    EXPECT_FALSE(camera_move(m, 320, 200)) << "half a pixel";
}

TEST(Uncovered, StripsBesideTheKeptPart) {
    struct Case {
        Move move;
        Rect kept;
        std::vector<Rect> strips;
    };
    // Rectangles are half-open, and the strips must not overlap. For the move (-3, 2) on 10 x 6
    // the kept part is 7 x 4 = 28 pixels, the right strip takes the full height with 3 x 6 = 18,
    // and the top strip stops at x = 7 with 7 x 2 = 14, which makes 60 in all. A move as large as
    // the target in either direction keeps nothing and leaves one strip, the whole target.
    const Case cases[] = {
        {{0, 0}, {0, 0, 10, 6}, {}},
        {{3, 0}, {3, 0, 10, 6}, {{0, 0, 3, 6}}},
        {{-3, 2}, {0, 2, 7, 6}, {{7, 0, 10, 6}, {0, 0, 7, 2}}},
        {{4, -1}, {4, 0, 10, 5}, {{0, 0, 4, 6}, {4, 5, 10, 6}}},
        {{10, 0}, {}, {{0, 0, 10, 6}}},
        {{-2, -7}, {}, {{0, 0, 10, 6}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kept_part(10, 6, c.move), c.kept) << c.move.x << "," << c.move.y;
        EXPECT_EQ(uncovered(10, 6, c.move), c.strips) << c.move.x << "," << c.move.y;
    }
}

TEST(WrappedCopies, CarryEveryPixelToItsWrappedPlaceOnce) {
    const std::uint32_t w = 7, h = 5;
    // The origins cover no wrap, a wrap in x alone and wraps in both directions; (6, 4) is the
    // last pixel of the 7 x 5 picture.
    for (const Move origin : {Move{0, 0}, Move{3, 0}, Move{6, 4}, Move{2, 3}}) {
        for (const Rect r :
             {Rect{0, 0, 7, 5}, Rect{2, 1, 6, 5}, Rect{5, 0, 7, 5}, Rect{0, 4, 7, 5}}) {
            for (const bool into_kept : {false, true}) {
                std::vector<ImageCopy> copies;
                wrapped_copies(r, origin, w, h, into_kept, copies);
                // A rectangle no larger than the picture crosses the wrapped edge at most once in
                // each direction, so it falls into at most 2 x 2 pieces.
                EXPECT_LE(copies.size(), 4u);
                // Every target pixel of r arrives once, at ((p - origin) mod size) in the kept
                // picture.
                std::map<std::pair<std::uint32_t, std::uint32_t>,
                         std::pair<std::uint32_t, std::uint32_t>>
                    seen;
                for (const auto& c : copies) {
                    for (std::uint32_t y = 0; y < c.height; ++y) {
                        for (std::uint32_t x = 0; x < c.width; ++x) {
                            auto target = std::pair{c.from_x + x, c.from_y + y};
                            auto kept = std::pair{c.to_x + x, c.to_y + y};
                            // When copying out of the kept picture the source is the kept side, so
                            // the pair is swapped to let the checks below read the same for both
                            // directions.
                            if (!into_kept) std::swap(target, kept);
                            EXPECT_LT(kept.first, w);
                            EXPECT_LT(kept.second, h);
                            // The map is keyed by target pixel, so emplace fails if a second copy
                            // writes the same one. Together with the size check below, this shows
                            // that no pixel is doubled or left out.
                            EXPECT_TRUE(seen.emplace(target, kept).second) << "copied twice";
                        }
                    }
                }
                EXPECT_EQ(seen.size(), static_cast<std::size_t>((r.x1 - r.x0) * (r.y1 - r.y0)));
                for (const auto& [target, kept] : seen) {
                    EXPECT_GE(static_cast<std::int32_t>(target.first), r.x0);
                    EXPECT_LT(static_cast<std::int32_t>(target.second), r.y1);
                    // The size is added before the origin is subtracted so that the unsigned sum
                    // can't drop below zero: target 1 with origin 3 and width 7 gives (1 + 7 - 3)
                    // % 7 = 5.
                    EXPECT_EQ(kept.first, (target.first + w - origin.x) % w);
                    EXPECT_EQ(kept.second, (target.second + h - origin.y) % h);
                }
            }
        }
    }
}

using Change = std::function<void(std::vector<SpriteQuad>&)>;

/// A 12 x 9 grid of 8 x 4 cells drawn at (x - dx, y - dy) on a 64 x 32 target:
/// cell (c + r) % 3 of sheet 0, so that many quads look alike, and every fifth
/// tile also a cell of sheet 1 over it.
class FindScroll : public ::testing::Test {
  protected:
    std::vector<SheetGeometry> geometry{{8, 4, 3, 1}, {8, 4, 1, 1}};

    SpriteBatch grid(std::int32_t dx, std::int32_t dy, const Change& change = {}) const {
        std::vector<SpriteQuad> quads;
        for (std::int32_t r = 0; r < 9; ++r) {
            for (std::int32_t c = 0; c < 12; ++c) {
                SpriteQuad q;
                // Unshifted, the columns span x from -16 to 80 and the rows y from -2 to 34. The
                // grid thus overhangs the 64 x 32 target, and small shifts bring in further tiles
                // instead of bare edges.
                q.x = c * 8 - 16 - dx;
                q.y = r * 4 - 2 - dy;
                q.width = 8;
                q.height = 4;
                q.cell = static_cast<std::uint32_t>((c + r) % 3);
                // Row and column of the key come from the shifted position, so they change with
                // the scroll, while the tie is the tile's number (r * 12 + c) and stays the same.
                // The tests use it to name a tile.
                q.key = {q.y, q.x, 0, static_cast<std::uint32_t>(r * 12 + c)};
                quads.push_back(q);
                if ((r * 12 + c) % 5 == 0) {
                    q.sheet = 1;
                    q.cell = 0;
                    // The overlay shares row, column and tie with its ground; the layer alone
                    // sorts it after the ground.
                    q.key.layer = 1;
                    quads.push_back(q);
                }
            }
        }
        // The change is applied before the batch is built, so it also takes part in sorting and
        // culling.
        if (change) change(quads);
        return SpriteBatch::build_multi(std::move(quads), std::span<const SheetGeometry>(geometry),
                                        64, 32, false);
    }
    std::optional<Move> scroll(const SpriteBatch& before, const SpriteBatch& now,
                               Move camera_before = {}, Move camera_now = {}) const {
        // Only vertices, runs and camera moves are handed over, not the sort keys or ties, so the
        // move has to be found from what would be drawn.
        return find_scroll(Picture{before.vertices, before.runs, camera_before},
                           Picture{now.vertices, now.runs, camera_now}, 64, 32, geometry);
    }
};

TEST_F(FindScroll, FindsTheMoveAmongQuadsThatLookAlike) {
    const auto at_rest = grid(0, 0);
    EXPECT_EQ(scroll(at_rest, at_rest), (Move{0, 0}));
    EXPECT_EQ(scroll(at_rest, grid(8, 4)), (Move{-8, -4})) << "the view moves right and down";
    EXPECT_EQ(scroll(at_rest, grid(-3, 1)), (Move{3, -1}));
    EXPECT_EQ(scroll(grid(5, -2), at_rest), (Move{5, -2}));
    EXPECT_EQ(scroll(at_rest, at_rest, {0, 0}, {2, -3}), (Move{2, -3})) << "only the camera moves";
    // The quads shift by -4 and the camera by (-1, -1), and the two add up to (-5, -1).
    EXPECT_EQ(scroll(at_rest, grid(4, 0), {1, 1}, {0, 0}), (Move{-5, -1})) << "both move";
}

/// Changes the quads of tile `tie` (its ground, and `overlay` the quad over it).
Change on_tile(std::uint32_t tie, std::function<void(SpriteQuad&)> change, bool overlay = false) {
    // Captures by value, because the returned function is called after tie, change and overlay
    // have gone out of scope.
    return [=](std::vector<SpriteQuad>& quads) {
        for (auto& q : quads) {
            if (q.key.tie == tie && (q.sheet == 1) == overlay) change(q);
        }
    };
}

TEST_F(FindScroll, NoneWhereAQuadThatReachesTheKeptPartDiffers) {
    const auto before = grid(0, 0);
    const auto tinted = [](SpriteQuad& q) { q.tint[1] = 7; };
    // Tile 54 (row 4, column 6) lies in the middle; tile 46 (row 3, column 10)
    // comes into view only in the strip that a move 8 to the right uncovers.
    struct Case {
        const char* what;
        SpriteBatch now;
        std::optional<Move> expected;
    };
    // Tile 46 starts at x = 10 * 8 - 16 = 64, just outside the first picture, and at 56 after the
    // move, exactly where the uncovered strip begins. Its tint therefore has no counterpart in the
    // kept part and does no harm. In the last case the ground of tile 55 rises to layer 2, above
    // its overlay on layer 1, so the same quads are drawn in another order, which also rules out a
    // move.
    const Case cases[] = {
        {"a tint in the middle", grid(8, 4, on_tile(54, tinted)), std::nullopt},
        {"a quad that only reaches the uncovered strip", grid(8, 0, on_tile(46, tinted)),
         Move{-8, 0}},
        {"a quad dropped", grid(8, 4, on_tile(54, [](SpriteQuad& q) { q.width = 0; })),
         std::nullopt},
        {"a quad drawn under its ground",
         grid(8, 4, [](auto& q) { on_tile(55, [](SpriteQuad& g) { g.key.layer = 2; })(q); }),
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(scroll(before, c.now), c.expected) << c.what;
    // The same unusual quad in both pictures: only a whole cell at whole
    // multiples of its size, unturned and unmirrored, moves unchanged.
    struct Shape {
        const char* what;
        std::function<void(SpriteQuad&)> change;
        std::optional<Move> expected;
    };
    const Shape shapes[] = {
        {"twice as wide", [](SpriteQuad& q) { q.width = 16; }, Move{-8, -4}},
        {"one and a half times as wide", [](SpriteQuad& q) { q.width = 12; }, std::nullopt},
        {"mirrored", [](SpriteQuad& q) { q.transform.flip_x = true; }, std::nullopt},
        {"turned", [](SpriteQuad& q) { q.transform.angle = 0.5f; }, std::nullopt},
    };
    // Both pictures get the same change, so a missing move comes from the shape itself and not
    // from a difference between them.
    for (const Shape& s : shapes)
        EXPECT_EQ(scroll(grid(0, 0, on_tile(54, s.change)), grid(8, 4, on_tile(54, s.change))),
                  s.expected)
            << s.what;
}

TEST_F(FindScroll, QuadsReachingTheStripsKeepTheirOrderAndSheets) {
    const auto batch = grid(0, 0);
    // These are the strips that a move of (3, -2) uncovers: the left one at full height, the
    // bottom one starting at x = 3.
    const Rect strips[] = {{0, 0, 3, 32}, {3, 30, 64, 32}};
    std::vector<engine_render::sprite::SpriteVertex> vertices;
    std::vector<engine_render::sprite::SpriteRun> runs;
    quads_reaching(batch.vertices, batch.runs, {0, 0}, strips, vertices, runs);
    std::size_t expected = 0;
    std::vector<std::uint8_t> sheets;
    for (const auto& q : batch.quads) {
        // Works out the overlap by hand for half-open rectangles of 8 x 4. A quad at (0, 30) meets
        // both strips but is counted once, so it must also come out once.
        const bool left = q.x < 3 && q.x + 8 > 0 && q.y < 32 && q.y + 4 > 0;
        const bool bottom = q.y < 32 && q.y + 4 > 30 && q.x < 64 && q.x + 8 > 3;
        if (!left && !bottom) continue;
        EXPECT_EQ(vertices.at(expected * 6).position[0], static_cast<float>(q.x));
        EXPECT_EQ(vertices.at(expected * 6).position[1], static_cast<float>(q.y));
        // Notes a sheet only where it changes, which gives the expected sequence of runs.
        if (sheets.empty() || sheets.back() != q.sheet) sheets.push_back(q.sheet);
        ++expected;
    }
    EXPECT_EQ(vertices.size(), expected * 6);
    ASSERT_EQ(runs.size(), sheets.size());
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].sheet, sheets[i]);
    // The runs must index the new, shorter vertex list and not the batch they were taken from.
    EXPECT_EQ(runs.back().end, vertices.size());
}

}  // namespace
