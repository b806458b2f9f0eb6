/*
 * Replaces rows of touching quads that show one uniform cell with single wide quads. cell_fills
 * classifies a sheet's cells from its texels; merge_rows consults those fills through plain_cell,
 * extends a row while continues agrees and writes it with push_row. The result relies on pixel
 * centres staying inside quad edges, which holds for matrices that whole_pixel_move accepts.
 * Rewritten white quads carry a single uv, the condition reads_one_white_texel tests. Nothing is
 * kept between calls, so the caller must pass fills and geometry that describe the same sheet at
 * the same index.
 */
#include "engine/render/sprite_strips.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/panic.hpp"
#include "engine/render/sprite_quad_shape.hpp"

namespace engine_render::sprite_strips {

namespace {

using sprite::SpriteRun;
using sprite::SpriteVertex;

/// The plain cell a quad shows as a mergeable rectangle, or -1.
std::int64_t plain_cell(const SpriteVertex* v, const sheet::SheetGeometry& g,
                        const std::vector<CellFill>& fills) {
    // The shape test comes first because the code below reads just corners 0 and 2, which describe
    // the whole quad only if it is a rectangle.
    if (!sprite_quad_shape::is_whole_pixel_rectangle(v)) return -1;
    const SpriteVertex& a = v[0];
    const SpriteVertex& c = v[2];
    // Pixel centres lie at least 1/32 of a texel inside the cell.
    if (c.position[0] - a.position[0] > 16.0f * static_cast<float>(g.cell_width) ||
        c.position[1] - a.position[1] > 16.0f * static_cast<float>(g.cell_height))
        return -1;
    const std::int64_t cell = sprite_quad_shape::shown_cell(a, c, g);
    if (cell < 0 || static_cast<std::uint64_t>(cell) >= fills.size()) return -1;
    return fills[static_cast<std::size_t>(cell)] != CellFill::Mixed ? cell : -1;
}

/// Whether quad `next` continues the row that `first` began and `last` ends.
bool continues(const SpriteVertex* first, const SpriteVertex* last, const SpriteVertex* next) {
    const SpriteVertex& a = first[0];
    const SpriteVertex& n = next[0];
    // Exact float comparison suffices because the edges are whole pixels: a quad from x 32 to 64
    // continues a row ending at 32. The left edge is checked against `last`, the rest against
    // `first`. Equal uv corners imply the same cell, so merge_rows need not compare cell numbers.
    return n.position[0] == last[2].position[0] && n.position[1] == a.position[1] &&
           next[2].position[1] == first[2].position[1] && n.position[2] == a.position[2] &&
           std::equal(std::begin(n.tint), std::end(n.tint), std::begin(a.tint)) &&
           std::equal(std::begin(n.uv), std::end(n.uv), std::begin(a.uv)) &&
           std::equal(std::begin(next[2].uv), std::end(next[2].uv), std::begin(first[2].uv));
}

/// One quad from the first quad's top left to `right`, every vertex at the cell's centre.
void push_row(const SpriteVertex* first, float right, std::vector<SpriteVertex>& out) {
    SpriteVertex p = first[0];
    // With u running from 0.25 to 0.5, all six vertices get 0.375, so widening the quad cannot
    // shift a fragment to another texel.
    p.uv[0] = (first[0].uv[0] + first[2].uv[0]) * 0.5f;
    p.uv[1] = (first[0].uv[1] + first[2].uv[1]) * 0.5f;
    const float x0 = first[0].position[0];
    const float y0 = first[0].position[1];
    const float y1 = first[2].position[1];
    const auto at = [&](float x, float y) {
        SpriteVertex q = p;
        q.position[0] = x;
        q.position[1] = y;
        return q;
    };
    const SpriteVertex a = at(x0, y0), b = at(right, y0), c = at(right, y1), d = at(x0, y1);
    // Two triangles share the diagonal a to c, keeping the top left at index 0 and the bottom
    // right at index 2, as plain_cell reads them.
    out.insert(out.end(), {a, b, c, a, c, d});
}

}  // namespace

bool whole_pixel_move(const camera::Mat4& m, std::uint32_t width, std::uint32_t height) {
    const camera::Mat4 pixels = camera::pixel_space_matrix(width, height);
    // Everything except the translation in entries 12 and 13 must match exactly, since a change of
    // scale or rotation would break pixel alignment.
    for (std::size_t i = 0; i < 12; ++i) {
        if (m[i] != pixels[i]) return false;
    }
    if (m[14] != pixels[14] || m[15] != pixels[15]) return false;
    // The move in pixels: clip x changes by 2 / width per pixel, clip y by -2 / height.
    const auto whole = [](float clip_move, float per_pixel) {
        // At width 800 one pixel is 0.0025 in clip space, so a clip move of 0.0075 is 3 pixels.
        // The tolerance below absorbs single-precision rounding, and the finite test rejects NaN
        // and division by a zero step.
        const double pixels_moved = static_cast<double>(clip_move) / static_cast<double>(per_pixel);
        return std::isfinite(pixels_moved) && std::fabs(pixels_moved) < 1.0e6 &&
               std::fabs(pixels_moved - std::round(pixels_moved)) < 1.0 / 1024.0;
    };
    return whole(m[12] - pixels[12], pixels[0]) && whole(m[13] - pixels[13], pixels[5]);
}

std::vector<CellFill> cell_fills(const sheet::SpriteSheet& sheet) {
    std::vector<CellFill> out;
    const std::uint64_t cells = sprite_quad_shape::cells_when_pixels_fit(sheet);
    if (cells == 0) return out;
    out.reserve(cells);
    const std::size_t stride = static_cast<std::size_t>(sheet.pixel_width()) * 4;
    constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};
    for (std::uint64_t cell = 0; cell < cells; ++cell) {
        // Cells are numbered row by row: with 8 columns, cell 10 is column 2 of row 1.
        const std::size_t left = static_cast<std::size_t>(cell % sheet.columns) * sheet.cell_width;
        const std::size_t top = static_cast<std::size_t>(cell / sheet.columns) * sheet.cell_height;
        const std::uint8_t* first = sheet.pixels.data() + top * stride + left * 4;
        bool same = true;
        for (std::size_t y = 0; y < sheet.cell_height && same; ++y) {
            const std::uint8_t* row = first + y * stride;
            for (std::size_t x = 0; x < sheet.cell_width && same; ++x)
                same = std::memcmp(row + x * 4, first, 4) == 0;
        }
        // Once the texels are known to be equal, the first one stands for the cell. White needs
        // alpha 255 too, so a translucent white cell is Plain.
        out.push_back(!same                                ? CellFill::Mixed
                      : std::memcmp(first, kWhite, 4) == 0 ? CellFill::White
                                                           : CellFill::Plain);
    }
    return out;
}

