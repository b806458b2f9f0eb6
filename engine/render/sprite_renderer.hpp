#pragma once
// Draws sprite batches into any colour target: one texture per sheet, a camera
// uniform, one pipeline per blend mode (and one per blend mode for quads that
// read one white texel) and a grow-only vertex buffer. Every draw
// records one render pass and submits it at once. Drawn one texel per pixel (the
// target's pixel-space matrix, also moved by whole pixels, no viewport), quads are
// cut to their cells' outlines so that transparent corners cost no fragments, and
// rows of abutting quads of one plain cell are drawn as one quad. A batch whose runs switch sheets
// is drawn with one draw over a texture holding every sheet (when they fit one), in the runs'
// order. Into an offscreen target, a clearing draw that repeats the last one, or shows the
// last picture moved by whole pixels (a scrolling camera), reuses the picture kept from it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/gpu/encoder.hpp"
#include "engine/gpu/pipeline.hpp"
#include "engine/gpu/window.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sheet_atlas.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/sprite_outline.hpp"
#include "engine/render/sprite_repeat.hpp"
#include "engine/render/sprite_scroll.hpp"
#include "engine/render/sprite_strips.hpp"

namespace engine_render::sprite_renderer {

using engine_gpu::context::GpuContext;

struct Viewport {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

/// n viewports side by side; the last takes the remainder of the width.
std::vector<Viewport> side_by_side_viewports(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t count);

class VertexPool {
  public:
    /// Grows the buffer to the slice when needed (never shrinks) and writes the slice at its start.
    engine_core::Result<void> upload(const GpuContext& ctx, std::span<const std::uint8_t> bytes);
    const std::optional<engine_gpu::resource::Buffer>& buffer() const { return buffer_; }
    std::uint64_t capacity() const { return capacity_; }

  private:
    std::optional<engine_gpu::resource::Buffer> buffer_;
    std::uint64_t capacity_ = 0;
};

/// One uploaded sheet: its texture, nearest sampler and bind group.
struct SheetBinding {
    engine_gpu::resource::Texture texture;
    engine_gpu::resource::Sampler sampler;
    engine_gpu::resource::BindGroup group;
};

class SpriteRenderer {
  public:
    /// Uploads one texture per sheet; a sheet wider or taller than the context's
    /// 2D limit is refused with INVALID_DIMENSIONS.
    static engine_core::Result<SpriteRenderer> new_multi(
        const GpuContext& ctx, std::span<const sheet::SpriteSheet> sheets,
        const engine_gpu::window::TargetFormat& format);
    static engine_core::Result<SpriteRenderer> create(
        const GpuContext& ctx, const sheet::SpriteSheet& sheet,
        const engine_gpu::window::TargetFormat& format);

    engine_core::Result<SheetBinding> upload_sheet(const GpuContext& ctx,
                                                   const sheet::SpriteSheet& sheet) const;
    engine_core::Result<void> reload_sheet(const GpuContext& ctx, const sheet::SpriteSheet& sheet);
    engine_core::Result<void> reload_sheets(const GpuContext& ctx,
                                            std::span<const sheet::SpriteSheet> sheets);

    /// Clears to the colour (red in the lowest byte; top byte ignored, alpha 1) and draws.
    /// Into an offscreen render target, the third and later draws in a row with the
    /// same inputs copy the picture kept from the second instead of drawing it, and
    /// a draw whose picture is the last one moved by whole pixels, after another
    /// such draw, copies the kept picture moved and draws only the uncovered strips.
    void draw(const GpuContext& ctx, const engine_gpu::window::ColorTarget& target,
              const camera::Mat4& matrix, const sprite::SpriteBatch& batch,
              std::uint32_t clear_rgb);
    /// Draws over the target's contents.
    void draw_overlay(const GpuContext& ctx, const engine_gpu::window::ColorTarget& target,
                      const camera::Mat4& matrix, const sprite::SpriteBatch& batch);
    void draw_in_viewport(const GpuContext& ctx, const engine_gpu::window::ColorTarget& target,
                          Viewport viewport, const camera::Mat4& matrix,
                          const sprite::SpriteBatch& batch,
                          std::optional<std::array<std::uint8_t, 3>> clear);
    /// Draws an RGBA8 image stretched over (x, y, width, height); nothing when the
    /// byte count is not image_width * image_height * 4 (64-bit) or a size is 0.
    /// The same image as last time is drawn from the texture already uploaded.
    void draw_image(const GpuContext& ctx, const engine_gpu::window::ColorTarget& target,
                    const camera::Mat4& matrix, std::int32_t x, std::int32_t y, std::uint32_t width,
                    std::uint32_t height, std::uint32_t image_width, std::uint32_t image_height,
                    std::span<const std::uint8_t> pixels);
    /// The same picture as `draw`, one draw call per whole quad with the reference
    /// shader that computes and fetches each texel by hand; the number of draw calls.
    std::uint32_t draw_per_sprite(const GpuContext& ctx,
                                  const engine_gpu::window::ColorTarget& target,
                                  const camera::Mat4& matrix, const sprite::SpriteBatch& batch,
                                  std::uint32_t clear_rgb);

