#pragma once
// A picture moved by whole pixels. When the camera scrolls, the next terrain
// picture is the last one moved by a whole number of pixels, except in the
// strips it uncovers. Every pixel of a quad drawn at whole pixels, as a whole
// cell at one to sixteen times its size, takes the same colour wherever the
// quad lies: its corners snap exactly, and each fragment centre reads well inside
// a texel, far from where rounding could pick a neighbour. So where every quad
// that reaches the kept part is such a quad, found in the same order in both
// pictures and moved by the same whole pixels, the kept part can be copied, and
// only the uncovered strips need drawing.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/gpu/encoder.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::sprite_scroll {

/// A move in target pixels (x right, y down).
struct Move {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Move&, const Move&) = default;
};

/// The pixels [x0, x1) x [y0, y1) of a target.
struct Rect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// How far the matrix moves the target's pixel space, when it moves it by whole pixels.
std::optional<Move> camera_move(const camera::Mat4& m, std::uint32_t width, std::uint32_t height);

/// A clearing draw's quads as the search reads them: six vertices per quad, runs
/// covering them in order, and the matrix's whole-pixel move.
struct Picture {
    std::span<const sprite::SpriteVertex> vertices;
    std::span<const sprite::SpriteRun> runs;
    Move camera;
};

/// The move under which `now`'s picture is `before`'s moved, on every pixel both
/// cover: the quads that reach that part are the same, in the same order, on the
/// same sheets, moved by it, and each is a whole cell at whole pixels and one to
/// sixteen times its size. Candidates are the moves shorter than half the target
/// each way that bring a quad like the one nearest the target's centre onto it,
/// the shortest first; none when no candidate holds. `geometry[s]` describes
/// sheet s.
std::optional<Move> find_scroll(const Picture& before, const Picture& now, std::uint32_t width,
                                std::uint32_t height,
                                std::span<const sheet::SheetGeometry> geometry);

/// The part of the target that both the picture and the picture moved by `move`
/// cover (empty when the move is as large as the target).
Rect kept_part(std::uint32_t width, std::uint32_t height, Move move);

/// The strips of the target that the old picture moved by `move` leaves
/// uncovered: at most two rectangles that do not overlap.
std::vector<Rect> uncovered(std::uint32_t width, std::uint32_t height, Move move);

/// A kept picture stores target pixel p at ((p - origin) mod the target's size), so
/// that a move changes only `origin` and the strips: the copies that carry
/// rectangle `r` of the target into the kept picture (`into_kept`) or back,
/// appended to `out` (up to four, where the rectangle wraps round).
void wrapped_copies(const Rect& r, Move origin, std::uint32_t width, std::uint32_t height,
                    bool into_kept, std::vector<engine_gpu::encoder::ImageCopy>& out);

/// `origin` moved by `move`, wrapped into the target's size.
Move wrap(Move origin, Move move, std::uint32_t width, std::uint32_t height);

/// The quads that reach any of the rectangles (their corners moved by `camera`), in
/// order, with runs of their sheets.
void quads_reaching(std::span<const sprite::SpriteVertex> vertices,
                    std::span<const sprite::SpriteRun> runs, Move camera,
                    std::span<const Rect> rects, std::vector<sprite::SpriteVertex>& out,
                    std::vector<sprite::SpriteRun>& out_runs);

}  // namespace engine_render::sprite_scroll
