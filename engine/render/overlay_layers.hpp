#pragma once
// The overlay drawn in layers. The renderer draws overlay items in four passes
// (bitmap-font shapes and glyphs, images, icons, TrueType glyphs), so within one
// pass set a later panel cannot cover an earlier text, icon or image. The item
// list is therefore cut into runs of consecutive items that the passes draw exactly
// as if every item were drawn on its own, in list order: a run ends where the next
// item has a part that an earlier pass of the run would draw over something of a
// later pass that it overlaps. Each run takes at most four draws plus one per image.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/render/text.hpp"

namespace engine_render::overlay_layers {

/// Items [first, last) of the list, drawn together.
struct LayerSpan {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const LayerSpan&) const = default;
};

/// The fewest runs, in list order, that keep every item over the items before it
/// wherever they overlap. An empty list gives no run.
std::vector<LayerSpan> cut_layers(std::span<const text::Overlay> items);

/// The renderers and sheets an overlay is drawn with. `bitmap` draws the bitmap
/// font sheet, `sprites` the images and, on `icon_sheet`, the icons; `ttf` draws
/// the TrueType sheet and may be absent when no item asks for TrueType text.
/// `blend` is the pipeline of the shapes, glyphs and icons: `Alpha` lets an item
/// whose colour has an alpha below 255 show what lies under it; `Opaque` draws
/// every colour as it is.
struct Painters {
    sprite_renderer::SpriteRenderer& bitmap;
    const sheet::SpriteSheet& bitmap_sheet;
    sprite_renderer::SpriteRenderer& sprites;
    const sheet::SpriteSheet& icon_sheet;
    sprite_renderer::SpriteRenderer* ttf = nullptr;
    const sheet::SpriteSheet* ttf_sheet = nullptr;
    sprite::BlendMode blend = sprite::BlendMode::Opaque;
};

/// Draws the items over the target in pixel space of width x height, layer by
/// layer, lighting the button `hovered`. `scratch` lends its storage to the
/// batches and gets it back, so a caller that keeps it allocates once. Returns
/// the number of draws made.
std::size_t draw_layers(const engine_gpu::context::GpuContext& ctx,
                        const engine_gpu::window::ColorTarget& target, std::uint32_t width,
                        std::uint32_t height, std::span<const text::Overlay> items,
                        std::optional<std::uint32_t> hovered, const Painters& painters,
                        std::vector<text::SpriteQuad>& scratch);

/// Whether any item asks for TrueType glyphs (a flagged text or button label).
bool wants_ttf(std::span<const text::Overlay> items);

}  // namespace engine_render::overlay_layers
