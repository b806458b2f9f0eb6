#include "engine/render/sprite_renderer.hpp"

#include <algorithm>
#include <cstring>

#include "engine/core/panic.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/shaders.hpp"

namespace engine_render::sprite_renderer {

using engine_core::Result;
namespace gpu = engine_gpu;
namespace res = engine_gpu::resource;

namespace {

std::span<const std::uint8_t> bytes_of(const void* data, std::size_t size) {
    return {static_cast<const std::uint8_t*>(data), size};
}

/// Marks the renderer busy for one draw; a second draw inside it is a broken invariant.
struct DrawGuard {
    explicit DrawGuard(bool& flag) : flag_(flag) {
        if (flag_) engine_core::panic("the sprite renderer draws one batch at a time");
        flag_ = true;
    }
    ~DrawGuard() { flag_ = false; }
    bool& flag_;
};

/// The sprite vertices and bind groups with a fragment shader and the blend of a
/// blend mode (0 opaque, 1 alpha, 2 additive).
gpu::pipeline::RenderPipeline sprite_pipeline(const GpuContext& ctx,
                                              const res::BindGroupLayout& camera_layout,
                                              const res::BindGroupLayout& sheet_layout,
                                              gpu::pipeline::ShaderCode fragment,
                                              VkFormat color_format, int mode) {
    const gpu::pipeline::Blend blends[3] = {
        gpu::pipeline::Blend::Replace, gpu::pipeline::Blend::Alpha, gpu::pipeline::Blend::Additive};
    gpu::pipeline::PipelineDesc desc;
    desc.label = "sprite";
    desc.vertex = shaders::code(shaders::sprite_vert, shaders::sprite_vert_size);
    desc.fragment = fragment;
    desc.groups = {&camera_layout, &sheet_layout};
    desc.vertex_stride = sizeof(sprite::SpriteVertex);
    desc.attributes = {{0, gpu::pipeline::VertexFormat::Float32x3, 0},
                       {1, gpu::pipeline::VertexFormat::Float32x4, 12},
                       {2, gpu::pipeline::VertexFormat::Float32x2, 28}};
    desc.color_format = color_format;
    desc.blend = blends[mode];
    desc.write_alpha = mode != 0;  // Opaque keeps the target's alpha
    return gpu::pipeline::RenderPipeline::create(ctx, desc);
}

std::array<float, 4> clear_of(std::uint32_t rgb) {
    return {static_cast<float>(rgb & 0xffu) / 255.0f, static_cast<float>((rgb >> 8) & 0xffu) / 255.0f,
            static_cast<float>((rgb >> 16) & 0xffu) / 255.0f, 1.0f};
}

}  // namespace

std::vector<Viewport> side_by_side_viewports(std::uint32_t width, std::uint32_t height, std::uint32_t count) {
    std::vector<Viewport> out;
    if (count == 0) return out;
    const std::uint32_t each = width / count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t w = i + 1 == count ? width - (count - 1) * each : each;
        out.push_back({i * each, 0, w, height});
    }
    return out;
}

Result<void> VertexPool::upload(const GpuContext& ctx, std::span<const std::uint8_t> bytes) {
    if (!buffer_ || bytes.size() > capacity_) {
        const std::uint64_t size = std::max<std::uint64_t>(capacity_, bytes.size());
        ENGINE_TRY_ASSIGN(auto buffer, res::Buffer::create(ctx, "sprite vertices", size, res::kVertex | res::kCopyDst));
        buffer_.emplace(std::move(buffer));
        capacity_ = size;
    }
    buffer_->write(0, bytes);
    return {};
}

SpriteRenderer::SpriteRenderer(res::BindGroupLayout camera_layout, res::BindGroupLayout sheet_layout,
                               res::Buffer camera_buffer, res::BindGroup camera_group,
                               std::vector<gpu::pipeline::RenderPipeline> pipelines)
    : camera_layout_(std::move(camera_layout)),
      sheet_layout_(std::move(sheet_layout)),
      camera_buffer_(std::move(camera_buffer)),
      camera_group_(std::move(camera_group)),
      pipelines_(std::move(pipelines)) {}

