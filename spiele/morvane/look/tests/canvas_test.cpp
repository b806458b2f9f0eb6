/*
 * Exercises the software canvas that the painted look is drawn with. Shapes write shaded, slightly
 * dithered colours into optional pixels, and finish() turns those into RGBA bytes with an outline
 * and a darker foot. Small quads with known corners check coverage, overwriting and finishing by
 * hand-worked numbers. One scene that uses the solid shapes together is pinned by a checksum.
 */
#include <gtest/gtest.h>

#include <vector>

#include "spiele/morvane/look/canvas.hpp"
#include "spiele/morvane/look/tests/look_test_util.hpp"

namespace morvane::look {
namespace {

using testing::bytes_checksum;

// Below one the channels are multiplied by the factor. Above one each moves towards 255 by a share
// of the distance left, about 14 % for 1.16: 0 gains 35, 100 gains 21 and 200 gains only 7, so
// nothing overflows.
TEST(Canvas, ShadeDarkensBelowOneAndLightensAboveOne) {
    struct Case {
        float factor;
        CanvasPixel expected;
    };
    const Rgb colour{100, 200, 0};
    for (const Case& c : {Case{1.0f, {100, 200, 0}}, Case{0.5f, {50, 100, 0}}, Case{0.6f, {60, 120, 0}},
                          Case{1.16f, {121, 207, 35}}}) {
        EXPECT_EQ(shade(colour, c.factor), c.expected) << c.factor;
    }
}

TEST(Canvas, FaceCoversCentresOnItsEdgesAndNothingOffTheCanvas) {
    Canvas canvas(8, 8, 1);
    canvas.face({ScreenPoint{-20.0f, -20.0f}, {-10.0f, -20.0f}, {-10.0f, -10.0f}, {-20.0f, -10.0f}}, {90, 90, 90},
                1.0f);
    for (std::uint32_t j = 0; j < 8; ++j)
        for (std::uint32_t i = 0; i < 8; ++i) EXPECT_FALSE(canvas.at(i, j).has_value());

    // A quad of zero area along row 1 still writes the pixels whose centres lie on it.
    canvas.face({ScreenPoint{0.5f, 1.5f}, {4.5f, 1.5f}, {4.5f, 1.5f}, {0.5f, 1.5f}}, {90, 90, 90}, 1.0f);
    // Pixel centres lie at i + 0.5, so the span from 0.5 to 4.5 takes pixels 0 to 4, both ends
    // included. Pixel 7 lies on the same straight line and is kept out only by the end of the
    // quad.
    for (std::uint32_t i = 0; i <= 4; ++i) EXPECT_TRUE(canvas.at(i, 1).has_value()) << i;
    EXPECT_FALSE(canvas.at(7, 1).has_value());
    EXPECT_FALSE(canvas.at(2, 0).has_value());
    EXPECT_FALSE(canvas.at(2, 2).has_value());

    // Either winding fills the same pixels; the dither stays within two steps.
    Canvas a(8, 8, 7);
    // Both canvases need the same size and seed, or their dither would differ and the pixel
    // comparison would fail.
    Canvas b(8, 8, 7);
    a.face({ScreenPoint{1.0f, 1.0f}, {7.0f, 2.0f}, {6.0f, 7.0f}, {2.0f, 6.0f}}, {100, 100, 100}, 1.0f);
    b.face({ScreenPoint{2.0f, 6.0f}, {6.0f, 7.0f}, {7.0f, 2.0f}, {1.0f, 1.0f}}, {100, 100, 100}, 1.0f);
    for (std::uint32_t j = 0; j < 8; ++j) {
        for (std::uint32_t i = 0; i < 8; ++i) {
            ASSERT_EQ(a.at(i, j), b.at(i, j));
            if (a.at(i, j)) {
                EXPECT_GE(a.at(i, j)->r, 98);
                EXPECT_LE(a.at(i, j)->r, 102);
                // Red and blue start equal and must stay equal, so the dither moves the channels
                // together and does not tint a grey face.
                EXPECT_EQ(a.at(i, j)->r, a.at(i, j)->b);
            }
        }
    }
}

// The covered first quad must leave no trace, not even in the dither: a pixel's offset may not
// depend on how many shapes were painted before it.
TEST(Canvas, LaterShapesOverwriteEarlierOnes) {
    Canvas both(6, 6, 3);
    Canvas second(6, 6, 3);
    const Quad quad{ScreenPoint{0.0f, 0.0f}, {6.0f, 0.0f}, {6.0f, 6.0f}, {0.0f, 6.0f}};
    both.face(quad, {200, 10, 10}, 1.0f);
    both.face(quad, {10, 10, 200}, 1.0f);
    second.face(quad, {10, 10, 200}, 1.0f);
    for (std::uint32_t j = 0; j < 6; ++j)
        for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(both.at(i, j), second.at(i, j));
}

TEST(Canvas, FinishOutlinesEdgesAndDarkensTowardsTheBottom) {
    Canvas canvas(5, 5, 9);
    canvas.face({ScreenPoint{0.0f, 0.0f}, {5.0f, 0.0f}, {5.0f, 5.0f}, {0.0f, 5.0f}}, {100, 100, 100}, 1.0f);
    std::vector<std::uint8_t> out(5 * 5 * 4);
    canvas.finish(out);
    auto px = [&](std::uint32_t i, std::uint32_t j) { return &out[(j * 5 + i) * 4]; };
    // Read after finish(), so the comparisons also rely on finish() leaving the canvas pixels as
    // they were painted.
    auto src = [&](std::uint32_t i, std::uint32_t j) { return *canvas.at(i, j); };
    // Bottom row and both side columns are outline; the top row's middle is not.
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(px(i, 4)[0], src(i, 4).r / 5 + 16);
    EXPECT_EQ(px(0, 2)[1], src(0, 2).g / 5 + 18);
    EXPECT_EQ(px(4, 2)[2], src(4, 2).b / 5 + 22);
    EXPECT_EQ(px(2, 0)[0], src(2, 0).r);  // three covered rows below: unchanged
    // Row 2: the first outside entry lies three rows down, so the factor is 1 − 0.15·1/3.
    EXPECT_EQ(px(2, 2)[0], static_cast<std::uint8_t>(static_cast<float>(src(2, 2).r) * 0.95f));
    // Row 3 has its first outside entry two rows down, which gives 1 − 0.15 · 2/3 = 0.9.
    EXPECT_EQ(px(2, 3)[0], static_cast<std::uint8_t>(static_cast<float>(src(2, 3).r) * 0.9f));
    EXPECT_EQ(px(2, 2)[3], 255);

    Canvas empty(3, 2, 0);
    // The buffer starts at 77 to show that finish() writes zeros for uncovered pixels instead of
    // skipping them.
    std::vector<std::uint8_t> clear(3 * 2 * 4, 77);
    empty.finish(clear);
    for (std::uint8_t b : clear) EXPECT_EQ(b, 0);
}

TEST(Canvas, EveryPrimitivePaintsTheSamePixelsEachTime) {
    auto scene = [] {
        Canvas c(48, 64, 263);
        Projection p;
        p.sx = 24.0f;
        p.sy = 12.0f;
        p.sz = 48.0f;
        p.ox = 24.0f;
        p.oy = 40.0f;
        c.cuboid(p, 0.1f, 0.9f, 0.1f, 0.9f, 0.0f, 0.3f, {118, 122, 99}, {214, 196, 64});
        c.gable(p, 0.1f, 0.9f, 0.1f, 0.9f, 0.3f, 0.5f);
        c.top_patch(p, 0.2f, 0.5f, 0.2f, 0.5f, 0.55f, {216, 177, 58});
        c.left_patch(p, 0.2f, 0.6f, 0.9f, 0.05f, 0.2f, {44, 62, 71}, 0.86f);
        c.right_patch(p, 0.9f, 0.2f, 0.6f, 0.05f, 0.2f, {44, 62, 71}, 0.6f);
        c.cylinder(p, 0.3f, 0.7f, 0.1f, 0.0f, 0.4f, {126, 137, 143});
        c.dome(p, 0.6f, 0.4f, 0.2f, 0.5f, 0.1f, {110, 114, 119});
        c.sphere(p, 0.5f, 0.5f, 0.7f, 0.055f, {214, 196, 64});
        std::vector<std::uint8_t> out(48 * 64 * 4);
        c.finish(out);
        return out;
    };
    const std::vector<std::uint8_t> first = scene();
    // Comparing two runs finds state carried from one canvas to the next; the checksum finds a
    // change that is the same in both runs. Any intended change to a shape used here needs a new
    // number.
    EXPECT_EQ(first, scene());
    EXPECT_EQ(bytes_checksum(first), 8006568084792449536u);
}

TEST(Canvas, RotationTurnsModelPointsAboutThePivot) {
    Projection p;
    // The first value is the sine and the second the cosine, followed by the pivot. The point (1,
    // 0.5) is (0.5, 0) from the pivot, turns to (0, 0.5) and ends at (0.5, 1).
    p.rotation = Rotation{1.0f, 0.0f, 0.5f, 0.5f};  // a quarter turn
    const auto [x, y] = p.turn(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 1.0f);
}

}  // namespace
}  // namespace morvane::look
