#include "engine/render/sprite_scroll.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/render/sprite_quad_shape.hpp"
#include "engine/render/sprite_strips.hpp"

namespace engine_render::sprite_scroll {

using sprite::SpriteRun;
using sprite::SpriteVertex;

namespace {

/// Quads of the kept part lie this far around the target at most, well inside
/// the band where a rasteriser never cuts a triangle into new corners.
constexpr double kGuard = 4096.0;
/// How many candidate moves are tried at most.
constexpr std::size_t kCandidates = 16;

bool intersects(const Rect& a, const Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool empty(const Rect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

/// Runs that cover the vertices in order, whole quads each.
bool runs_cover(std::span<const SpriteVertex> vertices, std::span<const SpriteRun> runs) {
    if (vertices.size() % 6 != 0) return false;
    std::uint32_t at = 0;
    for (const auto& run : runs) {
        if (run.start != at || run.end <= run.start || run.end % 6 != 0) return false;
        at = run.end;
    }
    return at == vertices.size();
}

/// A picture's quads with the sheet of each and the pixels each can reach on the
/// target (its box), worked out once for all the moves tried.
class Laid {
  public:
    explicit Laid(const Picture& p) : p_(p) {
        const std::size_t count = p.vertices.size() / 6;
        boxes_.reserve(count);
        sheets_.reserve(count);
        for (const auto& run : p.runs) {
            for (std::uint32_t v = run.start; v < run.end; v += 6) {
                boxes_.push_back(box_of(p.vertices.data() + v));
                sheets_.push_back(run.sheet);
            }
        }
    }
    std::size_t count() const { return boxes_.size(); }
    const SpriteVertex* at(std::size_t q) const { return p_.vertices.data() + q * 6; }
    std::uint8_t sheet(std::size_t q) const { return sheets_[q]; }
    /// Quad q's box; `known` is false when a corner is not a finite number of modest size.
    const Rect& box(std::size_t q) const { return boxes_[q]; }
    static bool known(const Rect& box) { return box.x0 != kUnknown.x0; }
    const Picture& picture() const { return p_; }

  private:
    static constexpr Rect kUnknown{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    Rect box_of(const SpriteVertex* v) const {
        float x0 = v[0].position[0], x1 = x0, y0 = v[0].position[1], y1 = y0;
        for (int k = 1; k < 6; ++k) {
            x0 = std::min(x0, v[k].position[0]), x1 = std::max(x1, v[k].position[0]);
            y0 = std::min(y0, v[k].position[1]), y1 = std::max(y1, v[k].position[1]);
        }
        // NaN fails every comparison, so it is caught here too.
        if (!(x0 > -1.0e7f && x1 < 1.0e7f && y0 > -1.0e7f && y1 < 1.0e7f)) return kUnknown;
        return Rect{static_cast<std::int32_t>(std::floor(x0)) + p_.camera.x,
                    static_cast<std::int32_t>(std::floor(y0)) + p_.camera.y,
                    static_cast<std::int32_t>(std::ceil(x1)) + p_.camera.x,
                    static_cast<std::int32_t>(std::ceil(y1)) + p_.camera.y};
    }
    const Picture& p_;
    std::vector<Rect> boxes_;
    std::vector<std::uint8_t> sheets_;
};

/// Whether quad `now` is quad `before` moved by (ex, ey) in vertex pixels and
/// otherwise the same, field by field.
bool same_moved(const SpriteVertex* now, const SpriteVertex* before, float ex, float ey) {
    for (int k = 0; k < 6; ++k) {
        const SpriteVertex& a = now[k];
        const SpriteVertex& b = before[k];
        if (a.position[0] != b.position[0] + ex || a.position[1] != b.position[1] + ey ||
            a.position[2] != b.position[2] || a.uv[0] != b.uv[0] || a.uv[1] != b.uv[1])
            return false;
        for (int c = 0; c < 4; ++c) {
            if (a.tint[c] != b.tint[c]) return false;
        }
    }
    return true;
}

/// Whether the quad draws the same pixels wherever whole pixels move it: an
/// axis-aligned rectangle at whole pixels showing one whole cell unmirrored at one
/// to sixteen times its size each way, so that every fragment centre reads at
/// least 1/32 of a texel inside its texel. What depends on the cell and size
/// alone is remembered for the last quads of each kind (a terrain shows a few
/// dozen cells over and over).
class MovesUnchanged {
  public:
    explicit MovesUnchanged(std::span<const sheet::SheetGeometry> geometry) : geometry_(geometry) {}

    bool operator()(const SpriteVertex* v, std::uint8_t sheet) {
        if (sheet >= geometry_.size() || !sprite_quad_shape::is_whole_pixel_rectangle(v))
            return false;
        const SpriteVertex& a = v[0];
        const SpriteVertex& c = v[2];
        const Kind kind{sheet,
                        {a.uv[0], a.uv[1], c.uv[0], c.uv[1], c.position[0] - a.position[0],
                         c.position[1] - a.position[1]}};
        Entry& e = entries_[slot(kind)];
        if (!e.known || !(e.kind == kind)) e = {true, kind, shows_cell(kind)};
        return e.holds;
    }

  private:
    struct Kind {
        std::uint8_t sheet = 0;
        std::array<float, 6> uv_and_size{};
        bool operator==(const Kind&) const = default;
    };
    struct Entry {
        bool known = false;
        Kind kind;
        bool holds = false;
    };
    static std::size_t slot(const Kind& k) {
        std::uint32_t h = k.sheet;
        for (float f : k.uv_and_size) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            h = (h ^ bits) * 16777619u;
        }
        return (h ^ (h >> 15)) % kSlots;
    }
    bool shows_cell(const Kind& k) const {
        const sheet::SheetGeometry& g = geometry_[k.sheet];
        if (g.cell_width == 0 || g.cell_height == 0) return false;
        SpriteVertex a{}, c{};
        a.uv[0] = k.uv_and_size[0], a.uv[1] = k.uv_and_size[1];
        c.uv[0] = k.uv_and_size[2], c.uv[1] = k.uv_and_size[3];
        if (sprite_quad_shape::shown_cell(a, c, g) < 0) return false;
        const auto times = [](float size, std::uint32_t cell) {
            const double t = static_cast<double>(size) / cell;
            return t == std::floor(t) && t >= 1.0 && t <= 16.0;
        };
        return times(k.uv_and_size[4], g.cell_width) && times(k.uv_and_size[5], g.cell_height);
    }
    static constexpr std::size_t kSlots = 64;
    std::span<const sheet::SheetGeometry> geometry_;
    std::array<Entry, kSlots> entries_{};
};

bool within_guard(const Rect& box, std::uint32_t width, std::uint32_t height) {
    return box.x0 >= -kGuard && box.y0 >= -kGuard && box.x1 <= width + kGuard &&
           box.y1 <= height + kGuard;
}

/// Whether `now` is `before` moved by `move` on every pixel both cover.
bool holds(const Laid& before, const Laid& now, std::uint32_t width, std::uint32_t height,
           MovesUnchanged& moves_unchanged, Move move) {
    const Rect kept_now = kept_part(width, height, move);
    if (empty(kept_now)) return false;
    const Rect kept_before{kept_now.x0 - move.x, kept_now.y0 - move.y, kept_now.x1 - move.x,
                           kept_now.y1 - move.y};
    // Vertices move by the picture's move less the cameras' difference.
    const Move cameras{now.picture().camera.x - before.picture().camera.x,
                       now.picture().camera.y - before.picture().camera.y};
    const auto ex = static_cast<float>(move.x - cameras.x);
    const auto ey = static_cast<float>(move.y - cameras.y);
    // The next quad of `q` from `k` that reaches `part`; false when a quad's box is unknown.
    const auto next = [](const Laid& q, std::size_t& k, const Rect& part) {
        for (; k < q.count(); ++k) {
            if (!Laid::known(q.box(k))) return false;
            if (intersects(q.box(k), part)) return true;
        }
        return true;
    };
    std::size_t i = 0, j = 0;
    while (true) {
        if (!next(now, i, kept_now) || !next(before, j, kept_before)) return false;
        if (i == now.count() || j == before.count()) return i == now.count() && j == before.count();
        const std::uint8_t sheet = now.sheet(i);
        if (sheet != before.sheet(j)) return false;
        if (!same_moved(now.at(i), before.at(j), ex, ey)) return false;
        if (!moves_unchanged(now.at(i), sheet)) return false;
        if (!within_guard(now.box(i), width, height) || !within_guard(before.box(j), width, height))
            return false;
        ++i, ++j;
    }
}

}  // namespace

std::optional<Move> camera_move(const camera::Mat4& m, std::uint32_t width, std::uint32_t height) {
    if (!sprite_strips::whole_pixel_move(m, width, height)) return std::nullopt;
    const camera::Mat4 pixels = camera::pixel_space_matrix(width, height);
    const auto moved = [](float clip_move, float per_pixel) {
        return static_cast<std::int32_t>(
            std::lround(static_cast<double>(clip_move) / static_cast<double>(per_pixel)));
    };
    return Move{moved(m[12] - pixels[12], pixels[0]), moved(m[13] - pixels[13], pixels[5])};
}

std::optional<Move> find_scroll(const Picture& before, const Picture& now, std::uint32_t width,
                                std::uint32_t height,
                                std::span<const sheet::SheetGeometry> geometry) {
    if (!runs_cover(before.vertices, before.runs) || !runs_cover(now.vertices, now.runs))
        return std::nullopt;
    const Laid a(now), b(before);
    MovesUnchanged moves_unchanged(geometry);
    if (a.count() == 0 || b.count() == 0) return std::nullopt;
    // The anchor: the quad nearest the target's centre that moves unchanged. It
    // stays in the kept part under any move shorter than half the target, the
    // only moves tried: a longer one leaves little to keep.
    std::optional<std::size_t> nearest;
    std::int64_t nearest_distance = INT64_MAX;
    for (std::size_t q = 0; q < a.count(); ++q) {
        const Rect& box = a.box(q);
        if (!Laid::known(box)) continue;
        const std::int64_t distance =
            std::llabs(static_cast<std::int64_t>(box.x0) + box.x1 - width) +
            std::llabs(static_cast<std::int64_t>(box.y0) + box.y1 - height);
        if (distance >= nearest_distance || !moves_unchanged(a.at(q), a.sheet(q))) continue;
        nearest = q;
        nearest_distance = distance;
    }
    if (!nearest) return std::nullopt;
    const SpriteVertex* v = a.at(*nearest);
    const std::uint8_t sheet = a.sheet(*nearest);
    // Every such move that brings a quad like the anchor onto it, the shortest
    // first; a wrong one usually fails on the first quads it compares.
    std::vector<Move> moves;
    for (std::size_t q = 0; q < b.count(); ++q) {
        if (b.sheet(q) != sheet) continue;
        const SpriteVertex* w = b.at(q);
        const float ex = v[0].position[0] - w[0].position[0];
        const float ey = v[0].position[1] - w[0].position[1];
        if (!sprite_quad_shape::whole_pixel(ex) || !sprite_quad_shape::whole_pixel(ey) ||
            std::fabs(ex) > 1.0e6f || std::fabs(ey) > 1.0e6f)
            continue;
        const Move move{static_cast<std::int32_t>(ex) + now.camera.x - before.camera.x,
                        static_cast<std::int32_t>(ey) + now.camera.y - before.camera.y};
        if (2ll * std::llabs(move.x) >= width || 2ll * std::llabs(move.y) >= height) continue;
        if (!same_moved(v, w, ex, ey)) continue;
        moves.push_back(move);
    }
    const auto length = [](const Move& m) { return std::llabs(m.x) + std::llabs(m.y); };
    const auto tried = std::min(moves.size(), kCandidates);
    std::partial_sort(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(tried),
                      moves.end(),
                      [&](const Move& x, const Move& y) { return length(x) < length(y); });
    for (std::size_t k = 0; k < tried; ++k) {
        if (holds(b, a, width, height, moves_unchanged, moves[k])) return moves[k];
    }
    return std::nullopt;
}

Rect kept_part(std::uint32_t width, std::uint32_t height, Move move) {
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    const std::int64_t x0 = std::max<std::int64_t>(0, move.x);
    const std::int64_t x1 = std::min<std::int64_t>(w, w + move.x);
    const std::int64_t y0 = std::max<std::int64_t>(0, move.y);
    const std::int64_t y1 = std::min<std::int64_t>(h, h + move.y);
    if (x0 >= x1 || y0 >= y1) return {};
    return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
            static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1)};
}

std::vector<Rect> uncovered(std::uint32_t width, std::uint32_t height, Move move) {
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    const Rect kept = kept_part(width, height, move);
    if (empty(kept)) return {Rect{0, 0, w, h}};
    std::vector<Rect> out;
    if (move.x > 0) out.push_back({0, 0, kept.x0, h});
    if (move.x < 0) out.push_back({kept.x1, 0, w, h});
    if (move.y > 0) out.push_back({kept.x0, 0, kept.x1, kept.y0});
    if (move.y < 0) out.push_back({kept.x0, kept.y1, kept.x1, h});
    return out;
}

namespace {

/// v mod n in [0, n).
std::int64_t wrapped(std::int64_t v, std::int64_t n) {
    return ((v % n) + n) % n;
}

}  // namespace

Move wrap(Move origin, Move move, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {};
    return {
        static_cast<std::int32_t>(wrapped(static_cast<std::int64_t>(origin.x) + move.x, width)),
        static_cast<std::int32_t>(wrapped(static_cast<std::int64_t>(origin.y) + move.y, height))};
}

void wrapped_copies(const Rect& r, Move origin, std::uint32_t width, std::uint32_t height,
                    bool into_kept, std::vector<engine_gpu::encoder::ImageCopy>& out) {
    if (empty(r) || width == 0 || height == 0) return;
    struct Piece {
        std::int64_t target, kept, length;
    };
    // A range of the target in one axis: its piece before the wrap and after it.
    const auto pieces = [](std::int64_t from, std::int64_t to, std::int64_t o, std::int64_t n) {
        const std::int64_t kept = wrapped(from - o, n);
        const std::int64_t first = std::min(to - from, n - kept);
        std::array<Piece, 2> p{Piece{from, kept, first}, Piece{from + first, 0, to - from - first}};
        return p;
    };
    const auto xs = pieces(r.x0, r.x1, origin.x, width);
    const auto ys = pieces(r.y0, r.y1, origin.y, height);
    for (const Piece& y : ys) {
        for (const Piece& x : xs) {
            if (x.length <= 0 || y.length <= 0) continue;
            const auto u = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
            if (into_kept) {
                out.push_back(
                    {u(x.target), u(y.target), u(x.kept), u(y.kept), u(x.length), u(y.length)});
            } else {
                out.push_back(
                    {u(x.kept), u(y.kept), u(x.target), u(y.target), u(x.length), u(y.length)});
            }
        }
    }
}

void quads_reaching(std::span<const SpriteVertex> vertices, std::span<const SpriteRun> runs,
                    Move camera, std::span<const Rect> rects, std::vector<SpriteVertex>& out,
                    std::vector<SpriteRun>& out_runs) {
    out.clear();
    out_runs.clear();
    const Picture picture{vertices, runs, camera};
    if (!runs_cover(vertices, runs)) return;
    const Laid quads(picture);
    for (std::size_t q = 0; q < quads.count(); ++q) {
        const Rect& box = quads.box(q);
        const bool reaches =
            !Laid::known(box) || std::any_of(rects.begin(), rects.end(),
                                             [&](const Rect& r) { return intersects(box, r); });
        if (!reaches) continue;
        const std::uint8_t sheet = quads.sheet(q);
        const auto at = static_cast<std::uint32_t>(out.size());
        if (out_runs.empty() || out_runs.back().sheet != sheet) {
            out_runs.push_back({at, at + 6, sheet});
        } else {
            out_runs.back().end += 6;
        }
        out.insert(out.end(), quads.at(q), quads.at(q) + 6);
    }
}

}  // namespace engine_render::sprite_scroll