Result<SpriteRenderer> SpriteRenderer::new_multi(const GpuContext& ctx, std::span<const sheet::SpriteSheet> sheets,
                                                 const gpu::window::TargetFormat& format) {
    auto camera_layout = res::BindGroupLayout::create(ctx, "sprite camera layout",
                                                      {{res::BindingKind::UniformBuffer, VK_SHADER_STAGE_VERTEX_BIT}});
    auto sheet_layout = res::BindGroupLayout::create(
        ctx, "atlas layout",
        {{res::BindingKind::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
         {res::BindingKind::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT}});
    ENGINE_TRY_ASSIGN(auto camera_buffer, res::Buffer::create(ctx, "sprite camera", 64, res::kUniform | res::kCopyDst));
    auto camera_group = res::BindGroup::create(ctx, "sprite camera", camera_layout, {{&camera_buffer}});
    std::vector<gpu::pipeline::RenderPipeline> pipelines;
    // Three blend modes with the sprite shader, then the same three with the shader
    // for quads that read one white texel.
    for (int k = 0; k < 6; ++k) {
        const auto fragment =
            k < 3 ? shaders::code(shaders::sprite_frag, shaders::sprite_frag_size)
                  : shaders::code(shaders::sprite_solid_frag, shaders::sprite_solid_frag_size);
        pipelines.push_back(
            sprite_pipeline(ctx, camera_layout, sheet_layout, fragment, format.format(), k % 3));
    }
    SpriteRenderer r(std::move(camera_layout), std::move(sheet_layout), std::move(camera_buffer),
                     std::move(camera_group), std::move(pipelines));
    r.color_format_ = format.format();
    ENGINE_TRY(r.reload_sheets(ctx, sheets));
    return r;
}

Result<SpriteRenderer> SpriteRenderer::create(const GpuContext& ctx, const sheet::SpriteSheet& sheet,
                                              const gpu::window::TargetFormat& format) {
    return new_multi(ctx, std::span<const sheet::SpriteSheet>(&sheet, 1), format);
}

Result<SheetBinding> SpriteRenderer::upload_sheet(const GpuContext& ctx, const sheet::SpriteSheet& sheet) const {
    ENGINE_TRY_ASSIGN(auto texture, res::Texture::create(ctx, "tile atlas", sheet.pixel_width(), sheet.pixel_height(),
                                                         res::TextureFormat::Rgba8Unorm));
    ENGINE_TRY(texture.write(sheet.pixels));
    auto sampler = res::Sampler::create(ctx, "tile atlas sampler", res::Filter::Nearest);
    auto group = res::BindGroup::create(ctx, "tile atlas", sheet_layout_,
                                        {{nullptr, &texture, nullptr}, {nullptr, nullptr, &sampler}});
    return SheetBinding{std::move(texture), std::move(sampler), std::move(group)};
}

Result<void> SpriteRenderer::reload_sheet(const GpuContext& ctx, const sheet::SpriteSheet& sheet) {
    return reload_sheets(ctx, std::span<const sheet::SpriteSheet>(&sheet, 1));
}

Result<void> SpriteRenderer::reload_sheets(const GpuContext& ctx, std::span<const sheet::SpriteSheet> sheets) {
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
    sheets_ = std::move(uploaded);
    repeat_.forget();
    geometry_ = std::move(geometry);
    outlines_ = std::move(outlines);
    fills_ = std::move(fills);
    return {};
}

void SpriteRenderer::draw_pass(const GpuContext& ctx, const gpu::window::ColorTarget& target, const char* label,
                               const camera::Mat4& matrix, const sprite::SpriteBatch& batch,
                               std::optional<std::array<float, 4>> clear, std::optional<Viewport> viewport,
                               const res::Texture* keep_in) {
    DrawGuard guard(drawing_);
    camera_buffer_.write(0, bytes_of(matrix.data(), sizeof(matrix)));
    auto [width, height] = target.size();
    std::span<const sprite::SpriteVertex> vertices = batch.vertices;
    std::span<const sprite::SpriteRun> runs = batch.runs;
    const bool merging = !viewport && sprite_strips::whole_pixel_move(matrix, width, height);
    if (merging) {
        sprite_strips::merge_rows(vertices, runs, geometry_, fills_, merged_, merged_runs_);
        vertices = merged_;
        runs = merged_runs_;
    }
    // Moved by whole pixels, every fragment centre is still a texel centre (within
    // far less than the outlines' margin), so the outlines hold as they do unmoved.
    if (merging) {
        sprite_outline::outline_vertices(vertices, runs, geometry_, outlines_, outlined_, outlined_runs_);
        vertices = outlined_;
        runs = outlined_runs_;
    }
    const bool has_vertices = !vertices.empty();
    if (has_vertices) {
        auto uploaded = pool_.upload(ctx, bytes_of(vertices.data(), vertices.size() * sizeof(sprite::SpriteVertex)));
        if (!uploaded.ok()) engine_core::panic("a sprite batch fits one vertex buffer: " + uploaded.error().to_text());
    }
    gpu::encoder::CommandEncoder encoder(ctx);
    {
        auto pass = encoder.begin_render_pass(label, {target.color_view(), width, height, clear});
        if (has_vertices) {
            pass.set_pipeline(pipelines_[static_cast<std::size_t>(batch.blend)]);
            pass.set_bind_group(0, camera_group_);
            if (viewport) {
                pass.set_viewport(static_cast<float>(viewport->x), static_cast<float>(viewport->y),
                                  static_cast<float>(viewport->width), static_cast<float>(viewport->height));
                pass.set_scissor(viewport->x, viewport->y, viewport->width, viewport->height);
            }
            if (!pool_.buffer()) engine_core::panic("a draw with vertices uploads them before binding");
            pass.set_vertex_buffer(*pool_.buffer());
            const auto blend = static_cast<std::size_t>(batch.blend);
            bool solid = false;
            for (const auto& run : runs) {
                if (run.sheet >= sheets_.size()) engine_core::panic("every run of a batch names an uploaded sheet");
                const bool reads_white =
                    merging && run.sheet < fills_.size() &&
                    sprite_strips::reads_one_white_texel(vertices.subspan(run.start, run.end - run.start),
                                                         geometry_[run.sheet], fills_[run.sheet]);
                if (reads_white != solid) {
                    solid = reads_white;
                    pass.set_pipeline(pipelines_[solid ? 3 + blend : blend]);
                    pass.set_bind_group(0, camera_group_);
                }
                pass.set_bind_group(1, sheets_[run.sheet].group);
                pass.draw(run.start, run.end - run.start);
            }
        }
        pass.end();
    }
    if (keep_in != nullptr) encoder.copy_image(target.color_view().image, keep_in->image(), width, height);
    encoder.submit();
}

void SpriteRenderer::draw(const GpuContext& ctx, const gpu::window::ColorTarget& target, const camera::Mat4& matrix,
                          const sprite::SpriteBatch& batch, std::uint32_t clear_rgb) {
    // Only a texture of this renderer's kind can be copied to and from.
    if (dynamic_cast<const gpu::target::RenderTarget*>(&target) == nullptr) {
        draw_pass(ctx, target, "terrain", matrix, batch, clear_of(clear_rgb), std::nullopt);
        return;
    }
    const auto [width, height] = target.size();
    const auto step = repeat_.next({clear_rgb & 0xffffffu, matrix, width, height, batch.blend, batch.vertices, batch.runs});
    if (step == sprite_repeat::RepeatedPicture::Step::Draw) {
        draw_pass(ctx, target, "terrain", matrix, batch, clear_of(clear_rgb), std::nullopt);
        return;
    }
    auto kept = repeat_.kept(ctx);
    if (!kept.ok()) {  // no room for a second picture: draw every time
        repeat_.forget();
        draw_pass(ctx, target, "terrain", matrix, batch, clear_of(clear_rgb), std::nullopt);
        return;
    }
    if (step == sprite_repeat::RepeatedPicture::Step::DrawAndKeep) {
        draw_pass(ctx, target, "terrain", matrix, batch, clear_of(clear_rgb), std::nullopt, *kept);
        repeat_.mark_kept();
        return;
    }
    DrawGuard guard(drawing_);
    gpu::encoder::CommandEncoder encoder(ctx);
    encoder.copy_image((*kept)->image(), target.color_view().image, width, height);
    encoder.submit();
    ++copied_pictures_;
}

void SpriteRenderer::draw_overlay(const GpuContext& ctx, const gpu::window::ColorTarget& target,
                                  const camera::Mat4& matrix, const sprite::SpriteBatch& batch) {
    draw_pass(ctx, target, "overlay", matrix, batch, std::nullopt, std::nullopt);
}

void SpriteRenderer::draw_in_viewport(const GpuContext& ctx, const gpu::window::ColorTarget& target, Viewport viewport,
                                      const camera::Mat4& matrix, const sprite::SpriteBatch& batch,
                                      std::optional<std::array<std::uint8_t, 3>> clear) {
    std::optional<std::array<float, 4>> c;
    if (clear) {
        c = std::array<float, 4>{static_cast<float>((*clear)[0]) / 255.0f, static_cast<float>((*clear)[1]) / 255.0f,
                                 static_cast<float>((*clear)[2]) / 255.0f, 1.0f};
    }
    draw_pass(ctx, target, "viewport", matrix, batch, c, viewport);
}

void SpriteRenderer::draw_image(const GpuContext& ctx, const gpu::window::ColorTarget& target,
                                const camera::Mat4& matrix, std::int32_t x, std::int32_t y, std::uint32_t width,
                                std::uint32_t height, std::uint32_t image_width, std::uint32_t image_height,
                                std::span<const std::uint8_t> pixels) {
    if (width == 0 || height == 0 || image_width == 0 || image_height == 0) return;
    if (pixels.size() != static_cast<std::uint64_t>(image_width) * image_height * 4) return;
    const bool same = image_ && image_->width == image_width && image_->height == image_height &&
                      std::equal(pixels.begin(), pixels.end(), image_->pixels.begin(), image_->pixels.end());
    if (!same) {
        auto texture =
            res::Texture::create(ctx, "overlay image", image_width, image_height, res::TextureFormat::Rgba8Unorm);
        if (!texture.ok()) return;  // larger than the context accepts: nothing is drawn
        if (!texture->write(pixels).ok()) return;
        auto sampler = res::Sampler::create(ctx, "overlay image sampler", res::Filter::Nearest);
        auto group = res::BindGroup::create(ctx, "overlay image", sheet_layout_,
                                            {{nullptr, &*texture, nullptr}, {nullptr, nullptr, &sampler}});
        image_.emplace(ImageUpload{image_width, image_height, std::vector<std::uint8_t>(pixels.begin(), pixels.end()),
                                   SheetBinding{std::move(texture).value(), std::move(sampler), std::move(group)}});
    }
    const res::BindGroup& group = image_->binding.group;
    sprite::SpriteQuad quad;
    quad.x = x;
    quad.y = y;
    quad.width = width;
    quad.height = height;
    const sheet::SheetGeometry whole{1, 1, 1, 1};
    auto batch = sprite::SpriteBatch::build_multi({quad}, std::span<const sheet::SheetGeometry>(&whole, 1), 0, 0, true);
    DrawGuard guard(drawing_);
    camera_buffer_.write(0, bytes_of(matrix.data(), sizeof(matrix)));
    auto uploaded = pool_.upload(ctx, bytes_of(batch.vertices.data(), batch.vertices.size() * sizeof(sprite::SpriteVertex)));
    if (!uploaded.ok()) engine_core::panic("six vertices fit a vertex buffer");
    auto [tw, th] = target.size();
    gpu::encoder::CommandEncoder encoder(ctx);
    {
        auto pass = encoder.begin_render_pass("overlay image", {target.color_view(), tw, th, std::nullopt});
        pass.set_pipeline(pipelines_[static_cast<std::size_t>(sprite::BlendMode::Opaque)]);
        pass.set_bind_group(0, camera_group_);
        pass.set_bind_group(1, group);
        pass.set_vertex_buffer(*pool_.buffer());
        pass.draw(0, 6);
        pass.end();
    }
    encoder.submit();
}

std::uint32_t SpriteRenderer::draw_per_sprite(const GpuContext& ctx, const gpu::window::ColorTarget& target,
                                              const camera::Mat4& matrix, const sprite::SpriteBatch& batch,
                                              std::uint32_t clear_rgb) {
    if (batch.vertices.empty()) return 0;
    DrawGuard guard(drawing_);
    if (reference_pipelines_.empty()) {
        for (int mode = 0; mode < 3; ++mode) {
            reference_pipelines_.push_back(sprite_pipeline(
                ctx, camera_layout_, sheet_layout_,
                shaders::code(shaders::sprite_fetch_frag, shaders::sprite_fetch_frag_size),
                color_format_, mode));
        }
    }
    camera_buffer_.write(0, bytes_of(matrix.data(), sizeof(matrix)));
    auto vertices = res::Buffer::create_init(
        ctx, "sprite vertices",
        bytes_of(batch.vertices.data(), batch.vertices.size() * sizeof(sprite::SpriteVertex)), res::kVertex);
    if (!vertices.ok()) engine_core::panic("a sprite batch fits one vertex buffer: " + vertices.error().to_text());
    auto [width, height] = target.size();
    std::uint32_t calls = 0;
    gpu::encoder::CommandEncoder encoder(ctx);
    {
        auto pass = encoder.begin_render_pass("terrain per sprite",
                                              {target.color_view(), width, height, clear_of(clear_rgb)});
        pass.set_pipeline(reference_pipelines_[static_cast<std::size_t>(batch.blend)]);
        pass.set_bind_group(0, camera_group_);
        pass.set_vertex_buffer(*vertices);
        for (const auto& run : batch.runs) {
            if (run.sheet >= sheets_.size()) engine_core::panic("every run of a batch names an uploaded sheet");
            pass.set_bind_group(1, sheets_[run.sheet].group);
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
