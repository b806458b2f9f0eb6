#include "engine/render/sprite_outline.hpp"

#include <algorithm>
#include <cmath>

namespace engine_render::sprite_outline {

namespace {

using sprite::SpriteRun;
using sprite::SpriteVertex;

/// Texels with alpha below this never pass the shader's cut-out (alpha < 0.5).
constexpr std::uint8_t kOpaqueAlpha = 128;
/// How far (in cell pixels) the outline stays outside the opaque texels, so that
/// rounding in the rasteriser can never lose one of them.
constexpr double kMargin = 1.0 / 16.0;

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

CellOutline outline_of_cell(const sheet::SpriteSheet& sheet, std::uint32_t cell) {
    const std::int64_t W = sheet.cell_width;
    const std::int64_t H = sheet.cell_height;
    const std::size_t stride = static_cast<std::size_t>(sheet.pixel_width()) * 4;
    const std::size_t left = static_cast<std::size_t>(cell % sheet.columns) * sheet.cell_width;
    const std::size_t top = static_cast<std::size_t>(cell / sheet.columns) * sheet.cell_height;
    // Bounds over the squares of the opaque texels: x, y, s = x*H + y*W, d = x*H - y*W.
    bool any = false;
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, s0 = 0, s1 = 0, d0 = 0, d1 = 0;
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
        if (l < 0) continue;
        const std::int64_t ls = l * H + y * W, rs = (r + 1) * H + (y + 1) * W;
        const std::int64_t ld = l * H - (y + 1) * W, rd = (r + 1) * H - y * W;
        if (!any) {
            any = true;
            x0 = l, x1 = r + 1, y0 = y, y1 = y + 1, s0 = ls, s1 = rs, d0 = ld, d1 = rd;
            continue;
        }
        x0 = std::min(x0, l), x1 = std::max(x1, r + 1), y1 = y + 1;
        s0 = std::min(s0, ls), s1 = std::max(s1, rs), d0 = std::min(d0, ld), d1 = std::max(d1, rd);
    }
    CellOutline out;
    if (!any) return out;
    const double w = static_cast<double>(W), h = static_cast<double>(H);
    const double m = kMargin * (w + h);
    const double bx0 = std::max(0.0, x0 - kMargin), bx1 = std::min(w, x1 + kMargin);
    const double by0 = std::max(0.0, y0 - kMargin), by1 = std::min(h, y1 + kMargin);
    const bool box_whole = x0 == 0 && y0 == 0 && x1 == W && y1 == H;
    // The cell's own corners meet all four diagonal bounds: nothing to cut.
    const bool diagonals_whole = s0 == 0 && s1 == 2 * W * H && d0 == -W * H && d1 == W * H;
    if (box_whole && diagonals_whole) {
        out.whole = true;
        out.count = 4;
        out.corners = {{{0.0f, 0.0f},
                        {static_cast<float>(w), 0.0f},
                        {static_cast<float>(w), static_cast<float>(h)},
                        {0.0f, static_cast<float>(h)}}};
        return out;
    }
    std::vector<Point> poly{{bx0, by0}, {bx1, by0}, {bx1, by1}, {bx0, by1}};
    poly = clip(poly, h, w, static_cast<double>(s1) + m);
    poly = clip(poly, -h, -w, -(static_cast<double>(s0) - m));
    poly = clip(poly, h, -w, static_cast<double>(d1) + m);
    poly = clip(poly, -h, w, -(static_cast<double>(d0) - m));
    for (const Point& p : poly) {
        if (out.count == out.corners.size())
            break;  // a box cut by four lines has at most eight corners
        const std::array<float, 2> c{static_cast<float>(p.x), static_cast<float>(p.y)};
        if (out.count > 0 && out.corners[out.count - 1] == c) continue;
        out.corners[out.count++] = c;
    }
    while (out.count > 1 && out.corners[out.count - 1] == out.corners[0]) --out.count;
    if (out.count < 3) out.count = 0;
    return out;
}

bool same(const SpriteVertex& a, const SpriteVertex& b) {
    return std::equal(std::begin(a.position), std::end(a.position), std::begin(b.position)) &&
           std::equal(std::begin(a.tint), std::end(a.tint), std::begin(b.tint)) &&
           std::equal(std::begin(a.uv), std::end(a.uv), std::begin(b.uv));
}

/// A whole multiple (at least one) of the cell size: every fragment centre then
/// samples a texel away from its edges, so any triangle covering it samples the same.
bool whole_multiple(float extent, std::uint32_t cell) {
    const float k = std::round(std::fabs(extent) / static_cast<float>(cell));
    return k >= 1.0f && std::fabs(extent) == k * static_cast<float>(cell);
}

/// The outline index of the quad at `v` (six vertices), or -1 when it is not an
/// axis-aligned quad showing one whole cell of `g` at a whole multiple of its size.
std::int64_t outlined_cell(const SpriteVertex* v, const sheet::SheetGeometry& g) {
    const SpriteVertex& a = v[0];
    const SpriteVertex& c = v[2];
    if (!same(v[3], a) || !same(v[4], c)) return -1;
    const SpriteVertex& b = v[1];
    const SpriteVertex& d = v[5];
    const bool rectangle = b.position[0] == c.position[0] && b.position[1] == a.position[1] &&
                           d.position[0] == a.position[0] && d.position[1] == c.position[1] &&
                           b.uv[0] == c.uv[0] && b.uv[1] == a.uv[1] && d.uv[0] == a.uv[0] &&
                           d.uv[1] == c.uv[1] && b.position[2] == a.position[2] &&
                           c.position[2] == a.position[2] && d.position[2] == a.position[2];
    if (!rectangle) return -1;
    for (int k = 0; k < 4; ++k) {
        if (b.tint[k] != a.tint[k] || c.tint[k] != a.tint[k] || d.tint[k] != a.tint[k]) return -1;
    }
    if (std::floor(a.position[0]) != a.position[0] || std::floor(a.position[1]) != a.position[1])
        return -1;
    if (!whole_multiple(c.position[0] - a.position[0], g.cell_width) ||
        !whole_multiple(c.position[1] - a.position[1], g.cell_height))
        return -1;
    // The cell whose texture rectangle the quad shows, computed as batches compute it.
    const float cw = static_cast<float>(g.cell_width);
    const float ch = static_cast<float>(g.cell_height);
    const float sw = static_cast<float>(static_cast<std::uint64_t>(g.columns) * g.cell_width);
    const float sh = static_cast<float>(static_cast<std::uint64_t>(g.rows) * g.cell_height);
    const float col_f = std::round(a.uv[0] * static_cast<float>(g.columns));
    const float row_f = std::round(a.uv[1] * static_cast<float>(g.rows));
    if (!(col_f >= 0.0f && col_f < static_cast<float>(g.columns) && row_f >= 0.0f &&
          row_f < static_cast<float>(g.rows)))
        return -1;
    const auto col = static_cast<std::uint32_t>(col_f);
    const auto row = static_cast<std::uint32_t>(row_f);
    const bool one_cell = a.uv[0] == static_cast<float>(col) * cw / sw &&
                          c.uv[0] == static_cast<float>(col + 1ull) * cw / sw &&
                          a.uv[1] == static_cast<float>(row) * ch / sh &&
                          c.uv[1] == static_cast<float>(row + 1ull) * ch / sh;
    if (!one_cell) return -1;
    return static_cast<std::int64_t>(row) * g.columns + col;
}

}  // namespace

