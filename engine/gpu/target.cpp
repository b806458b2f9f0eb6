/*
 * Builds an offscreen colour and depth pair and brings the colour picture back to the CPU. create
 * validates the size, makes each GPU object and moves them all into one RenderTarget, which owns
 * them from then on. Drawing code reaches the target through attachment or begin_clear_pass, both
 * of which need a caller's encoder. read_rgba8 records and submits its own copy, so work that
 * should appear in the picture must be submitted before it is called.
 */
#include "engine/gpu/target.hpp"

#include <cstring>

#include <fmt/format.h>

#include "engine/core/panic.hpp"

namespace engine_gpu::target {

using engine_core::EngineError;
using engine_core::Result;
using engine_core::error::ErrorCode;

// Every part arrives finished, so nothing here can fail. padded_row_ comes from the same function
// that sized the read-back buffer in create, which keeps the copy's row stride and the buffer in
// step.
RenderTarget::RenderTarget(resource::Texture color, resource::Texture depth, resource::Buffer readback,
                           resource::Sampler sampler, resource::BindGroupLayout layout, resource::BindGroup group,
                           std::uint32_t width, std::uint32_t height)
    : color_(std::move(color)),
      depth_(std::move(depth)),
      readback_(std::move(readback)),
      sampler_(std::move(sampler)),
      sample_layout_(std::move(layout)),
      sample_group_(std::move(group)),
      width_(width),
      height_(height),
      padded_row_(padded_row_bytes(width)) {}

Result<RenderTarget> RenderTarget::create(const context::GpuContext& ctx, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t limit = ctx.max_texture_dimension_2d();
    if (width == 0 || height == 0 || width > limit || height > limit) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("a render target of {}x{} lies outside 1 to {} pixels a side, the limit this "
                                       "engine requests from the graphics device",
                                       width, height, limit))
            .with_hint("choose a width and a height within the requested limit");
    }
    ENGINE_TRY_ASSIGN(auto color, resource::Texture::create(ctx, "color", width, height,
                                                            resource::TextureFormat::Rgba8Unorm));
    ENGINE_TRY_ASSIGN(auto depth, resource::Texture::create(ctx, "depth", width, height,
                                                            resource::TextureFormat::Depth32Float));
    // Widened to 64 bits before multiplying so that the product cannot wrap. For 100 x 50 a row of
    // 400 bytes is padded to 512, giving 25600 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(padded_row_bytes(width)) * height;
    ENGINE_TRY_ASSIGN(auto readback, resource::Buffer::create(ctx, "readback", bytes,
                                                              resource::kMapRead | resource::kCopyDst));
    auto sampler = resource::Sampler::create(ctx, "render target sampler", resource::Filter::Linear);
    auto layout = resource::BindGroupLayout::create(
        ctx, "render target sample layout",
        {{resource::BindingKind::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
         {resource::BindingKind::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT}});
    // The order of the resources must match the layout: texture at binding 0, sampler at binding
    // 1. BindGroup has no field for these pointers, so the locals can be moved away afterwards.
    auto group = resource::BindGroup::create(ctx, "render target sample group", layout,
                                             {{nullptr, &color, nullptr}, {nullptr, nullptr, &sampler}});
    return RenderTarget(std::move(color), std::move(depth), std::move(readback), std::move(sampler),
                        std::move(layout), std::move(group), width, height);
}

std::vector<std::uint8_t> RenderTarget::read_rgba8(const context::GpuContext& ctx) const {
    {
        encoder::CommandEncoder encoder(ctx);
        encoder.copy_texture_to_buffer(color_, readback_, padded_row_);
        encoder.submit();
    }
    // The copy runs asynchronously after submit; reading the mapped memory before the device is
    // idle could return old or partial pixels.
    ctx.wait_idle();
    const std::uint8_t* mapped = readback_.mapped();
    if (mapped == nullptr) engine_core::panic("buffer was just mapped");
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    std::vector<std::uint8_t> out(row * height_);
    for (std::uint32_t r = 0; r < height_; ++r) {
        // Source rows are padded_row_ apart, destination rows only width * 4. At width 100, row 2
        // is read from byte 1024 and written to byte 800.
        std::memcpy(out.data() + r * row, mapped + static_cast<std::size_t>(r) * padded_row_, row);
    }
    return out;
}

encoder::ColorAttachment RenderTarget::attachment(std::optional<std::array<float, 4>> clear) const {
    return {color_view(), width_, height_, clear};
}

void RenderTarget::begin_clear_pass(encoder::CommandEncoder& encoder, std::array<double, 4> rgba) const {
    std::array<float, 4> c{static_cast<float>(rgba[0]), static_cast<float>(rgba[1]), static_cast<float>(rgba[2]),
                           static_cast<float>(rgba[3])};
    // The pass contains no draws: beginning it with clear values is what does the clearing.
    auto pass = encoder.begin_render_pass("clear", attachment(c), encoder::DepthAttachment{&depth_, 1.0f});
    pass.end();
}

}  // namespace engine_gpu::target
