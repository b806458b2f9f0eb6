#pragma once
// Command recording: an encoder records render passes and copies into one
// command buffer and submits it once. Every pass and copy starts with a full
// memory barrier, so work is ordered exactly as recorded and submitted.
// Viewports have negative height: +y is up in clip space, as every formula of
// the renderers assumes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/gpu/pipeline.hpp"
#include "engine/gpu/window.hpp"

namespace engine_gpu::encoder {

struct ColorAttachment {
    window::ColorView view;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::array<float, 4>> clear;  // none: keep the contents
    /// The pass draws every pixel: the old contents are neither kept nor
    /// cleared (ignored when `clear` is set).
    bool overwrites = false;
};

/// A width x height rectangle at (from_x, from_y) of one image copied to (to_x, to_y) of another.
struct ImageCopy {
    std::uint32_t from_x = 0;
    std::uint32_t from_y = 0;
    std::uint32_t to_x = 0;
    std::uint32_t to_y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageCopy&, const ImageCopy&) = default;
};

struct DepthAttachment {
    const resource::Texture* texture = nullptr;
    std::optional<float> clear;
};

class RenderPass;

class CommandEncoder {
public:
    explicit CommandEncoder(const context::GpuContext& ctx);
    CommandEncoder(const CommandEncoder&) = delete;
    CommandEncoder& operator=(const CommandEncoder&) = delete;
    /// An encoder dropped without submit discards what it recorded.
    ~CommandEncoder();

    RenderPass begin_render_pass(std::string_view label, const ColorAttachment& color,
                                 std::optional<DepthAttachment> depth = std::nullopt);
    /// Copies a whole RGBA8 texture into `buffer`, rows `bytes_per_row` apart.
    void copy_texture_to_buffer(const resource::Texture& texture, const resource::Buffer& buffer,
                                std::uint32_t bytes_per_row);
    /// Copies a whole width x height colour image into another of the same size
    /// and texel size (both in the general layout, as every texture here is).
    void copy_image(VkImage from, VkImage to, std::uint32_t width, std::uint32_t height);
    /// Copies rectangles of one such image to another (each lies inside both
    /// images; the rectangles written do not overlap).
    void copy_image_rects(VkImage from, VkImage to, std::span<const ImageCopy> rects);
    /// Submits the pending writes, then the recorded commands.
    void submit();

    VkCommandBuffer commands() const { return commands_; }

private:
    device::DeviceRef core_;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    bool in_pass_ = false;
    friend class RenderPass;
};

class RenderPass {
public:
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;
    RenderPass(RenderPass&& other) noexcept;
    ~RenderPass();

    void set_pipeline(const pipeline::RenderPipeline& pipeline);
    void set_bind_group(std::uint32_t index, const resource::BindGroup& group);
    void set_vertex_buffer(const resource::Buffer& buffer);
    /// A rectangle of the target in pixels (y down), depth 0 to 1.
    void set_viewport(float x, float y, float width, float height);
    void set_scissor(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    /// Sets a rectangle of the colour target to one colour, inside the pass.
    void clear_rect(const std::array<float, 4>& color, std::uint32_t x, std::uint32_t y,
                    std::uint32_t width, std::uint32_t height);
    void draw(std::uint32_t first_vertex, std::uint32_t vertex_count);
    void end();

private:
    friend class CommandEncoder;
    RenderPass(CommandEncoder* encoder, std::uint32_t width, std::uint32_t height);
    CommandEncoder* encoder_ = nullptr;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool labelled_ = false;
};

}  // namespace engine_gpu::encoder
