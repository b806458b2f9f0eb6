#include "engine/render/sprite_outline.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/core/panic.hpp"
#include "engine/render/sprite_quad_shape.hpp"

namespace engine_render::sprite_outline {

namespace {

using sprite::SpriteRun;
using sprite::SpriteVertex;

/// Texels with alpha below this never pass the shader's cut-out (alpha < 0.5).
constexpr std::uint8_t kOpaqueAlpha = 128;
/// How far (in cell pixels) the outline stays outside the opaque texels' centres,
/// so that rounding in the rasteriser can never lose one of them.
constexpr double kMargin = 1.0 / 32.0;
/// Corners may lie this far (in cell pixels) outside the box of the opaque
/// texels' centres before the box's side cuts them off: a diamond tile keeps its
/// four corners (a pixel and a margin beside its outermost texels' centres).
constexpr double kSliver = 1.25;
/// Corners may lie this far outside the cell: the nearest fragment centre out
/// there is half a pixel away.
constexpr double kOutside = 1.0 / 4.0;

struct Point {
    double x, y;
};

/// Keeps the part of a convex polygon where a * x + b * y <= c.
std::vector<Point> clip(const std::vector<Point>& poly, double a, double b, double c) {
    std::vector<Point> out;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = poly[i];
        const Point& q = poly[(i + 1) % n];
        const double fp = a * p.x + b * p.y - c;
        const double fq = a * q.x + b * q.y - c;
        if (fp <= 0.0) out.push_back(p);
        if ((fp < 0.0 && fq > 0.0) || (fp > 0.0 && fq < 0.0)) {
            const double t = fp / (fp - fq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
    return out;
}

/// The leftmost and rightmost opaque texels of one row of a cell.
struct RowSpan {
    std::int64_t y, l, r;
};

/// The four bounds over the opaque texels' centres along the diagonal directions
/// a * x + b * y and a * x - b * y, in doubled coordinates (X = 2x + 1, Y = 2y + 1)
/// so that they stay integers.
struct DiagonalBounds {
    std::int64_t s0, s1, d0, d1;
};

DiagonalBounds diagonal_bounds(const std::vector<RowSpan>& rows, std::int64_t a, std::int64_t b) {
    DiagonalBounds out{INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
    for (const RowSpan& row : rows) {
        const std::int64_t L = 2 * row.l + 1, R = 2 * row.r + 1, Y = 2 * row.y + 1;
        out.s0 = std::min(out.s0, L * a + Y * b), out.s1 = std::max(out.s1, R * a + Y * b);
        out.d0 = std::min(out.d0, L * a - Y * b), out.d1 = std::max(out.d1, R * a - Y * b);
    }
    return out;
}

double area_of(const std::vector<Point>& poly) {
    double twice = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point& p = poly[i];
        const Point& q = poly[(i + 1) % poly.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return std::fabs(twice) / 2.0;
}

/// The outline bounded in the diagonal directions (a, b) and, where that leaves
/// more than a sliver, by the box of the opaque texels' centres and the cell.
std::vector<Point> outline_along(const std::vector<RowSpan>& rows, std::int64_t a, std::int64_t b,
                                 double w, double h) {
    std::int64_t x0 = INT64_MAX, x1 = INT64_MIN;
    for (const RowSpan& row : rows) {
        x0 = std::min(x0, 2 * row.l + 1), x1 = std::max(x1, 2 * row.r + 1);
    }
    const std::int64_t y0 = 2 * rows.front().y + 1, y1 = 2 * rows.back().y + 1;
    const DiagonalBounds d = diagonal_bounds(rows, a, b);
    const double fa = static_cast<double>(a), fb = static_cast<double>(b);
    const double m = kMargin * (fa + fb);
    // The four diagonal bounds first; a diamond tile then needs no more corners.
    std::vector<Point> poly{
        {-w - h, -w - h}, {2 * w + h, -w - h}, {2 * w + h, 2 * h + w}, {-w - h, 2 * h + w}};
    poly = clip(poly, fa, fb, static_cast<double>(d.s1) / 2.0 + m);
    poly = clip(poly, -fa, -fb, -(static_cast<double>(d.s0) / 2.0 - m));
    poly = clip(poly, fa, -fb, static_cast<double>(d.d1) / 2.0 + m);
    poly = clip(poly, -fa, fb, -(static_cast<double>(d.d0) / 2.0 - m));
    // The box's sides only where the diagonals leave more than a sliver beyond them.
    const auto reach = [&](double ax, double ay) {
        double r = -1e300;
        for (const Point& p : poly) r = std::max(r, ax * p.x + ay * p.y);
        return r;
    };
    const double bx0 = static_cast<double>(x0) / 2.0 - kMargin,
                 bx1 = static_cast<double>(x1) / 2.0 + kMargin;
    const double by0 = static_cast<double>(y0) / 2.0 - kMargin,
                 by1 = static_cast<double>(y1) / 2.0 + kMargin;
    // Then the cell's own sides where the corners would reach towards the centres
    // of the fragments around the cell (half a pixel away).
    if (reach(-1.0, 0.0) > -bx0 + kSliver) poly = clip(poly, -1.0, 0.0, -bx0);
    if (reach(1.0, 0.0) > bx1 + kSliver) poly = clip(poly, 1.0, 0.0, bx1);
    if (reach(0.0, -1.0) > -by0 + kSliver) poly = clip(poly, 0.0, -1.0, -by0);
    if (reach(0.0, 1.0) > by1 + kSliver) poly = clip(poly, 0.0, 1.0, by1);
    if (reach(-1.0, 0.0) > kOutside) poly = clip(poly, -1.0, 0.0, 0.0);
    if (reach(1.0, 0.0) > w + kOutside) poly = clip(poly, 1.0, 0.0, w);
    if (reach(0.0, -1.0) > kOutside) poly = clip(poly, 0.0, -1.0, 0.0);
    if (reach(0.0, 1.0) > h + kOutside) poly = clip(poly, 0.0, 1.0, h);
    // Corners cut at the cell's sides lie on them exactly, not a rounding away.
    const auto snap = [](double v, double edge) { return std::fabs(v - edge) < 1e-9 ? edge : v; };
    for (Point& p : poly) {
        p.x = snap(snap(p.x, 0.0), w);
        p.y = snap(snap(p.y, 0.0), h);
    }
    return poly;
}

/// Outlines are drawn as fans from their first corner. A rasteriser shades the
/// blocks of pixels (4 x 4 on a CPU) along an edge inside the outline once for
/// each of the two triangles beside it, so the fan starts at the corner whose
/// diagonals cross the fewest blocks (the shortest, measured along both axes):
/// a diamond twice as wide as high is split along its short axis.
void start_fan_at_shortest_diagonals(CellOutline& o) {
    if (o.count < 4) return;
    const auto length = [&](std::size_t i, std::size_t j) {
        return std::fabs(o.corners[i][0] - o.corners[j][0]) +
               std::fabs(o.corners[i][1] - o.corners[j][1]);
    };
    std::size_t best = 0;
    float best_length = 0.0f;
    for (std::size_t apex = 0; apex < o.count; ++apex) {
        float sum = 0.0f;
        for (std::size_t k = 2; k + 1 < o.count; ++k) sum += length(apex, (apex + k) % o.count);
        if (apex == 0 || sum < best_length) best = apex, best_length = sum;
    }
    std::rotate(o.corners.begin(), o.corners.begin() + static_cast<std::ptrdiff_t>(best),
                o.corners.begin() + o.count);
}

CellOutline outline_of_cell(const sheet::SpriteSheet& sheet, std::uint32_t cell) {
    const std::int64_t W = sheet.cell_width;
    const std::int64_t H = sheet.cell_height;
    const std::size_t stride = static_cast<std::size_t>(sheet.pixel_width()) * 4;
    const std::size_t left = static_cast<std::size_t>(cell % sheet.columns) * sheet.cell_width;
    const std::size_t top = static_cast<std::size_t>(cell / sheet.columns) * sheet.cell_height;
    std::vector<RowSpan> rows;
    for (std::int64_t y = 0; y < H; ++y) {
        const std::uint8_t* row =
            sheet.pixels.data() + (top + static_cast<std::size_t>(y)) * stride + left * 4;
        std::int64_t l = -1, r = -1;
        for (std::int64_t x = 0; x < W; ++x) {
            if (row[x * 4 + 3] >= kOpaqueAlpha) {
                if (l < 0) l = x;
                r = x;
            }
        }
        if (l >= 0) rows.push_back({y, l, r});
    }
    CellOutline out;
    if (rows.empty()) return out;
    const double w = static_cast<double>(W), h = static_cast<double>(H);
    // All four corner texels pass the cut-out: the outline is the cell.
    std::int64_t x0 = INT64_MAX, x1 = INT64_MIN;
    for (const RowSpan& row : rows) x0 = std::min(x0, row.l), x1 = std::max(x1, row.r);
    const DiagonalBounds d = diagonal_bounds(rows, H, W);
    const bool box_whole = x0 == 0 && rows.front().y == 0 && x1 == W - 1 && rows.back().y == H - 1;
    const bool diagonals_whole = d.s0 == H + W && d.s1 == (2 * W - 1) * H + (2 * H - 1) * W &&
                                 d.d0 == H - (2 * H - 1) * W && d.d1 == (2 * W - 1) * H - W;
    if (box_whole && diagonals_whole) {
        out.whole = true;
        out.count = 4;
        out.corners = {{{0.0f, 0.0f},
                        {static_cast<float>(w), 0.0f},
                        {static_cast<float>(w), static_cast<float>(h)},
                        {0.0f, static_cast<float>(h)}}};
        return out;
    }
    // Bounded along the cell's own diagonals, or along the sides of the common
    // tile shapes (diamonds twice or four times as wide as high, squares turned a
    // quarter) when that leaves less area: a tile drawn in a cell taller than
    // itself (room for what stands on it) is a diamond of its own proportions,
    // which the cell's diagonals would fit loosely, leaving the corner stretches
    // of transparent texels to be shaded and discarded.
    std::vector<Point> poly = outline_along(rows, H, W, w, h);
    double area = area_of(poly);
    for (const auto& [a, b] : {std::pair<std::int64_t, std::int64_t>{1, 2}, {1, 4}, {1, 1}}) {
        if (a * W == b * H) continue;  // the cell's own diagonals, already tried
        std::vector<Point> other = outline_along(rows, a, b, w, h);
        const double other_area = area_of(other);
        if (other_area < area) poly = std::move(other), area = other_area;
    }
    const auto reach = [&](double ax, double ay) {
        double r = -1e300;
        for (const Point& p : poly) r = std::max(r, ax * p.x + ay * p.y);
        return r;
    };
    out.beyond_x = static_cast<float>(std::max({0.0, reach(-1.0, 0.0), reach(1.0, 0.0) - w}));
    out.beyond_y = static_cast<float>(std::max({0.0, reach(0.0, -1.0), reach(0.0, 1.0) - h}));
    for (const Point& p : poly) {
        if (out.count == out.corners.size())
            break;  // a box cut by four lines has at most eight corners
        const std::array<float, 2> c{static_cast<float>(p.x), static_cast<float>(p.y)};
        if (out.count > 0 && out.corners[out.count - 1] == c) continue;
        out.corners[out.count++] = c;
    }
    while (out.count > 1 && out.corners[out.count - 1] == out.corners[0]) --out.count;
    if (out.count < 3) out.count = 0;
    start_fan_at_shortest_diagonals(out);
    return out;
}

/// One pixel per texel: every fragment centre is a texel centre, so any triangle
/// covering it samples that texel, and the outlines (made for texel centres) hold.
bool texel_per_pixel(float extent, std::uint32_t cell) {
    return std::fabs(extent) == static_cast<float>(cell);
}

/// Fragment centres outside the cell lie at least half a pixel from it; an
/// outline reaching less far covers none of them.
bool stays_in_cell(const CellOutline& o) {
    return o.beyond_x < 0.4f && o.beyond_y < 0.4f;
}

/// The outline index of the quad at `v` (six vertices), or -1 when it is not an
/// axis-aligned quad showing one whole cell of `g` at a whole multiple of its size.
std::int64_t outlined_cell(const SpriteVertex* v, const sheet::SheetGeometry& g) {
    if (!sprite_quad_shape::is_rectangle(v)) return -1;
    const SpriteVertex& a = v[0];
    const SpriteVertex& c = v[2];
    if (std::floor(a.position[0]) != a.position[0] || std::floor(a.position[1]) != a.position[1])
        return -1;
    if (!texel_per_pixel(c.position[0] - a.position[0], g.cell_width) ||
        !texel_per_pixel(c.position[1] - a.position[1], g.cell_height))
        return -1;
    return sprite_quad_shape::shown_cell(a, c, g);
}

/// The outline a quad is cut to, or null when it is drawn as it is.
const CellOutline* cut_outline(const SpriteVertex* v, const sheet::SheetGeometry& g,
                               const std::vector<CellOutline>& outlines) {
    const std::int64_t cell = outlined_cell(v, g);
    if (cell < 0 || static_cast<std::uint64_t>(cell) >= outlines.size()) return nullptr;
    const CellOutline& o = outlines[static_cast<std::size_t>(cell)];
    if (o.whole || !stays_in_cell(o)) return nullptr;
    return &o;
}

}  // namespace

std::vector<CellOutline> cell_outlines(const sheet::SpriteSheet& sheet) {
    std::vector<CellOutline> out;
    const std::uint64_t cells = sprite_quad_shape::cells_when_pixels_fit(sheet);
    if (cells == 0) return out;
    out.reserve(cells);
    for (std::uint64_t cell = 0; cell < cells; ++cell) {
        out.push_back(outline_of_cell(sheet, static_cast<std::uint32_t>(cell)));
    }
    return out;
}

void outline_vertices(std::span<const SpriteVertex> vertices, std::span<const SpriteRun> runs,
                      std::span<const sheet::SheetGeometry> geometry,
                      std::span<const std::vector<CellOutline>> outlines,
                      std::vector<SpriteVertex>& out, std::vector<SpriteRun>& out_runs) {
    out.clear();
    out_runs.clear();
    out.reserve(vertices.size());
    for (const SpriteRun& run : runs) {
        const auto start = static_cast<std::uint32_t>(out.size());
        if (run.start > run.end || run.end > vertices.size())
            engine_core::panic("every run of a batch lies within its vertices");
        const bool known = run.sheet < geometry.size() && run.sheet < outlines.size() &&
                           !outlines[run.sheet].empty();
        for (std::uint32_t v = run.start; v < run.end; v += 6) {
            const std::uint32_t n = std::min<std::uint32_t>(6, run.end - v);
            const CellOutline* o = known && n == 6 ? cut_outline(&vertices[v], geometry[run.sheet],
                                                                 outlines[run.sheet])
                                                   : nullptr;
            if (o == nullptr) {
                out.insert(out.end(), vertices.begin() + v, vertices.begin() + v + n);
                continue;
            }
            const SpriteVertex& a = vertices[v];
            const SpriteVertex& c = vertices[v + 2];
            const sheet::SheetGeometry& g = geometry[run.sheet];
            const auto corner = [&](std::size_t i) {
                const float tx = o->corners[i][0] / static_cast<float>(g.cell_width);
                const float ty = o->corners[i][1] / static_cast<float>(g.cell_height);
                SpriteVertex p = a;
                p.position[0] = a.position[0] + (c.position[0] - a.position[0]) * tx;
                p.position[1] = a.position[1] + (c.position[1] - a.position[1]) * ty;
                p.uv[0] = a.uv[0] + (c.uv[0] - a.uv[0]) * tx;
                p.uv[1] = a.uv[1] + (c.uv[1] - a.uv[1]) * ty;
                return p;
            };
            for (std::size_t i = 1; i + 1 < o->count; ++i) {
                out.push_back(corner(0));
                out.push_back(corner(i));
                out.push_back(corner(i + 1));
            }
        }
        const auto end = static_cast<std::uint32_t>(out.size());
        if (end > start) out_runs.push_back({start, end, run.sheet});
    }
}

}  // namespace engine_render::sprite_outline
