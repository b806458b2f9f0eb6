/*
 * Draws sprite batches into a colour target, shading as few fragments and issuing as few draw
 * calls as the batch allows. draw first asks repeat_ whether the last picture can be copied or
 * shifted, and falls back to draw_pass, which may merge quads, cut them to outlines and join
 * sheets through an atlas before it uploads vertices and records the pass. The tables in
 * geometry_, outlines_ and fills_ share their index with sheets_ and are replaced together by
 * reload_sheets. Draws share one camera buffer, vertex pool and set of scratch vectors, so they
 * must not nest.
 */
#include "engine/render/sprite_renderer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/core/panic.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/shaders.hpp"

namespace engine_render::sprite_renderer {

using engine_core::Result;
namespace gpu = engine_gpu;
namespace res = engine_gpu::resource;

namespace {

// The span only borrows the memory, so the data must outlive the write that takes it.
std::span<const std::uint8_t> bytes_of(const void* data, std::size_t size) {
    return {static_cast<const std::uint8_t*>(data), size};
}

/// Marks the renderer busy for one draw; a second draw inside it is a broken invariant.
struct DrawGuard {
    // The check comes before the flag is set, and the destructor clears it on every way out of the
    // scope, early returns included. Because flag_ is a reference, the guarded flag must outlive
    // the guard.
    explicit DrawGuard(bool& flag) : flag_(flag) {
        if (flag_) engine_core::panic("the sprite renderer draws one batch at a time");
        flag_ = true;
    }
    ~DrawGuard() { flag_ = false; }
    bool& flag_;
};

// Red sits in the lowest byte: 0x336699 gives red 0x99 = 0.6, green 0x66 = 0.4 and blue 0x33 =
// 0.2. The top byte is ignored and alpha is fixed at 1.
std::array<float, 4> clear_of(std::uint32_t rgb) {
    return {static_cast<float>(rgb & 0xffu) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xffu) / 255.0f,
            static_cast<float>((rgb >> 16) & 0xffu) / 255.0f, 1.0f};
}

// Draws cast the batch's blend mode to an index into pipelines built in this order, so the order
// here has to follow the numeric values of sprite::BlendMode.
constexpr gpu::pipeline::Blend kBlends[3] = {
    gpu::pipeline::Blend::Replace, gpu::pipeline::Blend::Alpha, gpu::pipeline::Blend::Additive};

/// A sprite pipeline for blend mode `mode` (opaque keeps the target's alpha).
gpu::pipeline::RenderPipeline sprite_pipeline(
    const GpuContext& ctx, gpu::pipeline::ShaderCode vertex, gpu::pipeline::ShaderCode fragment,
    const std::vector<const res::BindGroupLayout*>& groups, std::uint32_t stride,
    std::vector<gpu::pipeline::VertexAttribute> attributes, VkFormat color_format,
    std::size_t mode) {
    gpu::pipeline::PipelineDesc desc;
    desc.label = "sprite";
    desc.vertex = vertex;
    desc.fragment = fragment;
    desc.groups = groups;
    desc.vertex_stride = stride;
    desc.attributes = std::move(attributes);
    desc.color_format = color_format;
    desc.blend = kBlends[mode];
    desc.write_alpha = mode != 0;
    return gpu::pipeline::RenderPipeline::create(ctx, desc);
}

// Offsets count bytes: three position floats end at 12, four tint floats at 28, and the two
// texture floats follow. They have to match SpriteVertex and the shader's input locations.
// build_atlas reuses this list for AtlasVertex, which therefore has to begin with the same fields.
std::vector<gpu::pipeline::VertexAttribute> sprite_attributes() {
    return {{0, gpu::pipeline::VertexFormat::Float32x3, 0},
            {1, gpu::pipeline::VertexFormat::Float32x4, 12},
            {2, gpu::pipeline::VertexFormat::Float32x2, 28}};
}

}  // namespace