std::vector<CellOutline> cell_outlines(const sheet::SpriteSheet& sheet) {
    std::vector<CellOutline> out;
    const std::uint64_t cells = static_cast<std::uint64_t>(sheet.columns) * sheet.rows;
    const std::uint64_t bytes = cells * sheet.cell_width * sheet.cell_height * 4;
    if (cells == 0 || sheet.pixels.size() != bytes) return out;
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
        const bool known = run.sheet < geometry.size() && run.sheet < outlines.size() &&
                           !outlines[run.sheet].empty() && run.end <= vertices.size() &&
                           run.start <= run.end;
        for (std::uint32_t v = run.start; v < run.end; v += 6) {
            const std::uint32_t n = std::min<std::uint32_t>(6, run.end - v);
            const std::int64_t cell =
                known && n == 6 ? outlined_cell(&vertices[v], geometry[run.sheet]) : -1;
            if (cell < 0 || static_cast<std::uint64_t>(cell) >= outlines[run.sheet].size() ||
                outlines[run.sheet][static_cast<std::size_t>(cell)].whole) {
                out.insert(out.end(), vertices.begin() + v, vertices.begin() + v + n);
                continue;
            }
            const CellOutline& o = outlines[run.sheet][static_cast<std::size_t>(cell)];
            const SpriteVertex& a = vertices[v];
            const SpriteVertex& c = vertices[v + 2];
            const sheet::SheetGeometry& g = geometry[run.sheet];
            const auto corner = [&](std::size_t i) {
                const float tx = o.corners[i][0] / static_cast<float>(g.cell_width);
                const float ty = o.corners[i][1] / static_cast<float>(g.cell_height);
                SpriteVertex p = a;
                p.position[0] = a.position[0] + (c.position[0] - a.position[0]) * tx;
                p.position[1] = a.position[1] + (c.position[1] - a.position[1]) * ty;
                p.uv[0] = a.uv[0] + (c.uv[0] - a.uv[0]) * tx;
                p.uv[1] = a.uv[1] + (c.uv[1] - a.uv[1]) * ty;
                return p;
            };
            for (std::size_t i = 1; i + 1 < o.count; ++i) {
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
