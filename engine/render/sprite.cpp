/*
 * Turns a list of sprite quads into vertices ready to draw, and blends two quad lists for
 * in-between frames. Quads are sorted by key first, then culled, then expanded in that order to
 * six vertices each, so quads, vertices and runs in a batch all follow the same order. The other
 * two builders only gather sheet geometry and pass it to the main one. The batch checks rely on
 * the results of that build, and interpolated quads still have to go through a builder, which
 * sorts them by their blended keys.
 */
#include "engine/render/sprite.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"
#include "engine/core/panic.hpp"

namespace engine_render::sprite {

// Compares exactly, so a full turn given as about 6.283 is not an identity and still goes through
// corners.
bool SpriteTransform::is_identity() const {
    return angle == 0.0f && scale_x == 1.0f && scale_y == 1.0f && !flip_x && !flip_y;
}

// Scales and mirrors first, then turns. For the rectangle (0, 0) to (4, 2) at a quarter turn the
// centre is (2, 1), and corner (0, 0) has offset (-2, -1), which lands at (3, -1). A flip only
// negates the scale: corners keep their place in the array, so their texture coordinates move with
// them and the picture is mirrored.
std::array<std::pair<float, float>, 4> SpriteTransform::corners(float x0, float y0, float x1, float y1) const {
    const float cx = (x0 + x1) * 0.5f;
    const float cy = (y0 + y1) * 0.5f;
    const float sx = flip_x ? -scale_x : scale_x;
    const float sy = flip_y ? -scale_y : scale_y;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const auto turn = [&](float px, float py) {
        const float dx = (px - cx) * sx;
        const float dy = (py - cy) * sy;
        return std::pair{cx + dx * c - dy * s, cy + dx * s + dy * c};
    };
    return {turn(x0, y0), turn(x1, y0), turn(x1, y1), turn(x0, y1)};
}

SpriteBatch SpriteBatch::build_multi(std::vector<SpriteQuad> quads, std::span<const sheet::SheetGeometry> sheets,
                                     std::uint32_t target_width, std::uint32_t target_height, bool no_cull) {
    // std::sort does not keep the order of equal keys, so a repeatable drawing order needs
    // distinct keys; keys_are_strictly_total tells whether they are.
    std::sort(quads.begin(), quads.end(), [](const SpriteQuad& a, const SpriteQuad& b) { return a.key < b.key; });
    SpriteBatch batch;
    const std::size_t input = quads.size();
    if (!no_cull) {
        // Widened to 64 bits so that comparing with the signed x and y stays a signed comparison;
        // a negative x would otherwise turn into a huge unsigned number.
        const std::int64_t tw = target_width;
        const std::int64_t th = target_height;
        auto keep_end = std::remove_if(quads.begin(), quads.end(), [&](const SpriteQuad& q) {
            // Right and bottom edges as 32-bit signed sums (wrapping).
            const auto right = static_cast<std::int32_t>(static_cast<std::uint32_t>(q.x) + q.width);
            const auto bottom = static_cast<std::int32_t>(static_cast<std::uint32_t>(q.y) + q.height);
            // Touching an edge is not enough to be kept: x = -10 with width 10 gives right = 0 and
            // is dropped, while width 11 is kept. Only the plain rectangle is tested, not the
            // transform.
            const bool keep = q.x < tw && q.y < th && right > 0 && bottom > 0;
            return !keep;
        });
        quads.erase(keep_end, quads.end());
    }
    batch.culled = input - quads.size();
    batch.vertices.reserve(quads.size() * 6);
    for (const SpriteQuad& q : quads) {
        const auto vertex_count = static_cast<std::uint32_t>(batch.vertices.size());
        // Only neighbours share a run, because merging across another sheet would break the key
        // order. Sheets 0, 0, 1, 0 give the runs 0 to 12, 12 to 18 and 18 to 24. The end is
        // counted ahead, so exactly six vertices must follow for each quad.
        if (batch.runs.empty() || batch.runs.back().sheet != q.sheet) {
            batch.runs.push_back({vertex_count, vertex_count + 6, q.sheet});
        } else {
            batch.runs.back().end += 6;
        }
        if (q.sheet >= sheets.size()) engine_core::panic("every quad of a batch names one of the batch's sheets");
        const sheet::SheetGeometry& s = sheets[q.sheet];
        if (s.columns == 0 || s.rows == 0) engine_core::panic("a sheet of a batch has at least one column and row");
        // Cells are numbered row by row. With 4 columns and 2 rows of 16 x 16 cells, cell 5 is
        // column 1, row 1, so u runs from 16/64 = 0.25 to 0.5 and v from 16/32 = 0.5 to 1.
        const std::uint32_t col = q.cell % s.columns;
        const std::uint32_t row = q.cell / s.columns;
        const float cw = static_cast<float>(s.cell_width);
        const float ch = static_cast<float>(s.cell_height);
        const float sw = static_cast<float>(static_cast<std::uint64_t>(s.columns) * s.cell_width);
        const float sh = static_cast<float>(static_cast<std::uint64_t>(s.rows) * s.cell_height);
        const float ul = static_cast<float>(col) * cw / sw;
        const float ur = static_cast<float>(col + 1ull) * cw / sw;
        const float vt = static_cast<float>(row) * ch / sh;
        const float vb = static_cast<float>(row + 1ull) * ch / sh;
        const float x0 = static_cast<float>(q.x);
        const float y0 = static_cast<float>(q.y);
        // Uses the same wrapping sum as the cull test, so the edge drawn is the edge that was
        // tested.
        const float x1 = static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(q.x) + q.width));
        const float y1 = static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(q.y) + q.height));
        std::array<std::pair<float, float>, 4> c{std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1},
                                                 std::pair{x0, y1}};
        // Skipping corners for an identity keeps whole-number positions free of rounding through
        // the centre; the outline code only cuts quads that start on whole pixels.
        if (!q.transform.is_identity()) c = q.transform.corners(x0, y0, x1, y1);
        const float t[4] = {static_cast<float>(q.tint[0]) / 255.0f, static_cast<float>(q.tint[1]) / 255.0f,
                            static_cast<float>(q.tint[2]) / 255.0f, static_cast<float>(q.tint[3]) / 255.0f};
        const auto emit = [&](const std::pair<float, float>& p, float u, float v) {
            batch.vertices.push_back({{p.first, p.second, 0.0f}, {t[0], t[1], t[2], t[3]}, {u, v}});
        };
        // Two triangles share the diagonal from corner 0 to corner 2. The outline code reads
        // vertices 0 and 2 of each six as opposite corners, so this order matters there too.
        emit(c[0], ul, vt);
        emit(c[1], ur, vt);
        emit(c[2], ur, vb);
        emit(c[0], ul, vt);
        emit(c[2], ur, vb);
        emit(c[3], ul, vb);
    }
    // Counted before the move below, which leaves the local list without its quads.
    batch.drawn = quads.size();
    batch.quads = std::move(quads);
    batch.blend = BlendMode::Opaque;
    return batch;
}

