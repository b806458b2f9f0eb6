#pragma once
// Recognises the plain shape of a batch quad: six vertices in the batch's order
// (a, b, c, a, c, d) forming an axis-aligned rectangle of one tint and depth that
// shows one whole sheet cell. The renderer reshapes such quads before drawing.

#include <cstdint>

#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::sprite_quad_shape {

/// Whether two vertices are equal field by field.
bool same_vertex(const sprite::SpriteVertex& a, const sprite::SpriteVertex& b);

/// Whether the six vertices at `v` are an axis-aligned rectangle from a = v[0] to
/// c = v[2], with uv following the corners and one tint and depth throughout.
bool is_rectangle(const sprite::SpriteVertex* v);

/// Whether `v` is a finite whole number of pixels.
bool whole_pixel(float v);

/// Whether the six vertices at `v` are such a rectangle (`is_rectangle`) with its
/// corners at whole pixels, a at the top left and c at the bottom right.
bool is_whole_pixel_rectangle(const sprite::SpriteVertex* v);

/// The index of the cell of `g` whose whole texture rectangle the quad from `a` to
/// `c` shows, not mirrored (computed as batches compute it), or -1.
std::int64_t shown_cell(const sprite::SpriteVertex& a, const sprite::SpriteVertex& c,
                        const sheet::SheetGeometry& g);

/// The number of cells of `sheet` when its pixels hold exactly that many cells, else
/// 0: the per-cell tables the renderer builds are made only for such sheets.
std::uint64_t cells_when_pixels_fit(const sheet::SpriteSheet& sheet);

}  // namespace engine_render::sprite_quad_shape