// Divides the width evenly and gives the remainder to the last viewport, so together they cover it
// exactly: 100 pixels in 3 views give widths 33, 33 and 34 at x = 0, 33 and 66. A count of zero
// returns before the division.
std::vector<Viewport> side_by_side_viewports(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t count) {
    std::vector<Viewport> out;
    if (count == 0) return out;
    const std::uint32_t each = width / count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t w = i + 1 == count ? width - (count - 1) * each : each;
        out.push_back({i * each, 0, w, height});
    }
    return out;
}

// Reuses the buffer while the bytes fit and otherwise replaces it, so the capacity never shrinks:
// after 1000 bytes, 600 reuse the buffer and 1500 bring a new one. Each upload starts at offset 0
// and overwrites the vertices before it. If creation fails, the earlier buffer and capacity stay
// as they were.
Result<void> VertexPool::upload(const GpuContext& ctx, std::span<const std::uint8_t> bytes) {
    if (!buffer_ || bytes.size() > capacity_) {
        const std::uint64_t size = std::max<std::uint64_t>(capacity_, bytes.size());
        ENGINE_TRY_ASSIGN(auto buffer, res::Buffer::create(ctx, "sprite vertices", size,
                                                           res::kVertex | res::kCopyDst));
        buffer_.emplace(std::move(buffer));
        capacity_ = size;
    }
    buffer_->write(0, bytes);
    return {};
}

// The colour format is stored because the atlas and reference pipelines are built later, on first
// need, and have to suit the same targets as the ones passed in here.
SpriteRenderer::SpriteRenderer(res::BindGroupLayout camera_layout,
                               res::BindGroupLayout sheet_layout, res::Buffer camera_buffer,
                               res::BindGroup camera_group,
                               std::vector<gpu::pipeline::RenderPipeline> pipelines,
                               VkFormat color_format)
    : camera_layout_(std::move(camera_layout)),
      sheet_layout_(std::move(sheet_layout)),
      camera_buffer_(std::move(camera_buffer)),
      camera_group_(std::move(camera_group)),
      pipelines_(std::move(pipelines)),
      color_format_(color_format) {}

