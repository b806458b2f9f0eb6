/*
 * Records one command buffer per encoder: copies and render passes go in, and submit hands the
 * buffer to the device core once. A full barrier precedes each copy and pass and closes the
 * buffer, and images are used in the general layout throughout, so no finer hazard or layout
 * tracking is done here. A render pass borrows its encoder through a plain pointer, so the encoder
 * must stay in place until the pass ends; in_pass_ keeps copies, further passes and submission out
 * meanwhile. Within a pass, a pipeline has to be set before bind groups.
 */
#include "engine/gpu/encoder.hpp"

#include <string>
#include <vector>

#include "engine/core/panic.hpp"

namespace engine_gpu::encoder {

namespace {
void begin_label(const device::DeviceCore& core, VkCommandBuffer cmd, std::string_view label) {
    if (!core.instance().debug_utils) return;
    auto fn = reinterpret_cast<PFN_vkCmdBeginDebugUtilsLabelEXT>(
        vkGetDeviceProcAddr(core.device(), "vkCmdBeginDebugUtilsLabelEXT"));
    if (!fn) return;
    std::string text(label);
    VkDebugUtilsLabelEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
    info.pLabelName = text.c_str();
    fn(cmd, &info);
}
void end_label(const device::DeviceCore& core, VkCommandBuffer cmd) {
    auto fn = reinterpret_cast<PFN_vkCmdEndDebugUtilsLabelEXT>(
        vkGetDeviceProcAddr(core.device(), "vkCmdEndDebugUtilsLabelEXT"));
    if (fn) fn(cmd);
}
}  // namespace

CommandEncoder::CommandEncoder(const context::GpuContext& ctx) : core_(ctx.core()) {
    commands_ = core_->begin_commands();
    // While this count is above zero, objects dropped by their owners are kept past the next
    // submission, as these commands may refer to them.
    core_->encoder_opened();
}

CommandEncoder::~CommandEncoder() {
    if (commands_ != VK_NULL_HANDLE) {
        // Never submitted: end and hand it back with the next retired submission.
        vkEndCommandBuffer(commands_);
        core_->encoder_closed();
        core_->discard(commands_);
        commands_ = VK_NULL_HANDLE;
    }
}

RenderPass CommandEncoder::begin_render_pass(std::string_view label, const ColorAttachment& color,
                                             std::optional<DepthAttachment> depth) {
    if (in_pass_) engine_core::panic("a render pass ends before the next one begins");
    device::full_barrier(commands_);
    begin_label(*core_, commands_, label);
    VkRenderingAttachmentInfo color_info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color_info.imageView = color.view.view;
    color_info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    // DONT_CARE leaves the old pixels undefined, so a pass marked overwrites has to write the
    // whole target itself. A clear colour takes precedence over overwrites.
    color_info.loadOp = color.clear        ? VK_ATTACHMENT_LOAD_OP_CLEAR
                        : color.overwrites ? VK_ATTACHMENT_LOAD_OP_DONT_CARE
                                           : VK_ATTACHMENT_LOAD_OP_LOAD;
    color_info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (color.clear) {
        for (int i = 0; i < 4; ++i) color_info.clearValue.color.float32[i] = (*color.clear)[i];
    }
    VkRenderingAttachmentInfo depth_info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    if (depth) {
        depth_info.imageView = depth->texture->view();
        depth_info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        depth_info.loadOp = depth->clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        depth_info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // The fallback 1.0 is only a filler: without a clear value loadOp is LOAD and Vulkan
        // ignores this field.
        depth_info.clearValue.depthStencil = {depth->clear.value_or(1.0f), 0};
    }
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {color.width, color.height}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color_info;
    info.pDepthAttachment = depth ? &depth_info : nullptr;
    vkCmdBeginRendering(commands_, &info);
    in_pass_ = true;
    RenderPass pass(this, color.width, color.height);
    pass.labelled_ = core_->instance().debug_utils;
    // Both start out covering the whole target, so a caller sets them only to draw to a part of
    // it.
    pass.set_viewport(0.0f, 0.0f, static_cast<float>(color.width), static_cast<float>(color.height));
    pass.set_scissor(0, 0, color.width, color.height);
    return pass;
}

void CommandEncoder::copy_texture_to_buffer(const resource::Texture& texture, const resource::Buffer& buffer,
                                            std::uint32_t bytes_per_row) {
    if (in_pass_) engine_core::panic("a copy is recorded outside render passes");
    // Widened to 64 bits first so the product cannot overflow. A 100 by 50 texture with 512 bytes
    // per row needs 25600 bytes, and each row must hold at least 400.
    const std::uint64_t needed = static_cast<std::uint64_t>(bytes_per_row) * texture.height();
    if (bytes_per_row < texture.width() * 4ull || buffer.size() < needed) {
        engine_core::panic("a texture copy fits its destination buffer");
    }
    device::full_barrier(commands_);
    VkBufferImageCopy region{};
    // Vulkan counts the row length in texels, at 4 bytes each: 512 bytes become 128.
    region.bufferRowLength = bytes_per_row / 4;
    region.bufferImageHeight = texture.height();
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {texture.width(), texture.height(), 1};
    vkCmdCopyImageToBuffer(commands_, texture.image(), VK_IMAGE_LAYOUT_GENERAL, buffer.handle(), 1, &region);
}

void CommandEncoder::copy_image(VkImage from, VkImage to, std::uint32_t width, std::uint32_t height) {
    const ImageCopy whole{0, 0, 0, 0, width, height};
    copy_image_rects(from, to, std::span<const ImageCopy>(&whole, 1));
}

void CommandEncoder::copy_image_rects(VkImage from, VkImage to, std::span<const ImageCopy> rects) {
    if (in_pass_) engine_core::panic("a copy is recorded outside render passes");
    if (rects.empty()) return;
    // One barrier covers the whole batch and nothing orders the rects among themselves, so their
    // destinations must not overlap if the result is to be defined.
    device::full_barrier(commands_);
    std::vector<VkImageCopy> regions;
    regions.reserve(rects.size());
    for (const ImageCopy& r : rects) {
        VkImageCopy region{};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.srcOffset = {static_cast<std::int32_t>(r.from_x),
                            static_cast<std::int32_t>(r.from_y), 0};
        region.dstOffset = {static_cast<std::int32_t>(r.to_x), static_cast<std::int32_t>(r.to_y),
                            0};
        region.extent = {r.width, r.height, 1};
        regions.push_back(region);
    }
    vkCmdCopyImage(commands_, from, VK_IMAGE_LAYOUT_GENERAL, to, VK_IMAGE_LAYOUT_GENERAL,
                   static_cast<std::uint32_t>(regions.size()), regions.data());
}

void CommandEncoder::submit() {
    if (in_pass_) engine_core::panic("a render pass ends before its encoder is submitted");
    if (commands_ == VK_NULL_HANDLE) engine_core::panic("an encoder is submitted once");
    device::full_barrier(commands_);
    VkCommandBuffer cmd = commands_;
    // Cleared so that the destructor leaves the buffer alone and a second submit panics; from here
    // the device core frees it once the submission is retired.
    commands_ = VK_NULL_HANDLE;
    core_->encoder_closed();
    core_->submit(cmd);
}

RenderPass::RenderPass(CommandEncoder* encoder, std::uint32_t width, std::uint32_t height)
    : encoder_(encoder), width_(width), height_(height) {}

// The moved-from pass loses its encoder pointer, so its destructor does nothing and the pass is
// ended just once.
RenderPass::RenderPass(RenderPass&& other) noexcept
    : encoder_(std::exchange(other.encoder_, nullptr)),
      layout_(other.layout_),
      width_(other.width_),
      height_(other.height_),
      labelled_(other.labelled_) {}

RenderPass::~RenderPass() { end(); }

// A second call returns at once, so a pass may be ended early and its destructor still run. The
// other methods use encoder_ unchecked and must not be called afterwards.
void RenderPass::end() {
    if (!encoder_) return;
    vkCmdEndRendering(encoder_->commands_);
    if (labelled_) end_label(*encoder_->core_, encoder_->commands_);
    encoder_->in_pass_ = false;
    encoder_ = nullptr;
}

void RenderPass::set_pipeline(const pipeline::RenderPipeline& pipeline) {
    vkCmdBindPipeline(encoder_->commands_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.handle());
    // Kept for set_bind_group, which needs the layout of the pipeline in use to bind against.
    layout_ = pipeline.layout();
}

void RenderPass::set_bind_group(std::uint32_t index, const resource::BindGroup& group) {
    if (layout_ == VK_NULL_HANDLE) engine_core::panic("a pipeline is set before its bind groups");
    VkDescriptorSet set = group.handle();
    vkCmdBindDescriptorSets(encoder_->commands_, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, index, 1, &set, 0, nullptr);
}

void RenderPass::set_vertex_buffer(const resource::Buffer& buffer) {
    VkBuffer b = buffer.handle();
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(encoder_->commands_, 0, 1, &b, &offset);
}

// For y 0 and height 600 the viewport starts at 600 with height -600: clip y +1 lands on row 0 and
// clip y -1 on row 600.
void RenderPass::set_viewport(float x, float y, float width, float height) {
    // Negative height flips y so that clip-space +y is the top of the target.
    VkViewport vp{x, y + height, width, -height, 0.0f, 1.0f};
    vkCmdSetViewport(encoder_->commands_, 0, 1, &vp);
}

void RenderPass::set_scissor(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    VkRect2D rect{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, {width, height}};
    vkCmdSetScissor(encoder_->commands_, 0, 1, &rect);
}

void RenderPass::clear_rect(const std::array<float, 4>& color, std::uint32_t x, std::uint32_t y,
                            std::uint32_t width, std::uint32_t height) {
    // Vulkan does not accept an empty clear rectangle. The clear ignores the scissor, so the
    // rectangle itself has to lie within the render area.
    if (width == 0 || height == 0) return;
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = 0;
    for (int i = 0; i < 4; ++i) attachment.clearValue.color.float32[i] = color[i];
    VkClearRect rect{};
    rect.rect = {{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, {width, height}};
    rect.baseArrayLayer = 0;
    rect.layerCount = 1;
    vkCmdClearAttachments(encoder_->commands_, 1, &attachment, 1, &rect);
}

void RenderPass::draw(std::uint32_t first_vertex, std::uint32_t vertex_count) {
    if (vertex_count == 0) return;
    // Vulkan takes the count before the first vertex, the reverse of this method's order; the 1
    // and 0 draw a single instance.
    vkCmdDraw(encoder_->commands_, vertex_count, 1, first_vertex, 0);
}

}  // namespace engine_gpu::encoder
