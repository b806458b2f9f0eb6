#pragma once
// RenderTarget: an offscreen RGBA8 picture on the GPU with a depth buffer and a
// read-back buffer through which it comes back as tight RGBA8 rows.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/gpu/encoder.hpp"
#include "engine/gpu/resources.hpp"
#include "engine/gpu/window.hpp"

namespace engine_gpu::target {

/// Bytes of one read-back row: width * 4 rounded up to a multiple of 256.
constexpr std::uint32_t padded_row_bytes(std::uint32_t width) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(width) + 63) / 64 * 256);
}

class RenderTarget : public window::ColorTarget {
public:
    /// Sides of 0 or above the context's 2D limit are refused with
    /// INVALID_DIMENSIONS before any GPU object is created.
    static engine_core::Result<RenderTarget> create(const context::GpuContext& ctx, std::uint32_t width,
                                                    std::uint32_t height);

    RenderTarget(RenderTarget&&) noexcept = default;
    RenderTarget& operator=(RenderTarget&&) noexcept = default;

    /// The picture as width * height * 4 bytes, rows top to bottom, no padding.
    /// Waits until the device has finished all submitted work.
    std::vector<std::uint8_t> read_rgba8(const context::GpuContext& ctx) const;
    /// Records a pass that clears colour to `rgba` and depth to 1.
    void begin_clear_pass(encoder::CommandEncoder& encoder, std::array<double, 4> rgba) const;

    VkFormat format() const override { return VK_FORMAT_R8G8B8A8_UNORM; }
    window::ColorView color_view() const override { return {color_.image(), color_.view()}; }
    std::pair<std::uint32_t, std::uint32_t> size() const override { return {width_, height_}; }

    const resource::Texture& color() const { return color_; }
    const resource::Texture& depth() const { return depth_; }
    const resource::Buffer& readback() const { return readback_; }
    const resource::Sampler& sampler() const { return sampler_; }
    const resource::BindGroupLayout& sample_layout() const { return sample_layout_; }
    const resource::BindGroup& sample_group() const { return sample_group_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t padded_row() const { return padded_row_; }

    /// The colour attachment of this target, cleared or kept.
    encoder::ColorAttachment attachment(std::optional<std::array<float, 4>> clear) const;

private:
    RenderTarget(resource::Texture color, resource::Texture depth, resource::Buffer readback,
                 resource::Sampler sampler, resource::BindGroupLayout layout, resource::BindGroup group,
                 std::uint32_t width, std::uint32_t height);
    resource::Texture color_;
    resource::Texture depth_;
    resource::Buffer readback_;
    resource::Sampler sampler_;
    resource::BindGroupLayout sample_layout_;
    resource::BindGroup sample_group_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t padded_row_;
};

}  // namespace engine_gpu::target