SpriteBatch SpriteBatch::build_multi(std::vector<SpriteQuad> quads, std::span<const sheet::SpriteSheet> sheets,
                                     std::uint32_t target_width, std::uint32_t target_height, bool no_cull) {
    std::vector<sheet::SheetGeometry> geometry;
    geometry.reserve(sheets.size());
    for (const auto& s : sheets) geometry.push_back(s.geometry());
    return build_multi(std::move(quads), std::span<const sheet::SheetGeometry>(geometry), target_width,
                       target_height, no_cull);
}

SpriteBatch SpriteBatch::build(std::vector<SpriteQuad> quads, const sheet::SpriteSheet& sheet,
                               std::uint32_t target_width, std::uint32_t target_height, bool no_cull) {
    // The span covers a single geometry, so every quad that survives culling must name sheet 0;
    // another number panics.
    const sheet::SheetGeometry g = sheet.geometry();
    return build_multi(std::move(quads), std::span<const sheet::SheetGeometry>(&g, 1), target_width, target_height,
                       no_cull);
}

// Callable only on a batch being given up. The drawn and culled counts keep their old values.
std::vector<SpriteQuad> SpriteBatch::recycle() && {
    vertices = {};
    runs = {};
    return std::move(quads);
}

std::vector<iso::SortKey> SpriteBatch::keys() const {
    std::vector<iso::SortKey> out;
    out.reserve(quads.size());
    for (const auto& q : quads) out.push_back(q.key);
    return out;
}

// Comparing neighbours is enough, as a strict ordering carries over from pair to pair. Two equal
// keys give false; an empty or single-quad batch gives true.
bool SpriteBatch::keys_are_strictly_total() const {
    for (std::size_t i = 1; i < quads.size(); ++i) {
        if (!(quads[i - 1].key < quads[i].key)) return false;
    }
    return true;
}

bool SpriteBatch::coordinates_are_sane(std::uint32_t width, std::uint32_t height) const {
    // For a 1920 x 1080 target the limit is 1920 * 64 = 122880 in either direction. NaN and
    // infinity fail as well.
    const float limit = static_cast<float>(std::max(width, height)) * 64.0f;
    for (const auto& v : vertices) {
        for (float p : v.position) {
            if (!std::isfinite(p) || std::fabs(p) > limit) return false;
        }
    }
    return true;
}

std::vector<SpriteQuad> interpolate_quads(std::span<const SpriteQuad> before, std::span<const SpriteQuad> after,
                                          float t) {
    std::vector<std::pair<std::uint64_t, const SpriteQuad*>> pairs;
    for (const auto& q : before) {
        // Holds pointers into the before list rather than copies, sorted by id for the binary
        // search below. Quads without an id are never paired.
        if (q.id) pairs.emplace_back(*q.id, &q);
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto blend = [t](std::int32_t b, std::int32_t a) {
        // Halves round away from zero: from 0 to 10 at t = 0.25 gives 2.5, which becomes 3.
        return engine_core::saturating_cast<std::int32_t>(
            std::round(static_cast<float>(a) * t + static_cast<float>(b) * (1.0f - t)));
    };
    std::vector<SpriteQuad> out;
    out.reserve(after.size());
    for (const auto& q : after) {
        // Starts from the after quad, so size, cell, tint, transform and sheet switch at once. A
        // quad with no partner appears at its after position, and one found only in the before
        // list vanishes.
        SpriteQuad copy = q;
        if (q.id) {
            auto it = std::lower_bound(pairs.begin(), pairs.end(), *q.id,
                                       [](const auto& p, std::uint64_t id) { return p.first < id; });
            if (it != pairs.end() && it->first == *q.id) {
                const SpriteQuad& b = *it->second;
                copy.key.row = blend(b.key.row, q.key.row);
                copy.key.column = blend(b.key.column, q.key.column);
                copy.x = blend(b.x, q.x);
                copy.y = blend(b.y, q.y);
            }
        }
        out.push_back(copy);
    }
    return out;
}

}  // namespace engine_render::sprite

namespace engine_render {

std::uint8_t sprite_layer_above(std::span<const engine_core::layer::TerrainLayer> layers) {
    // The cap is applied before narrowing: 300 layers give 254, where a bare cast to 8 bits would
    // wrap to 44.
    return static_cast<std::uint8_t>(std::min<std::size_t>(layers.size(), 254));
}

}  // namespace engine_render
