/*
 * Checks the overlay items that DebugDraw appends for lines, crosses, rectangles and text, without
 * rendering them. Each call adds to the same items list, and the tests compare that list in order,
 * so the sequence in which a shape emits its pieces is part of what is pinned.
 */
#include "engine/render/debug_draw.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using engine_render::debug_draw::DebugDraw;
using engine_render::text::Overlay;

using Point = std::pair<std::int32_t, std::int32_t>;

/// The positions of 1 x 1 rectangles.
std::vector<Point> points(const DebugDraw& d) {
    // Expects tint 9, so it suits only shapes drawn with that tint. An item that is not a
    // rectangle is reported and then skipped, because r is null for it.
    std::vector<Point> out;
    for (const Overlay& item : d.items) {
        const auto* r = item.as<Overlay::Rect>();
        EXPECT_TRUE(r && r->width == 1 && r->height == 1 && r->tint == 9u);
        if (r) out.emplace_back(r->x, r->y);
    }
    return out;
}

TEST(DebugDraw, Lines) {
    struct Case {
        std::int32_t x0, y0, x1, y1;
        std::vector<Point> want;
    };
    // Both ends are included and points run from start to end, so the count is the longer axis
    // distance plus one: (0, 0) to (3, 1) gives 4. The third case is the first one reversed and
    // must cover the same pixels.
    const Case cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {2, 2, 2, 2, {{2, 2}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, -1, 3, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}}},
        {5, 5, 5, 2, {{5, 5}, {5, 4}, {5, 3}, {5, 2}}},
    };
    for (const Case& c : cases) {
        DebugDraw d;
        d.line(c.x0, c.y0, c.x1, c.y1, 9);
        EXPECT_EQ(points(d), c.want) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
    DebugDraw cross;
    cross.cross(4, 4, 0, 9);
    // The two arms are drawn separately, so the centre appears twice even at size 0. Size 2 gives
    // two arms of 5 points, the horizontal one first.
    EXPECT_EQ(points(cross), (std::vector<Point>{{4, 4}, {4, 4}}));
    cross.items.clear();
    cross.cross(4, 4, 2, 9);
    EXPECT_EQ(points(cross), (std::vector<Point>{{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {4, 2}, {4, 3}, {4, 4},
                                                 {4, 5}, {4, 6}}));
}

TEST(DebugDraw, RectanglesAndText) {
    DebugDraw d;
    d.rect(1, 2, 0, 5, 9);
    d.filled_rect(1, 2, 5, 0, 9);
    EXPECT_TRUE(d.items.empty());
    // The outline is emitted as top, bottom, left and right. With a height of 1, top and bottom
    // coincide and both stay in the list; the right edge is at 10 + 4 - 1 = 13.
    d.rect(10, 20, 4, 1, 9);
    d.filled_rect(1, 2, 3, 4, 7);
    d.point(-1, -2, 9);
    const std::vector<Overlay> want = {
        Overlay::Rect{10, 20, 4, 1, 9}, Overlay::Rect{10, 20, 4, 1, 9}, Overlay::Rect{10, 20, 1, 1, 9},
        Overlay::Rect{13, 20, 1, 1, 9}, Overlay::Rect{1, 2, 3, 4, 7},   Overlay::Rect{-1, -2, 1, 1, 9}};
    EXPECT_EQ(d.items, want);

    DebugDraw t;
    t.frame_time(3, 4, 2, 16.666, 5);
    t.frame_time(0, 0, 1, 0.0, 5);
    EXPECT_EQ(t.items[0], Overlay(Overlay::Text{"16.67 ms", 3, 4, 2, 5, false}));
    EXPECT_EQ(t.items[1].as<Overlay::Text>()->text, "0.00 ms");

    DebugDraw lines;
    EXPECT_EQ(lines.inspect(0, 0, 1, {}, 5), 0u);
    EXPECT_TRUE(lines.items.empty());
    const std::vector<std::string> text = {"a", "b", "c"};
    // A scale of 0 is spaced like a scale of 1, with 10 pixels between lines. Scale 3 gives 30, so
    // the second call writes at 100, 130 and 160. The return value is the number of lines written.
    EXPECT_EQ(lines.inspect(7, 100, 0, text, 5), 3u);
    EXPECT_EQ(lines.inspect(7, 100, 3, text, 5), 3u);
    std::vector<std::int32_t> ys;
    for (const Overlay& item : lines.items) ys.push_back(item.as<Overlay::Text>()->y);
    EXPECT_EQ(ys, (std::vector<std::int32_t>{100, 110, 120, 100, 130, 160}));
    EXPECT_EQ(lines.items[4], Overlay(Overlay::Text{"b", 7, 130, 3, 5, false}));
}

}  // namespace