    const VertexPool& pool() const { return pool_; }
    /// How many draws copied a kept picture instead of drawing.
    std::uint64_t copied_pictures() const { return copied_pictures_; }
    /// How many draws copied a kept picture moved by whole pixels and drew only
    /// the strips it left uncovered.
    std::uint64_t moved_pictures() const { return moved_pictures_; }
    std::size_t sheet_count() const { return sheets_.size(); }
    /// Whether the sheets fit one atlas texture (two sheets or more).
    bool has_sheet_atlas() const { return atlas_.has_value(); }
    /// On (the default), a batch whose runs switch sheets is one draw over the
    /// atlas; off, every run is a draw with its own sheet's binding.
    void use_sheet_atlas(bool on) { atlas_on_ = on; }
    /// The draw calls the last batch drawn with `draw`, `draw_overlay` or
    /// `draw_in_viewport` took.
    std::uint32_t draw_calls() const { return draw_calls_; }

  private:
    /// Copies between the target and the kept picture around a pass: into the
    /// target before it, into the kept picture after it. With strips, the pass
    /// clears and draws only those.
    struct KeptCopies {
        const engine_gpu::resource::Texture* texture = nullptr;
        std::span<const engine_gpu::encoder::ImageCopy> into_target;
        std::span<const engine_gpu::encoder::ImageCopy> into_kept;
        bool only_strips = false;
        std::span<const sprite_scroll::Rect> strips;
        std::array<float, 4> clear{};
    };
    void draw_pass(const GpuContext& ctx, const engine_gpu::window::ColorTarget& target,
                   const char* label, const camera::Mat4& matrix,
                   std::span<const sprite::SpriteVertex> batch_vertices,
                   std::span<const sprite::SpriteRun> batch_runs, sprite::BlendMode blend,
                   std::optional<std::array<float, 4>> clear, std::optional<Viewport> viewport,
                   const KeptCopies* kept = nullptr);

    SpriteRenderer(engine_gpu::resource::BindGroupLayout camera_layout,
                   engine_gpu::resource::BindGroupLayout sheet_layout,
                   engine_gpu::resource::Buffer camera_buffer,
                   engine_gpu::resource::BindGroup camera_group,
                   std::vector<engine_gpu::pipeline::RenderPipeline> pipelines,
                   VkFormat color_format);
    /// Whether every fragment of the run reads one opaque white texel, so that its
    /// tint alone is its colour (only looked for where rows are merged).
    bool run_reads_white(std::span<const sprite::SpriteVertex> vertices,
                         const sprite::SpriteRun& run, bool merging) const;
    engine_core::Result<void> build_atlas(const GpuContext& ctx,
                                          std::span<const sheet::SpriteSheet> sheets);

    engine_gpu::resource::BindGroupLayout camera_layout_;
    engine_gpu::resource::BindGroupLayout sheet_layout_;
    engine_gpu::resource::Buffer camera_buffer_;
    engine_gpu::resource::BindGroup camera_group_;
    std::vector<engine_gpu::pipeline::RenderPipeline> pipelines_;
    VkFormat color_format_;
    /// Every sheet in one texture and its pipelines (one per blend mode), when
    /// there are two sheets or more and they fit.
    std::optional<sheet_atlas::SheetAtlas> atlas_;
    std::vector<engine_gpu::pipeline::RenderPipeline> atlas_pipelines_;
    bool atlas_on_ = true;
    std::uint32_t draw_calls_ = 0;
    std::vector<sheet_atlas::AtlasVertex> atlas_vertices_;
    std::vector<std::uint8_t> tint_alone_;
    /// Per-sprite drawing's pipelines, one per blend mode, made on its first use.
    std::vector<engine_gpu::pipeline::RenderPipeline> reference_pipelines_;
    std::vector<SheetBinding> sheets_;
    std::vector<sheet::SheetGeometry> geometry_;
    std::vector<std::vector<sprite_outline::CellOutline>> outlines_;
    std::vector<std::vector<sprite_strips::CellFill>> fills_;
    /// The vertices and runs of the batch being drawn, rows merged, then cut to
    /// outlines (kept to reuse their storage).
    std::vector<sprite::SpriteVertex> merged_;
    std::vector<sprite::SpriteRun> merged_runs_;
    std::vector<sprite::SpriteVertex> outlined_;
    std::vector<sprite::SpriteRun> outlined_runs_;
    /// The last image `draw_image` uploaded, kept while the same pixels come again
    /// (the minimap changes far less often than frames are drawn).
    struct ImageUpload {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> pixels;
        SheetBinding binding;
    };
    std::optional<ImageUpload> image_;
    VertexPool pool_;
    sprite_repeat::RepeatedPicture repeat_;
    std::uint64_t copied_pictures_ = 0;
    std::uint64_t moved_pictures_ = 0;
    /// The quads that reach the strips a moved picture uncovers.
    std::vector<sprite::SpriteVertex> strip_vertices_;
    std::vector<sprite::SpriteRun> strip_runs_;
    std::vector<engine_gpu::encoder::ImageCopy> into_target_;
    std::vector<engine_gpu::encoder::ImageCopy> into_kept_;
    bool drawing_ = false;
};

}  // namespace engine_render::sprite_renderer