void merge_rows(std::span<const SpriteVertex> vertices, std::span<const SpriteRun> runs,
                std::span<const sheet::SheetGeometry> geometry,
                std::span<const std::vector<CellFill>> fills, std::vector<SpriteVertex>& out,
                std::vector<SpriteRun>& out_runs) {
    // Both outputs are cleared before the input is read, so the input spans must not view them.
    out.clear();
    out_runs.clear();
    out.reserve(vertices.size());
    for (const SpriteRun& run : runs) {
        if (run.start > run.end || run.end > vertices.size())
            engine_core::panic("every run of a batch lies within its vertices");
        const bool known =
            run.sheet < geometry.size() && run.sheet < fills.size() && !fills[run.sheet].empty();
        // The run being written, and whether its quads read one white texel.
        auto start = static_cast<std::uint32_t>(out.size());
        bool white_run = false;
        const auto close = [&] {
            const auto end = static_cast<std::uint32_t>(out.size());
            if (end > start) out_runs.push_back({start, end, run.sheet});
            start = end;
        };
        const auto begin = [&](bool white) {
            // A run that opens with a white quad closes an empty range here, which `close` drops.
            if (white != white_run) close();
            white_run = white;
        };
        std::uint32_t v = run.start;
        while (v < run.end) {
            // A tail of fewer than six vertices is copied unchanged, and plain_cell is not called
            // on it because it would read past the run.
            const std::uint32_t n = std::min<std::uint32_t>(6, run.end - v);
            const SpriteVertex* first = &vertices[v];
            const std::int64_t cell =
                known && n == 6 ? plain_cell(first, geometry[run.sheet], fills[run.sheet]) : -1;
            if (cell < 0) {
                begin(false);
                out.insert(out.end(), vertices.begin() + v, vertices.begin() + v + n);
                v += n;
                continue;
            }
            const SpriteVertex* last = first;
            std::uint32_t next = v + 6;
            // continues looks at two corners only, so plain_cell must still confirm the next
            // quad's shape and size.
            while (next + 6 <= run.end && continues(first, last, &vertices[next]) &&
                   plain_cell(&vertices[next], geometry[run.sheet], fills[run.sheet]) >= 0) {
                last = &vertices[next];
                next += 6;
            }
            const bool white = fills[run.sheet][static_cast<std::size_t>(cell)] == CellFill::White;
            begin(white);
            // A lone plain quad gains nothing from rewriting, but a lone white one needs its uvs
            // collapsed to the centre. Three white quads spanning 0 to 96 shrink from 18 vertices
            // to 6.
            if (last == first && !white) {
                out.insert(out.end(), vertices.begin() + v, vertices.begin() + v + 6);
            } else {
                push_row(first, last[2].position[0], out);
            }
            v = next;
        }
        close();
    }
}

bool reads_one_white_texel(std::span<const SpriteVertex> vertices, const sheet::SheetGeometry& g,
                           const std::vector<CellFill>& fills) {
    if (vertices.empty() || g.columns == 0 || g.rows == 0) return false;
    const float u = vertices[0].uv[0];
    const float v = vertices[0].uv[1];
    for (const SpriteVertex& p : vertices) {
        if (p.uv[0] != u || p.uv[1] != v) return false;
    }
    // The texel the shader reads at (u, v), found as it finds it (in single
    // precision), and the cell it lies in.
    const std::uint64_t sw = static_cast<std::uint64_t>(g.columns) * g.cell_width;
    const std::uint64_t sh = static_cast<std::uint64_t>(g.rows) * g.cell_height;
    const float tx = std::floor(u * static_cast<float>(sw));
    const float ty = std::floor(v * static_cast<float>(sh));
    // Written as a negation so that NaN fails as well. A zero cell size also fails here, before
    // the divisions below.
    if (!(tx >= 0.0f && tx < static_cast<float>(sw) && ty >= 0.0f && ty < static_cast<float>(sh)))
        return false;
    const auto column = static_cast<std::uint64_t>(tx) / g.cell_width;
    const auto row = static_cast<std::uint64_t>(ty) / g.cell_height;
    const std::uint64_t cell = row * g.columns + column;
    return cell < fills.size() && fills[static_cast<std::size_t>(cell)] == CellFill::White;
}

}  // namespace engine_render::sprite_strips
