/*
 * Draws simple solids into a pixel grid by a slanted projection and writes the result as RGBA. The
 * shape methods project corners or centres, shade picks a tone for each surface, and put stores
 * each pixel with a little noise. No depth is kept, so later drawing covers earlier drawing and
 * callers have to work from back to front. finish comes last: it adds an outline and darkens the
 * foot in the output, leaving the grid itself unchanged.
 */
#include "spiele/morvane/look/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/float_cast.hpp"
#include "engine/core/panic.hpp"
#include "spiele/morvane/look/look_hash.hpp"

namespace morvane::look {

using engine_core::saturating_cast;

namespace {

/// Inclusive pixel span floor(lo)..ceil(hi), cut to 0..size − 1; empty when lo > hi.
struct Span {
    // The defaults describe an empty span, since the loops run while the index is <= last.
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// A shape wholly off the canvas gives last < first, for example 0 and -5 for hi = -5, and the
// loops over it do nothing.
Span pixel_span(float lo, float hi, std::uint32_t size) {
    const std::int64_t a = std::max<std::int64_t>(saturating_cast<std::int64_t>(std::floor(lo)), 0);
    const std::int64_t b =
        std::min<std::int64_t>(saturating_cast<std::int64_t>(std::ceil(hi)), static_cast<std::int64_t>(size) - 1);
    return {a, b};
}

std::int32_t clamp_channel(std::int32_t v) { return std::clamp(v, 0, 255); }

std::int32_t trunc_i32(float v) { return saturating_cast<std::int32_t>(v); }

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// Turns about (px, py), which itself stays put. Only the ground position turns; height is left
// alone.
std::pair<float, float> Projection::turn(float x, float y) const {
    if (!rotation) return {x, y};
    const Rotation& r = *rotation;
    const float dx = x - r.px;
    const float dy = y - r.py;
    return {r.px + r.c * dx - r.s * dy, r.py + r.s * dx + r.c * dy};
}

std::pair<float, float> Projection::project(float x, float y, float z) const {
    auto [tx, ty] = turn(x, y);
    // With positive scales, x leads right and down, y left and down, and z lifts. For sx = 2, sy =
    // 1, sz = 3 and no offset or rotation, (3, 1, 1) lands at (4, 1).
    return {(tx - ty) * sx + ox, (tx + ty) * sy - z * sz + oy};
}

// Factors up to 1 scale the channel; above 1 it moves towards 255 by 1 - 1/factor, so bright
// colours do not overshoot and even black lightens. Channel 100 becomes 60 at 0.6, and at 1.16 it
// gains 155 * 0.138, cut to 21, for 121.
CanvasPixel shade(Rgb colour, float factor) {
    auto one = [factor](std::uint32_t channel) -> std::int32_t {
        const float c = static_cast<float>(channel);
        if (factor <= 1.0f) return trunc_i32(c * factor);
        const std::int64_t up = static_cast<std::int64_t>(channel) + trunc_i32((255.0f - c) * (1.0f - 1.0f / factor));
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(up, INT32_MIN, INT32_MAX));
    };
    return {clamp_channel(one(colour.r)), clamp_channel(one(colour.g)), clamp_channel(one(colour.b))};
}

// A zero width or height is raised to 1, so the grid has at least one pixel. Pixels start unset,
// which finish leaves transparent.
Canvas::Canvas(std::uint32_t width, std::uint32_t height, std::uint32_t seed)
    : width_(std::max(width, 1u)), height_(std::max(height, 1u)), seed_(seed), key_(mix(seed ^ 0x811c9dc5u)) {
    pixels_.resize(static_cast<std::size_t>(width_) * height_);
}

// Depends only on position and seed, so repainting a pixel meets the same noise and equal calls
// give equal pictures.
std::uint32_t Canvas::pixel_hash(std::uint32_t column, std::uint32_t row) const {
    return fin(mix(mix(column ^ key_) ^ row));
}

// Points off the canvas are dropped here, so shapes may hang over its edge. One offset, -2 to 2
// for Five and otherwise -1 to 1, goes to all three channels, which varies brightness more than
// hue.
void Canvas::put(std::int64_t column, std::int64_t row, CanvasPixel colour, Dither dither) {
    if (column < 0 || row < 0 || column >= width_ || row >= height_) return;
    const std::uint32_t g = pixel_hash(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
    const std::int32_t d = dither == Dither::Five ? static_cast<std::int32_t>(g % 5) - 2
                                                  : static_cast<std::int32_t>(g % 3) - 1;
    pixels_[static_cast<std::size_t>(row) * width_ + static_cast<std::size_t>(column)] =
        CanvasPixel{clamp_channel(colour.r + d), clamp_channel(colour.g + d), clamp_channel(colour.b + d)};
}

void Canvas::face(const Quad& quad, Rgb colour, float shade_factor) {
    const CanvasPixel c = shade(colour, shade_factor);
    float min_x = quad[0].first, max_x = quad[0].first, min_y = quad[0].second, max_y = quad[0].second;
    for (const ScreenPoint& q : quad) {
        min_x = std::min(min_x, q.first);
        max_x = std::max(max_x, q.first);
        min_y = std::min(min_y, q.second);
        max_y = std::max(max_y, q.second);
    }
    const Span rows = pixel_span(min_y, max_y, height_);
    const Span cols = pixel_span(min_x, max_x, width_);
    for (std::int64_t j = rows.first; j <= rows.last; ++j) {
        const float py = static_cast<float>(j) + 0.5f;
        for (std::int64_t i = cols.first; i <= cols.last; ++i) {
            const float px = static_cast<float>(i) + 0.5f;
            // The sign of the cross product tells on which side of an edge the pixel centre lies;
            // both signs together mean outside. This works for either winding but needs a convex
            // quad. Zero counts for neither side, so edges are painted and a repeated corner has
            // no say, which lets gable pass triangles.
            bool left = false;
            bool right = false;
            for (std::size_t k = 0; k < 4; ++k) {
                const ScreenPoint& a = quad[k];
                const ScreenPoint& b = quad[(k + 1) % 4];
                const float cross = (b.first - a.first) * (py - a.second) - (b.second - a.second) * (px - a.first);
                if (cross > 0.0f) left = true;
                if (cross < 0.0f) right = true;
            }
            if (!(left && right)) put(i, j, c, Dither::Five);
        }
    }
}

// Paints just the x1 side, the y1 side and the top, the faces turned to the viewer. Their
// differing factors keep the edges visible within one colour.
void Canvas::cuboid(const Projection& p, float x0, float x1, float y0, float y1, float z0, float z1, Rgb side,
                    Rgb top) {
    face({p.project(x1, y0, z0), p.project(x1, y1, z0), p.project(x1, y1, z1), p.project(x1, y0, z1)}, side, 0.6f);
    face({p.project(x0, y1, z0), p.project(x1, y1, z0), p.project(x1, y1, z1), p.project(x0, y1, z1)}, side, 0.86f);
    face({p.project(x0, y0, z1), p.project(x1, y0, z1), p.project(x1, y1, z1), p.project(x0, y1, z1)}, top, 1.16f);
}

// 1.06 lies below the 1.16 of a cuboid's top, so a patch of the same colour still shows. It has to
// be drawn after the body it lies on.
void Canvas::top_patch(const Projection& p, float x0, float x1, float y0, float y1, float z, Rgb colour) {
    face({p.project(x0, y0, z), p.project(x1, y0, z), p.project(x1, y1, z), p.project(x0, y1, z)}, colour, 1.06f);
}

// Lies in a plane of constant y, like the 0.86 side of a cuboid.
void Canvas::left_patch(const Projection& p, float x0, float x1, float y, float z0, float z1, Rgb colour,
                        float shade_factor) {
    face({p.project(x0, y, z0), p.project(x1, y, z0), p.project(x1, y, z1), p.project(x0, y, z1)}, colour,
         shade_factor);
}

// Lies in a plane of constant x, like the 0.6 side of a cuboid.
void Canvas::right_patch(const Projection& p, float x, float y0, float y1, float z0, float z1, Rgb colour,
                         float shade_factor) {
    face({p.project(x, y0, z0), p.project(x, y1, z0), p.project(x, y1, z1), p.project(x, y0, z1)}, colour,
         shade_factor);
}

// The ridge runs along x, midway between y0 and y1. The slope towards y1 is nearest the viewer and
// comes last, so it covers what it overlaps.
void Canvas::gable(const Projection& p, float x0, float x1, float y0, float y1, float z0, float z1) {
    const float mid = (y0 + y1) / 2.0f;
    face({p.project(x0, y0, z0), p.project(x1, y0, z0), p.project(x1, mid, z1), p.project(x0, mid, z1)}, kRoofColour,
         1.16f);
    const ScreenPoint ridge0 = p.project(x0, mid, z1);
    face({p.project(x0, y0, z0), p.project(x0, y1, z0), ridge0, ridge0}, kRoofColour, 0.7912f);
    const ScreenPoint ridge1 = p.project(x1, mid, z1);
    face({p.project(x1, y0, z0), p.project(x1, y1, z0), ridge1, ridge1}, kRoofColour, 0.6f);
    face({p.project(x0, y1, z0), p.project(x1, y1, z0), p.project(x1, mid, z1), p.project(x0, mid, z1)}, kRoofColour,
         1.0f);
}

void Canvas::ellipse(float cx, float cy, float a, float b, Dither dither,
                     const std::function<CanvasPixel(float, float)>& colour_at) {
    const Span rows = pixel_span(cy - b, cy + b, height_);
    const Span cols = pixel_span(cx - a, cx + a, width_);
    for (std::int64_t j = rows.first; j <= rows.last; ++j) {
        // u and v run from -1 to 1 across the ellipse, so colour_at can shade without knowing size
        // or place. A zero radius makes the quotient infinite or NaN, the test below fails and
        // nothing is painted.
        const float v = (static_cast<float>(j) + 0.5f - cy) / b;
        for (std::int64_t i = cols.first; i <= cols.last; ++i) {
            const float u = (static_cast<float>(i) + 0.5f - cx) / a;
            if (u * u + v * v <= 1.0f) put(i, j, colour_at(u, v), dither);
        }
    }
}

void Canvas::cylinder(const Projection& p, float x, float y, float radius, float z0, float z1, Rgb colour) {
    const auto [cx, cy] = p.project(x, y, 0.0f);
    // A ground circle would project to about 1.41 (the square root of 2) times its radius; 1.3
    // draws it slightly slimmer.
    const float a = 1.3f * radius * p.sx;
    const float b = 1.3f * radius * p.sy;
    const float top = cy - z1 * p.sz;
    const float bottom = cy - z0 * p.sz;
    const Span cols = pixel_span(cx - a, cx + a, width_);
    for (std::int64_t i = cols.first; i <= cols.last; ++i) {
        const float u = (static_cast<float>(i) + 0.5f - cx) / a;
        // Negated so that a NaN, possible with a zero radius, is skipped too.
        if (!(std::fabs(u) <= 1.0f)) continue;
        // Light comes from the left: the left edge would get 1.38 and is held at 1.14, the middle
        // gets 0.96 and the right edge 0.54.
        const CanvasPixel c = shade(colour, clampf(0.96f - 0.42f * u, 0.5f, 1.14f));
        // d is the ellipse's half height in this column and rounds the foot; the bulge it makes at
        // the top is covered by the cap drawn afterwards.
        const float d = b * std::sqrt(std::max(0.0f, 1.0f - u * u));
        const Span rows = pixel_span(top - d, bottom + d, height_);
        for (std::int64_t j = rows.first; j <= rows.last; ++j) put(i, j, c, Dither::Five);
    }
    const CanvasPixel cap = shade(colour, 1.16f);
    ellipse(cx, top, a, b, Dither::Five, [cap](float, float) { return cap; });
}

void Canvas::dome(const Projection& p, float x, float y, float radius, float z, float height, Rgb colour) {
    const auto [bx, by] = p.project(x, y, z);
    const auto [tx, ty] = p.project(x, y, z + height);
    const float a = 1.3f * radius * p.sx;
    // Half the base's depth plus half the height on screen, counted as at least one pixel so that
    // a flat dome keeps some extent.
    const float b = 0.5f * radius * p.sy + 0.5f * std::max(height * p.sz, 1.0f);
    ellipse((bx + tx) / 2.0f, (by + ty) / 2.0f, a, b, Dither::Five, [colour](float u, float v) {
        // Brightest at the upper left, where -u - v is largest: 1.16 there, 0.93 in the centre and
        // about 0.56 at the lower right edge.
        return shade(colour, clampf(((-u - v) * 0.42f + 0.5f) * 0.62f + 0.62f, 0.5f, 1.16f));
    });
}

void Canvas::sphere(const Projection& p, float x, float y, float z, float radius, Rgb colour) {
    const auto [cx, cy] = p.project(x, y, z);
    // The height scale serves both axes, so the ball is a circle on screen whatever sx and sy are.
    const float r = radius * p.sz;
    ellipse(cx, cy, r, r, Dither::Three, [colour](float u, float v) {
        return shade(colour, clampf(((-u - v) * 0.5f + 0.5f) * 0.7f + 0.6f, 0.5f, 1.16f));
    });
}

void Canvas::finish(std::span<std::uint8_t> out) const {
    if (out.size() != pixels_.size() * 4) {
        engine_core::panic("a finished canvas fills a buffer of exactly its own size");
    }
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    // A seventh of the height, but at least 3: 28 rows give 4, 20 rows give 3.
    const std::uint32_t depth = height_ / 7 < 4 ? 3 : height_ / 7;
    // Outside counts as empty, so a shape cut off by the left, right or bottom border is outlined
    // there too. Signed coordinates let column 0 ask for -1 without wrapping.
    auto empty = [this](std::int64_t column, std::int64_t row) {
        if (column < 0 || row < 0 || column >= width_ || row >= height_) return true;
        return !at(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)).has_value();
    };
    for (std::uint32_t j = 0; j < height_; ++j) {
        for (std::uint32_t i = 0; i < width_; ++i) {
            const std::optional<CanvasPixel>& entry = at(i, j);
            if (!entry) continue;
            std::int32_t r = entry->r, g = entry->g, b = entry->b;
            // An empty pixel above does not count, so upper edges keep their colour unless a side
            // is open as well.
            const bool outline = i == 0 || i + 1 == width_ || empty(std::int64_t{i} - 1, j) ||
                                 empty(std::int64_t{i} + 1, j) || empty(i, std::int64_t{j} + 1);
            if (outline) {
                r = r / 5 + 16;
                g = g / 5 + 18;
                b = b / 5 + 22;
            } else {
                // Darkens pixels a short way above an empty one, more the closer they are. k = 1
                // is already outline, so with depth 4 the factor runs from 0.8875 at k = 2 to
                // 0.9625 at k = 4, and the break stops at the nearest gap.
                for (std::uint32_t k = 1; k <= depth; ++k) {
                    if (!empty(i, std::int64_t{j} + k)) continue;
                    const float factor =
                        1.0f - 0.15f * static_cast<float>(depth + 1 - k) / static_cast<float>(depth);
                    r = trunc_i32(static_cast<float>(r) * factor);
                    g = trunc_i32(static_cast<float>(g) * factor);
                    b = trunc_i32(static_cast<float>(b) * factor);
                    break;
                }
            }
            const std::size_t o = (static_cast<std::size_t>(j) * width_ + i) * 4;
            out[o] = static_cast<std::uint8_t>(clamp_channel(r));
            out[o + 1] = static_cast<std::uint8_t>(clamp_channel(g));
            out[o + 2] = static_cast<std::uint8_t>(clamp_channel(b));
            out[o + 3] = 255;
        }
    }
}

}  // namespace morvane::look