// The layouts come first, since the camera group, the pipelines and later each sheet's group are
// made from them. Sheets are loaded last through reload_sheets, so the first load and later ones
// take the same path, and a failed load returns the error instead of a renderer.
Result<SpriteRenderer> SpriteRenderer::new_multi(const GpuContext& ctx,
                                                 std::span<const sheet::SpriteSheet> sheets,
                                                 const gpu::window::TargetFormat& format) {
    auto camera_layout = res::BindGroupLayout::create(
        ctx, "sprite camera layout",
        {{res::BindingKind::UniformBuffer, VK_SHADER_STAGE_VERTEX_BIT}});
    auto sheet_layout =
        res::BindGroupLayout::create(ctx, "atlas layout",
                                     {{res::BindingKind::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
                                      {res::BindingKind::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT}});
    // 64 bytes hold one 4 by 4 matrix of 4-byte floats, which each draw overwrites in full.
    ENGINE_TRY_ASSIGN(auto camera_buffer,
                      res::Buffer::create(ctx, "sprite camera", 64, res::kUniform | res::kCopyDst));
    auto camera_group =
        res::BindGroup::create(ctx, "sprite camera", camera_layout, {{&camera_buffer}});
    std::vector<gpu::pipeline::RenderPipeline> pipelines;
    // Three blend modes with the sprite shader, then the same three with the shader
    // for quads that read one white texel.
    for (std::size_t k = 0; k < 6; ++k) {
        // The index encodes both choices: k / 3 picks the shader and k % 3 the blend mode, so k =
        // 4 is the white-texel shader with alpha blending. draw_pass relies on this when it adds 3
        // to the blend index.
        pipelines.push_back(sprite_pipeline(
            ctx, shaders::code(shaders::sprite_vert, shaders::sprite_vert_size),
            k < 3 ? shaders::code(shaders::sprite_frag, shaders::sprite_frag_size)
                  : shaders::code(shaders::sprite_solid_frag, shaders::sprite_solid_frag_size),
            {&camera_layout, &sheet_layout}, sizeof(sprite::SpriteVertex), sprite_attributes(),
            format.format(), k % 3));
    }
    SpriteRenderer r(std::move(camera_layout), std::move(sheet_layout), std::move(camera_buffer),
                     std::move(camera_group), std::move(pipelines), format.format());
    ENGINE_TRY(r.reload_sheets(ctx, sheets));
    return r;
}

Result<SpriteRenderer> SpriteRenderer::create(const GpuContext& ctx,
                                              const sheet::SpriteSheet& sheet,
                                              const gpu::window::TargetFormat& format) {
    return new_multi(ctx, std::span<const sheet::SpriteSheet>(&sheet, 1), format);
}

// Changes no member, so a failure part way leaves the renderer usable with its present sheets. The
// returned binding owns the texture and sampler together with the group that refers to them.
Result<SheetBinding> SpriteRenderer::upload_sheet(const GpuContext& ctx,
                                                  const sheet::SpriteSheet& sheet) const {
    ENGINE_TRY_ASSIGN(auto texture,
                      res::Texture::create(ctx, "tile atlas", sheet.pixel_width(),
                                           sheet.pixel_height(), res::TextureFormat::Rgba8Unorm));
    ENGINE_TRY(texture.write(sheet.pixels));
    // Nearest filtering reads a single texel, so neighbouring cells of the sheet do not bleed into
    // each other at cell edges.
    auto sampler = res::Sampler::create(ctx, "tile atlas sampler", res::Filter::Nearest);
    // Each entry has a buffer, a texture and a sampler slot with one of them filled. Their order
    // follows the sheet layout: texture at binding 0, sampler at binding 1.
    auto group =
        res::BindGroup::create(ctx, "tile atlas", sheet_layout_,
                               {{nullptr, &texture, nullptr}, {nullptr, nullptr, &sampler}});
    return SheetBinding{std::move(texture), std::move(sampler), std::move(group)};
}

Result<void> SpriteRenderer::reload_sheet(const GpuContext& ctx, const sheet::SpriteSheet& sheet) {
    return reload_sheets(ctx, std::span<const sheet::SpriteSheet>(&sheet, 1));
}

// Builds everything in local vectors and swaps it in only after the last step that can fail, so on
// an error the old sheets, tables and atlas stay in step with each other.
Result<void> SpriteRenderer::reload_sheets(const GpuContext& ctx,
                                           std::span<const sheet::SpriteSheet> sheets) {
    std::vector<SheetBinding> uploaded;
    std::vector<sheet::SheetGeometry> geometry;
    std::vector<std::vector<sprite_outline::CellOutline>> outlines;
    std::vector<std::vector<sprite_strips::CellFill>> fills;
    for (const auto& s : sheets) {
        ENGINE_TRY_ASSIGN(auto binding, upload_sheet(ctx, s));
        uploaded.push_back(std::move(binding));
        geometry.push_back(s.geometry());
        outlines.push_back(sprite_outline::cell_outlines(s));
        fills.push_back(sprite_strips::cell_fills(s));
    }
    ENGINE_TRY(build_atlas(ctx, sheets));
    sheets_ = std::move(uploaded);
    // The kept picture shows the old sheets' pixels. New sheets can have the same geometry, in
    // which case comparing the batch and geometry alone would not reveal the change.
    repeat_.forget();
    geometry_ = std::move(geometry);
    outlines_ = std::move(outlines);
    fills_ = std::move(fills);
    return {};
}

// With fewer than two sheets there is nothing to join, and atlas_ ends up empty. The atlas
// pipelines are built once, when the first atlas appears, and reused on later reloads since they
// depend only on the layouts and colour format. atlas_ is assigned last, so an error keeps the old
// one.
Result<void> SpriteRenderer::build_atlas(const GpuContext& ctx,
                                         std::span<const sheet::SpriteSheet> sheets) {
    std::optional<sheet_atlas::SheetAtlas> atlas;
    if (sheets.size() >= 2) {
        ENGINE_TRY_ASSIGN(atlas, sheet_atlas::SheetAtlas::create(ctx, sheets, sheet_layout_));
    }
    if (atlas && atlas_pipelines_.empty()) {
        auto attributes = sprite_attributes();
        attributes.push_back(
            {3, gpu::pipeline::VertexFormat::Uint32x2, offsetof(sheet_atlas::AtlasVertex, place)});
        for (std::size_t mode = 0; mode < 3; ++mode) {
            atlas_pipelines_.push_back(sprite_pipeline(
                ctx, shaders::code(shaders::sprite_atlas_vert, shaders::sprite_atlas_vert_size),
                shaders::code(shaders::sprite_atlas_frag, shaders::sprite_atlas_frag_size),
                {&camera_layout_, &sheet_layout_}, sizeof(sheet_atlas::AtlasVertex), attributes,
                color_format_, mode));
        }
    }
    atlas_ = std::move(atlas);
    return {};
}

// Without merging the answer is false and the run takes the ordinary shader. The bounds check on
// fills_ also covers geometry_, as reload_sheets fills both with one entry per sheet.
bool SpriteRenderer::run_reads_white(std::span<const sprite::SpriteVertex> vertices,
                                     const sprite::SpriteRun& run, bool merging) const {
    return merging && run.sheet < fills_.size() &&
           sprite_strips::reads_one_white_texel(vertices.subspan(run.start, run.end - run.start),
                                                geometry_[run.sheet], fills_[run.sheet]);
}

// Prepares the vertices, uploads them and records one pass, with optional copies before and after
// it. The steps depend on their order: merging and outlining settle the final runs, the runs are
// checked against the sheets, and only then is the vertex format chosen and uploaded.
void SpriteRenderer::draw_pass(const GpuContext& ctx, const gpu::window::ColorTarget& target,
                               const char* label, const camera::Mat4& matrix,
                               std::span<const sprite::SpriteVertex> batch_vertices,
                               std::span<const sprite::SpriteRun> batch_runs,
                               sprite::BlendMode blend_mode,
                               std::optional<std::array<float, 4>> clear,
                               std::optional<Viewport> viewport, const KeptCopies* kept) {
    DrawGuard guard(drawing_);
    camera_buffer_.write(0, bytes_of(matrix.data(), sizeof(matrix)));
    auto [width, height] = target.size();
    std::span<const sprite::SpriteVertex> vertices = batch_vertices;
    std::span<const sprite::SpriteRun> runs = batch_runs;
    // A viewport changes how the matrix maps to pixels, so a test against the full target size
    // would say nothing about it. Such draws keep the batch's own vertices.
    const bool merging = !viewport && sprite_strips::whole_pixel_move(matrix, width, height);
    if (merging) {
        // The results live in two member vectors because outline_vertices reads the merged
        // vertices while it fills the other. Outlining comes second, as it turns quads into fans
        // that no longer have six vertices per sprite.
        sprite_strips::merge_rows(vertices, runs, geometry_, fills_, merged_, merged_runs_);
        vertices = merged_;
        runs = merged_runs_;
        // Moved by whole pixels, every fragment centre is still a texel centre (within
        // far less than the outlines' margin), so the outlines hold as they do unmoved.
        sprite_outline::outline_vertices(vertices, runs, geometry_, outlines_, outlined_,
                                         outlined_runs_);
        vertices = outlined_;
        runs = outlined_runs_;
    }
    const bool has_vertices = !vertices.empty();
    for (const auto& run : runs) {
        // Checked before anything is recorded, because the run's sheet number indexes sheets_
        // unchecked further down.
        if (run.sheet >= sheets_.size())
            engine_core::panic("every run of a batch names an uploaded sheet");
    }
    // Joining pays only where runs change sheets; a batch on a single sheet keeps the smaller
    // plain vertices.
    const bool one_draw = has_vertices && atlas_ && atlas_on_ && sheet_atlas::switches_sheets(runs);
    if (one_draw) {
        tint_alone_.clear();
        // A single draw cannot change shader between runs, so what would have picked the
        // white-texel pipeline is handed to atlas_vertices instead, one entry per run in run
        // order.
        for (const auto& run : runs)
            tint_alone_.push_back(run_reads_white(vertices, run, merging) ? 1 : 0);
        sheet_atlas::atlas_vertices(vertices, runs, atlas_->places(), tint_alone_, atlas_vertices_);
    }
    if (has_vertices) {
        const auto bytes =
            one_draw ? bytes_of(atlas_vertices_.data(),
                                atlas_vertices_.size() * sizeof(sheet_atlas::AtlasVertex))
                     : bytes_of(vertices.data(), vertices.size() * sizeof(sprite::SpriteVertex));
        auto uploaded = pool_.upload(ctx, bytes);
        if (!uploaded.ok())
            engine_core::panic("a sprite batch fits one vertex buffer: " +
                               uploaded.error().to_text());
    }
    draw_calls_ = 0;
    gpu::encoder::CommandEncoder encoder(ctx);
    // Vulkan allows image copies only outside a render pass, so the kept pixels go into the target
    // before it begins. For a moved picture the pass then leaves them in place and fills in just
    // the strips.
    if (kept != nullptr)
        encoder.copy_image_rects(kept->texture->image(), target.color_view().image,
                                 kept->into_target);
    {
        auto pass = encoder.begin_render_pass(label, {target.color_view(), width, height, clear});
        // May run several times in one pass, once per strip, so it binds everything it needs and
        // takes no state from an earlier call.
        const auto draw_all = [&] {
            const auto blend = static_cast<std::size_t>(blend_mode);
            pass.set_pipeline(one_draw ? atlas_pipelines_[blend] : pipelines_[blend]);
            pass.set_bind_group(0, camera_group_);
            if (!pool_.buffer())
                engine_core::panic("a draw with vertices uploads them before binding");
            pass.set_vertex_buffer(*pool_.buffer());
            if (one_draw) {
                // The sorted runs in one draw: primitives keep their order.
                pass.set_bind_group(1, atlas_->group());
                pass.draw(0, static_cast<std::uint32_t>(vertices.size()));
                ++draw_calls_;
            } else {
                // Starts false to match the ordinary pipeline bound above. The pipeline is
                // switched only where the answer changes: plain, white, white, plain makes two
                // switches for four draws.
                bool solid = false;
                for (const auto& run : runs) {
                    const bool reads_white = run_reads_white(vertices, run, merging);
                    if (reads_white != solid) {
                        solid = reads_white;
                        pass.set_pipeline(pipelines_[solid ? 3 + blend : blend]);
                        pass.set_bind_group(0, camera_group_);
                    }
                    pass.set_bind_group(1, sheets_[run.sheet].group);
                    pass.draw(run.start, run.end - run.start);
                    ++draw_calls_;
                }
            }
        };
        // The viewport scales the picture into its rectangle, and the scissor keeps fragments from
        // landing outside it.
        if (viewport) {
            pass.set_viewport(static_cast<float>(viewport->x), static_cast<float>(viewport->y),
                              static_cast<float>(viewport->width),
                              static_cast<float>(viewport->height));
            pass.set_scissor(viewport->x, viewport->y, viewport->width, viewport->height);
        }
        if (kept == nullptr || !kept->only_strips) {
            if (has_vertices) draw_all();
        } else {
            // Each strip as a clearing draw would leave it, cut to the strip.
            for (const auto& strip : kept->strips) {
                const auto x = static_cast<std::uint32_t>(strip.x0);
                const auto y = static_cast<std::uint32_t>(strip.y0);
                const auto w = static_cast<std::uint32_t>(strip.x1 - strip.x0);
                const auto h = static_cast<std::uint32_t>(strip.y1 - strip.y0);
                // A strip without any quads still needs its background, so the clear comes before
                // the test for vertices.
                pass.clear_rect(kept->clear, x, y, w, h);
                if (!has_vertices) continue;
                // A quad that reaches a strip may extend past it. Without the scissor it would be
                // drawn again over pixels already copied, and with alpha or additive blending it
                // would count twice there.
                pass.set_scissor(x, y, w, h);
                draw_all();
            }
        }
        pass.end();
    }
    // Taken after the pass has ended, in the same submission, so the kept picture receives the
    // pixels this draw just produced.
    if (kept != nullptr)
        encoder.copy_image_rects(target.color_view().image, kept->texture->image(),
                                 kept->into_kept);
    encoder.submit();
}

// Chooses among four ways to produce the same picture: shade it all, shade it all and keep a copy,
// shift the kept copy and shade the uncovered strips, or copy it back unchanged. Targets that are
// not render targets return before repeat_ is asked and leave its state alone.
void SpriteRenderer::draw(const GpuContext& ctx, const gpu::window::ColorTarget& target,
                          const camera::Mat4& matrix, const sprite::SpriteBatch& batch,
                          std::uint32_t clear_rgb) {
    // The whole batch shaded, its picture kept or not.
    const auto draw_whole = [&](const KeptCopies* copies) {
        draw_pass(ctx, target, "terrain", matrix, batch.vertices, batch.runs, batch.blend,
                  clear_of(clear_rgb), std::nullopt, copies);
    };
    // Only a texture of this renderer's kind can be copied to and from.
    if (dynamic_cast<const gpu::target::RenderTarget*>(&target) == nullptr) {
        draw_whole(nullptr);
        return;
    }
    const auto [width, height] = target.size();
    // The description holds what the picture depends on: clear colour, matrix, size, blend,
    // vertices, runs and sheet geometry. The colour is masked to the 24 bits clear_of reads, so
    // values differing only in the top byte count as equal.
    const auto step = repeat_.next({clear_rgb & 0xffffffu, matrix, width, height, batch.blend,
                                    batch.vertices, batch.runs, geometry_});
    using Step = sprite_repeat::RepeatedPicture::Step;
    if (step == Step::Draw) {
        draw_whole(nullptr);
        return;
    }
    auto kept = repeat_.kept(ctx);
    if (!kept.ok()) {  // no room for a second picture: draw every time
        repeat_.forget();
        draw_whole(nullptr);
        return;
    }
    const sprite_scroll::Rect whole{0, 0, static_cast<std::int32_t>(width),
                                    static_cast<std::int32_t>(height)};
    // These lists are members reused between draws, and the strips below add to one list in turn,
    // so leftovers from an earlier draw have to go first.
    into_target_.clear();
    into_kept_.clear();
    if (step == Step::DrawAndKeep) {
        sprite_scroll::wrapped_copies(whole, repeat_.origin(), width, height, true, into_kept_);
        // The list of copies into the target is empty: the pass clears and shades the whole
        // picture, and the target is copied out afterwards.
        const KeptCopies copies{*kept, {}, into_kept_};
        draw_whole(&copies);
        // Marked only once the copy has been submitted, so repeat_ does not count on a picture
        // that was never filled.
        repeat_.mark_kept();
        return;
    }
    if (step == Step::MoveKept) {
        const auto camera = sprite_scroll::camera_move(matrix, width, height);
        if (!camera) engine_core::panic("a moved picture's matrix moves by whole pixels");
        // Only the strips the move brought into view are shaded. The part still visible is copied
        // from the kept picture, and the strips are written back to it so that the next move can
        // start from a complete one.
        const auto strips = sprite_scroll::uncovered(width, height, repeat_.moved());
        sprite_scroll::quads_reaching(batch.vertices, batch.runs, *camera, strips, strip_vertices_,
                                      strip_runs_);
        sprite_scroll::wrapped_copies(sprite_scroll::kept_part(width, height, repeat_.moved()),
                                      repeat_.origin(), width, height, false, into_target_);
        for (const auto& strip : strips)
            sprite_scroll::wrapped_copies(strip, repeat_.origin(), width, height, true, into_kept_);
        // The clear colour travels with the copies while the pass itself gets none, since clearing
        // the whole target would wipe out the part just copied in.
        const KeptCopies copies{*kept, into_target_, into_kept_, true, strips, clear_of(clear_rgb)};
        draw_pass(ctx, target, "terrain moved", matrix, strip_vertices_, strip_runs_, batch.blend,
                  std::nullopt, std::nullopt, &copies);
        repeat_.mark_kept();
        ++moved_pictures_;
        return;
    }
    // The picture is unchanged, so nothing is shaded and one copy fills the target. The guard is
    // taken here and not at the top, because the other paths take it in draw_pass and would find
    // the flag already set.
    DrawGuard guard(drawing_);
    sprite_scroll::wrapped_copies(whole, repeat_.origin(), width, height, false, into_target_);
    gpu::encoder::CommandEncoder encoder(ctx);
    encoder.copy_image_rects((*kept)->image(), target.color_view().image, into_target_);
    encoder.submit();
    ++copied_pictures_;
}

// Passes no clear colour, so the sprites go on top of what the target already holds. The kept
// picture is neither used nor updated.
void SpriteRenderer::draw_overlay(const GpuContext& ctx, const gpu::window::ColorTarget& target,
                                  const camera::Mat4& matrix, const sprite::SpriteBatch& batch) {
    draw_pass(ctx, target, "overlay", matrix, batch.vertices, batch.runs, batch.blend, std::nullopt,
              std::nullopt);
}

void SpriteRenderer::draw_in_viewport(const GpuContext& ctx, const gpu::window::ColorTarget& target,
                                      Viewport viewport, const camera::Mat4& matrix,
                                      const sprite::SpriteBatch& batch,
                                      std::optional<std::array<std::uint8_t, 3>> clear) {
    // Scales each byte to the range 0 to 1 with full alpha, so 51 becomes 0.2. Left empty, it asks
    // the pass for no clearing.
    std::optional<std::array<float, 4>> c;
    if (clear) {
        c = std::array<float, 4>{static_cast<float>((*clear)[0]) / 255.0f,
                                 static_cast<float>((*clear)[1]) / 255.0f,
                                 static_cast<float>((*clear)[2]) / 255.0f, 1.0f};
    }
    draw_pass(ctx, target, "viewport", matrix, batch.vertices, batch.runs, batch.blend, c,
              viewport);
}

// Draws one image as a single quad, and keeps the last image uploaded so that showing the same one
// again costs a comparison instead of a new texture. Empty sizes, or a byte count other than four
// per pixel, draw nothing: a 16 by 8 image must bring 512 bytes.
void SpriteRenderer::draw_image(const GpuContext& ctx, const gpu::window::ColorTarget& target,
                                const camera::Mat4& matrix, std::int32_t x, std::int32_t y,
                                std::uint32_t width, std::uint32_t height,
                                std::uint32_t image_width, std::uint32_t image_height,
                                std::span<const std::uint8_t> pixels) {
    if (width == 0 || height == 0 || image_width == 0 || image_height == 0) return;
    if (pixels.size() != static_cast<std::uint64_t>(image_width) * image_height * 4) return;
    // The comparison needs the pixels in main memory, which is why image_ stores its own copy next
    // to the texture. Any change in size or content leads to a new upload.
    const bool same =
        image_ && image_->width == image_width && image_->height == image_height &&
        std::equal(pixels.begin(), pixels.end(), image_->pixels.begin(), image_->pixels.end());
    if (!same) {
        auto texture = res::Texture::create(ctx, "overlay image", image_width, image_height,
                                            res::TextureFormat::Rgba8Unorm);
        if (!texture.ok()) return;  // larger than the context accepts: nothing is drawn
        if (!texture->write(pixels).ok()) return;
        auto sampler = res::Sampler::create(ctx, "overlay image sampler", res::Filter::Nearest);
        auto group =
            res::BindGroup::create(ctx, "overlay image", sheet_layout_,
                                   {{nullptr, &*texture, nullptr}, {nullptr, nullptr, &sampler}});
        // Replaced only after the texture was created and written, so a failed upload leaves the
        // previous image available for a later call.
        image_.emplace(ImageUpload{
            image_width, image_height, std::vector<std::uint8_t>(pixels.begin(), pixels.end()),
            SheetBinding{std::move(texture).value(), std::move(sampler), std::move(group)}});
    }
    const res::BindGroup& group = image_->binding.group;
    sprite::SpriteQuad quad;
    quad.x = x;
    quad.y = y;
    quad.width = width;
    quad.height = height;
    // One cell of one unit makes the texture coordinates run from 0 to 1, so the quad shows the
    // entire image whatever its real size.
    const sheet::SheetGeometry whole{1, 1, 1, 1};
    auto batch = sprite::SpriteBatch::build_multi(
        {quad}, std::span<const sheet::SheetGeometry>(&whole, 1), 0, 0, true);
    DrawGuard guard(drawing_);
    camera_buffer_.write(0, bytes_of(matrix.data(), sizeof(matrix)));
    auto uploaded = pool_.upload(
        ctx, bytes_of(batch.vertices.data(), batch.vertices.size() * sizeof(sprite::SpriteVertex)));
    if (!uploaded.ok()) engine_core::panic("six vertices fit a vertex buffer");
    auto [tw, th] = target.size();
    gpu::encoder::CommandEncoder encoder(ctx);
    {
        auto pass =
            encoder.begin_render_pass("overlay image", {target.color_view(), tw, th, std::nullopt});
        // The opaque pipeline replaces the colour under the quad without blending and leaves the
        // target's alpha as it was.
        pass.set_pipeline(pipelines_[static_cast<std::size_t>(sprite::BlendMode::Opaque)]);
        pass.set_bind_group(0, camera_group_);
        pass.set_bind_group(1, group);
        pass.set_vertex_buffer(*pool_.buffer());
        pass.draw(0, 6);
        pass.end();
    }
    encoder.submit();
}

// Issues one draw call per six vertices and returns how many, with no merging, outlines, atlas or
// kept picture. It leaves draw_calls_ untouched. An empty batch returns 0 before the pass begins,
// so the target is not cleared.
std::uint32_t SpriteRenderer::draw_per_sprite(const GpuContext& ctx,
                                              const gpu::window::ColorTarget& target,
                                              const camera::Mat4& matrix,
                                              const sprite::SpriteBatch& batch,
                                              std::uint32_t clear_rgb) {
    if (batch.vertices.empty()) return 0;
    DrawGuard guard(drawing_);
    // Built on the first call and kept, so a renderer that never draws this way does not pay for
    // them.
    if (reference_pipelines_.empty()) {
        for (std::size_t mode = 0; mode < 3; ++mode) {
            reference_pipelines_.push_back(sprite_pipeline(
                ctx, shaders::code(shaders::sprite_vert, shaders::sprite_vert_size),
                shaders::code(shaders::sprite_fetch_frag, shaders::sprite_fetch_frag_size),
                {&camera_layout_, &sheet_layout_}, sizeof(sprite::SpriteVertex),
                sprite_attributes(), color_format_, mode));
        }
    }
    camera_buffer_.write(0, bytes_of(matrix.data(), sizeof(matrix)));
    // Uses a buffer of its own, which leaves the shared pool's contents and capacity alone.
    auto vertices = res::Buffer::create_init(
        ctx, "sprite vertices",
        bytes_of(batch.vertices.data(), batch.vertices.size() * sizeof(sprite::SpriteVertex)),
        res::kVertex);
    if (!vertices.ok())
        engine_core::panic("a sprite batch fits one vertex buffer: " + vertices.error().to_text());
    auto [width, height] = target.size();
    std::uint32_t calls = 0;
    gpu::encoder::CommandEncoder encoder(ctx);
    {
        auto pass = encoder.begin_render_pass(
            "terrain per sprite", {target.color_view(), width, height, clear_of(clear_rgb)});
        pass.set_pipeline(reference_pipelines_[static_cast<std::size_t>(batch.blend)]);
        pass.set_bind_group(0, camera_group_);
        pass.set_vertex_buffer(*vertices);
        for (const auto& run : batch.runs) {
            if (run.sheet >= sheets_.size())
                engine_core::panic("every run of a batch names an uploaded sheet");
            pass.set_bind_group(1, sheets_[run.sheet].group);
            // A run from 12 to 24 gives draws at 12 and 18, two calls. The step assumes that runs
            // hold whole quads, as the untouched batch does before any outlining.
            for (std::uint32_t v = run.start; v < run.end; v += 6) {
                pass.draw(v, 6);
                ++calls;
            }
        }
        pass.end();
    }
    encoder.submit();
    return calls;
}

}  // namespace engine_render::sprite_renderer
