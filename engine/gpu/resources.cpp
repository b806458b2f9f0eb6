/*
 * Creates and owns the Vulkan objects behind buffers, textures, samplers and bind groups. Writes
 * copy their bytes into a staging buffer and record a copy command on the device core, so the data
 * arrives when those uploads run, not when the call returns. Textures stay in the GENERAL layout
 * from creation on, which the copies and descriptors here rely on. Each owner is movable: a move
 * nulls the source's handle, and release hands destruction to the core's defer. Sizes out of range
 * come back as errors, while an incomplete bind group or a buffer write past the end panics.
 */
#include "engine/gpu/resources.hpp"

#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "engine/core/panic.hpp"

namespace engine_gpu::resource {

using device::check;
using engine_core::EngineError;
using engine_core::Result;
using engine_core::error::ErrorCode;

namespace {

// A buffer with the memory bound to it, as plain handles without ownership: whoever receives the
// pair must pass it to defer_buffer or store it in an owner that does.
struct RawBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

// Makes a buffer with an allocation of its own. Vulkan needs the steps in this order: the memory
// requirements can be asked only of an existing buffer, and they decide the size and the type of
// the memory.
RawBuffer make_buffer(device::DeviceCore& core, std::uint64_t size, VkBufferUsageFlags usage,
                      VkMemoryPropertyFlags properties) {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    RawBuffer raw;
    check(vkCreateBuffer(core.device(), &info, nullptr, &raw.buffer), "creating a buffer");
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(core.device(), raw.buffer, &req);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The required size may be larger than info.size, so the allocation follows the requirements
    // and not the request.
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = core.memory_type(req.memoryTypeBits, properties);
    check(vkAllocateMemory(core.device(), &alloc, nullptr, &raw.memory), "allocating buffer memory");
    // Offset 0 meets any alignment the buffer asks for, because no other resource shares this
    // allocation.
    check(vkBindBufferMemory(core.device(), raw.buffer, raw.memory, 0), "binding buffer memory");
    return raw;
}

// Takes the handles by value, so the caller may null or drop its own copies right after the call.
// The buffer goes before the memory it is bound to.
void defer_buffer(const device::DeviceRef& core, VkBuffer buffer, VkDeviceMemory memory) {
    VkDevice dev = core->device();
    core->defer([dev, buffer, memory] {
        vkDestroyBuffer(dev, buffer, nullptr);
        vkFreeMemory(dev, memory, nullptr);
    });
}

/// A host-visible buffer holding `bytes`, released after the next submission.
VkBuffer staging_copy(const device::DeviceRef& core, std::span<const std::uint8_t> bytes) {
    // Host-visible memory can be mapped, and host-coherent memory makes the memcpy visible to the
    // device without an explicit flush.
    RawBuffer raw = make_buffer(*core, bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    void* mapped = nullptr;
    check(vkMapMemory(core->device(), raw.memory, 0, VK_WHOLE_SIZE, 0, &mapped), "mapping a staging buffer");
    std::memcpy(mapped, bytes.data(), bytes.size());
    vkUnmapMemory(core->device(), raw.memory);
    core->upload_commands();  // the staging buffer must live until the uploads ran
    defer_buffer(core, raw.buffer, raw.memory);
    return raw.buffer;
}

}  // namespace

// ---- Buffer ----

Result<Buffer> Buffer::create(const context::GpuContext& ctx, std::string_view label, std::uint64_t size,
                              std::uint32_t usage) {
    const auto& core = ctx.core();
    if (size == 0) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("the buffer \"{}\" would hold 0 bytes; a GPU buffer holds at least one", label));
    }
    // Checked before the size is rounded up and before any Vulkan object exists, so a refused size
    // leaves nothing to release.
    if (size > core->limits().max_buffer_size) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("the buffer \"{}\" of {} bytes is larger than the {} byte limit of this "
                                       "context",
                                       label, size, core->limits().max_buffer_size));
    }
    // Rounds up to a multiple of 4: 5 bytes become (5 + 3) / 4 * 4 = 8, and 8 stay 8.
    // vkCmdFillBuffer works in 4-byte words and would leave an odd tail unfilled.
    const std::uint64_t padded = (size + 3) / 4 * 4;
    // Set whatever the caller asked for, since both the zero fill below and write copy into the
    // buffer.
    VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (usage & kVertex) flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (usage & kIndex) flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (usage & kUniform) flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (usage & kCopySrc) flags |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    // Buffers the CPU reads back live in host-visible memory and stay mapped; the others are
    // device-local and can be reached only through recorded commands.
    const bool host = (usage & kMapRead) != 0;
    Buffer b;
    b.core_ = core;
    // The size asked for, not the padded one, so the bounds check in write keeps callers out of
    // the padding.
    b.size_ = size;
    RawBuffer raw = make_buffer(*core, padded, flags,
                                host ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                     : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    b.buffer_ = raw.buffer;
    b.memory_ = raw.memory;
    core->set_label(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(b.buffer_), label);
    if (host) {
        void* mapped = nullptr;
        check(vkMapMemory(core->device(), b.memory_, 0, VK_WHOLE_SIZE, 0, &mapped), "mapping a read-back buffer");
        b.mapped_ = static_cast<std::uint8_t*>(mapped);
        // A new buffer starts as zeros on both paths: here the CPU clears the mapping at once,
        // while the other branch records a fill that runs with the uploads.
        std::memset(b.mapped_, 0, padded);
    } else {
        vkCmdFillBuffer(core->upload_transfer(), b.buffer_, 0, VK_WHOLE_SIZE, 0);
    }
    return b;
}

Result<Buffer> Buffer::create_init(const context::GpuContext& ctx, std::string_view label,
                                   std::span<const std::uint8_t> bytes, std::uint32_t usage) {
    // An empty span fails here, because create refuses a size of 0.
    ENGINE_TRY_ASSIGN(Buffer b, create(ctx, label, bytes.size(), usage | kCopyDst));
    b.write(0, bytes);
    return b;
}

// Takes over the handles and the mapping. The null buffer_ left in the source is what turns its
// release into a no-op.
Buffer::Buffer(Buffer&& other) noexcept
    : core_(std::move(other.core_)),
      buffer_(std::exchange(other.buffer_, VK_NULL_HANDLE)),
      memory_(std::exchange(other.memory_, VK_NULL_HANDLE)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    // Without this test a self-move would release the very handles the object is meant to keep.
    if (this != &other) {
        release();
        core_ = std::move(other.core_);
        buffer_ = std::exchange(other.buffer_, VK_NULL_HANDLE);
        memory_ = std::exchange(other.memory_, VK_NULL_HANDLE);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, nullptr);
    }
    return *this;
}

Buffer::~Buffer() { release(); }

// Safe to call repeatedly, since buffer_ is null after the first time. The mapping needs no unmap
// of its own: freeing the memory ends it.
void Buffer::release() {
    if (buffer_ == VK_NULL_HANDLE) return;
    defer_buffer(core_, buffer_, memory_);
    buffer_ = VK_NULL_HANDLE;
    memory_ = VK_NULL_HANDLE;
    // Comes last, because defer_buffer still needs the core.
    core_.reset();
}

// Records a copy of the bytes to the given offset. The caller's span is read before the call
// returns and need not outlive it. An empty span returns before the range check, whatever the
// offset.
void Buffer::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
    if (bytes.empty()) return;
    // Subtracting instead of adding keeps a huge offset from wrapping round. In a 16 byte buffer
    // at offset 12, 4 bytes fit (16 - 12 = 4) and 8 panic.
    if (offset > size_ || bytes.size() > size_ - offset) {
        engine_core::panic("a buffer write stays inside the buffer");
    }
    VkBuffer staging = staging_copy(core_, bytes);
    VkBufferCopy region{0, offset, bytes.size()};
    vkCmdCopyBuffer(core_->upload_transfer(), staging, buffer_, 1, &region);
}

// ---- Texture ----

VkFormat vk_format(TextureFormat format) {
    // Everything but Depth32Float becomes RGBA8, 4 bytes a pixel, the figure Texture::write
    // multiplies by.
    return format == TextureFormat::Depth32Float ? VK_FORMAT_D32_SFLOAT : VK_FORMAT_R8G8B8A8_UNORM;
}

Result<Texture> Texture::create(const context::GpuContext& ctx, std::string_view label, std::uint32_t width,
                                std::uint32_t height, TextureFormat format) {
    const auto& core = ctx.core();
    const std::uint32_t limit = core->limits().max_texture_dimension_2d;
    if (width == 0 || height == 0 || width > limit || height > limit) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("the texture \"{}\" of {}x{} pixels lies outside 1 to {} pixels a side, the "
                                       "limit of this context",
                                       label, width, height, limit))
            .with_hint("draw smaller pictures or sheets, or split a sheet into several");
    }
    // Decides usage, aspect and clear command together; they must agree, as Vulkan rejects a
    // colour aspect or a colour clear on a depth image.
    const bool depth = format == TextureFormat::Depth32Float;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = vk_format(format);
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // A depth texture can be an attachment and be cleared, but it has neither the sampled nor the
    // transfer-source usage, so it cannot serve a texture binding or be copied from. Colour
    // textures can do all of these.
    info.usage = depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT
                       : VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                             VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The image has no defined contents yet; the barrier below moves it to GENERAL before its
    // first use.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    Texture t;
    t.core_ = core;
    t.width_ = width;
    t.height_ = height;
    t.format_ = format;
    check(vkCreateImage(core->device(), &info, nullptr, &t.image_), "creating a texture");
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(core->device(), t.image_, &req);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = core->memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    check(vkAllocateMemory(core->device(), &alloc, nullptr, &t.memory_), "allocating texture memory");
    // Must precede the view: Vulkan requires an image to have memory bound before a view of it is
    // made.
    check(vkBindImageMemory(core->device(), t.image_, t.memory_, 0), "binding texture memory");
    const VkImageAspectFlags aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = t.image_;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = info.format;
    // One mip level and one layer, matching the image above. The barrier and the clear below cover
    // the same range.
    view.subresourceRange = {aspect, 0, 1, 0, 1};
    check(vkCreateImageView(core->device(), &view, nullptr, &t.view_), "creating a texture view");
    core->set_label(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(t.image_), label);

    // Into the resting layout, then zeroed (transparent black, depth 0).
    VkCommandBuffer cmd = core->upload_commands();
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    // Nothing has written this image before, so there is no earlier access to wait for. The
    // destination access and stage make the clear wait for the layout change.
    barrier.srcAccessMask = 0;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = t.image_;
    barrier.subresourceRange = {aspect, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    if (depth) {
        VkClearDepthStencilValue zero{0.0f, 0};
        vkCmdClearDepthStencilImage(cmd, t.image_, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &barrier.subresourceRange);
    } else {
        VkClearColorValue zero{};
        vkCmdClearColorImage(cmd, t.image_, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &barrier.subresourceRange);
    }
    // Later commands that write or sample the texture must see the finished clear.
    device::full_barrier(cmd);
    return t;
}

// Only the handles are nulled. The source keeps its width, height and format, which no longer
// describe an image it owns.
Texture::Texture(Texture&& other) noexcept
    : core_(std::move(other.core_)),
      image_(std::exchange(other.image_, VK_NULL_HANDLE)),
      memory_(std::exchange(other.memory_, VK_NULL_HANDLE)),
      view_(std::exchange(other.view_, VK_NULL_HANDLE)),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_) {}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        // Runs first, while core_ and the handles still belong to the old image; afterwards they
        // are overwritten.
        release();
        core_ = std::move(other.core_);
        image_ = std::exchange(other.image_, VK_NULL_HANDLE);
        memory_ = std::exchange(other.memory_, VK_NULL_HANDLE);
        view_ = std::exchange(other.view_, VK_NULL_HANDLE);
        width_ = other.width_;
        height_ = other.height_;
        format_ = other.format_;
    }
    return *this;
}

Texture::~Texture() { release(); }

// image_ alone tells whether there is something to release. The view and memory handles are copied
// into the deferred call with it.
void Texture::release() {
    if (image_ == VK_NULL_HANDLE) return;
    VkDevice dev = core_->device();
    VkImage image = image_;
    VkImageView view = view_;
    VkDeviceMemory memory = memory_;
    core_->defer([dev, image, view, memory] {
        // The view refers to the image and the image to the memory, so they are destroyed in that
        // order.
        vkDestroyImageView(dev, view, nullptr);
        vkDestroyImage(dev, image, nullptr);
        vkFreeMemory(dev, memory, nullptr);
    });
    image_ = VK_NULL_HANDLE;
    core_.reset();
}

// Replaces the whole picture with tightly packed rows of RGBA8; there is no partial update. A
// depth texture is refused whatever the number of bytes.
Result<void> Texture::write(std::span<const std::uint8_t> rgba) const {
    // Widened before multiplying, because 40000 x 40000 pixels need 6,400,000,000 bytes, more than
    // 32 bits hold. A 2x3 texture takes 2 * 3 * 4 = 24.
    const std::uint64_t expected = static_cast<std::uint64_t>(width_) * height_ * 4;
    if (format_ != TextureFormat::Rgba8Unorm || rgba.size() != expected) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("a texture of {}x{} takes exactly {} bytes, got {}", width_, height_, expected,
                                       rgba.size()));
    }
    VkBuffer staging = staging_copy(core_, rgba);
    VkBufferImageCopy region{};
    // Counted in pixels, not bytes. Equal to the width, it says that the rows follow one another
    // without padding.
    region.bufferRowLength = width_;
    region.bufferImageHeight = height_;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width_, height_, 1};
    // GENERAL must match the layout the image is in, which create set up and nothing here changes.
    vkCmdCopyBufferToImage(core_->upload_transfer(), staging, image_, VK_IMAGE_LAYOUT_GENERAL, 1,
                           &region);
    return {};
}

// ---- Sampler ----

Sampler Sampler::create(const context::GpuContext& ctx, std::string_view label, Filter filter) {
    const VkFilter f = filter == Filter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // The same filter serves enlarging and shrinking, so one Filter value describes the whole
    // sampler.
    info.magFilter = f;
    info.minFilter = f;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Coordinates outside the picture repeat its edge pixel instead of wrapping to the opposite
    // side.
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.minLod = 0.0f;
    // Textures made here have a single mip level, so neither the range nor the mipmap mode can
    // select another one.
    info.maxLod = 32.0f;
    info.maxAnisotropy = 1.0f;
    Sampler s;
    s.core_ = ctx.core();
    check(vkCreateSampler(s.core_->device(), &info, nullptr, &s.sampler_), "creating a sampler");
    // The label is attached after creation, since it needs the finished handle.
    s.core_->set_label(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<std::uint64_t>(s.sampler_), label);
    return s;
}

Sampler::Sampler(Sampler&& other) noexcept
    : core_(std::move(other.core_)), sampler_(std::exchange(other.sampler_, VK_NULL_HANDLE)) {}

Sampler& Sampler::operator=(Sampler&& other) noexcept {
    if (this != &other) {
        release();
        core_ = std::move(other.core_);
        sampler_ = std::exchange(other.sampler_, VK_NULL_HANDLE);
    }
    return *this;
}

Sampler::~Sampler() { release(); }

// Follows the pattern of the other owners: copy the handles, defer the destruction, then null the
// handle and let go of the core.
void Sampler::release() {
    if (sampler_ == VK_NULL_HANDLE) return;
    VkDevice dev = core_->device();
    VkSampler s = sampler_;
    core_->defer([dev, s] { vkDestroySampler(dev, s, nullptr); });
    sampler_ = VK_NULL_HANDLE;
    core_.reset();
}

// ---- Bind group layouts and bind groups ----

namespace {
// Used for the layout, the pool sizes and the descriptor writes, which must name the same type for
// a binding. Any kind not listed counts as a sampler, so a new BindingKind needs a case here and
// in the switch of BindGroup::create.
VkDescriptorType descriptor_type(BindingKind kind) {
    switch (kind) {
        case BindingKind::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case BindingKind::Texture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        default: return VK_DESCRIPTOR_TYPE_SAMPLER;
    }
}
}  // namespace

BindGroupLayout BindGroupLayout::create(const context::GpuContext& ctx, std::string_view label,
                                        std::vector<LayoutEntry> entries) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        VkDescriptorSetLayoutBinding b{};
        // The position in the list is the binding number: reordering the entries changes what the
        // shaders see at each binding and which resource BindGroup::create expects there.
        b.binding = i;
        b.descriptorType = descriptor_type(entries[i].kind);
        b.descriptorCount = 1;
        b.stageFlags = entries[i].stages;
        bindings.push_back(b);
    }
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    BindGroupLayout l;
    l.core_ = ctx.core();
    // Kept so that BindGroup::create can check and type its resources. Moved only now, after the
    // loop has read the entries.
    l.entries_ = std::move(entries);
    check(vkCreateDescriptorSetLayout(l.core_->device(), &info, nullptr, &l.layout_), "creating a bind group layout");
    l.core_->set_label(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<std::uint64_t>(l.layout_), label);
    return l;
}

BindGroupLayout::BindGroupLayout(BindGroupLayout&& other) noexcept
    : core_(std::move(other.core_)),
      layout_(std::exchange(other.layout_, VK_NULL_HANDLE)),
      entries_(std::move(other.entries_)) {}

// The entries move along with the handle, so the list always describes the layout held.
BindGroupLayout& BindGroupLayout::operator=(BindGroupLayout&& other) noexcept {
    if (this != &other) {
        release();
        core_ = std::move(other.core_);
        layout_ = std::exchange(other.layout_, VK_NULL_HANDLE);
        entries_ = std::move(other.entries_);
    }
    return *this;
}

BindGroupLayout::~BindGroupLayout() { release(); }

void BindGroupLayout::release() {
    if (layout_ == VK_NULL_HANDLE) return;
    VkDevice dev = core_->device();
    VkDescriptorSetLayout l = layout_;
    core_->defer([dev, l] { vkDestroyDescriptorSetLayout(dev, l, nullptr); });
    layout_ = VK_NULL_HANDLE;
    core_.reset();
}

// Builds one descriptor set in a pool of its own and fills it, matching resource i to layout entry
// i. The group stores only the pool and the set, not the resources, so the caller keeps the
// buffers, textures and samplers alive while the group is in use.
BindGroup BindGroup::create(const context::GpuContext& ctx, std::string_view label, const BindGroupLayout& layout,
                            std::vector<BindingResource> resources) {
    const auto& entries = layout.entries();
    if (resources.size() != entries.size()) engine_core::panic("a bind group fills every binding of its layout");
    std::vector<VkDescriptorPoolSize> sizes;
    // One element per binding, even for repeated kinds, because Vulkan adds up equal types: two
    // textures and a sampler give three elements and room for two sampled images and one sampler.
    for (const auto& e : entries) sizes.push_back({descriptor_type(e.kind), 1});
    BindGroup g;
    g.core_ = ctx.core();
    VkDevice dev = g.core_->device();
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool.maxSets = 1;
    pool.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    pool.pPoolSizes = sizes.data();
    check(vkCreateDescriptorPool(dev, &pool, nullptr, &g.pool_), "creating a descriptor pool");
    VkDescriptorSetLayout set_layout = layout.handle();
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = g.pool_;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &set_layout;
    check(vkAllocateDescriptorSets(dev, &alloc, &g.set_), "allocating a bind group");
    g.core_->set_label(VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(g.set_), label);
    // Sized in full before the loop, because the writes keep pointers into these vectors; growing
    // them by push_back could move the elements and leave those pointers dangling.
    std::vector<VkDescriptorBufferInfo> buffers(entries.size());
    std::vector<VkDescriptorImageInfo> images(entries.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = g.set_;
        w.dstBinding = i;
        w.descriptorCount = 1;
        w.descriptorType = descriptor_type(entries[i].kind);
        const BindingResource& r = resources[i];
        switch (entries[i].kind) {
            case BindingKind::UniformBuffer:
                // The layout entry decides which member of the resource is read, so the matching
                // one must be set.
                if (!r.buffer) engine_core::panic("a uniform binding is given a buffer");
                // Covers the buffer from its start to its end, including any bytes added by
                // rounding its size up.
                buffers[i] = {r.buffer->handle(), 0, VK_WHOLE_SIZE};
                w.pBufferInfo = &buffers[i];
                break;
            case BindingKind::Texture:
                if (!r.texture) engine_core::panic("a texture binding is given a texture");
                // Names the layout the image will be in when shaders read it, the resting layout
                // set by Texture::create.
                images[i] = {VK_NULL_HANDLE, r.texture->view(), VK_IMAGE_LAYOUT_GENERAL};
                w.pImageInfo = &images[i];
                break;
            case BindingKind::Sampler:
                if (!r.sampler) engine_core::panic("a sampler binding is given a sampler");
                // A plain sampler descriptor has no image, so the view stays null and the layout
                // is not used.
                images[i] = {r.sampler->handle(), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
                w.pImageInfo = &images[i];
                break;
        }
        writes.push_back(w);
    }
    // All bindings are written in one call, while the info vectors the writes point to are still
    // alive.
    vkUpdateDescriptorSets(dev, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return g;
}

// The set belongs to the pool, so both handles must move together.
BindGroup::BindGroup(BindGroup&& other) noexcept
    : core_(std::move(other.core_)),
      pool_(std::exchange(other.pool_, VK_NULL_HANDLE)),
      set_(std::exchange(other.set_, VK_NULL_HANDLE)) {}

BindGroup& BindGroup::operator=(BindGroup&& other) noexcept {
    if (this != &other) {
        release();
        core_ = std::move(other.core_);
        pool_ = std::exchange(other.pool_, VK_NULL_HANDLE);
        set_ = std::exchange(other.set_, VK_NULL_HANDLE);
    }
    return *this;
}

BindGroup::~BindGroup() { release(); }

void BindGroup::release() {
    if (pool_ == VK_NULL_HANDLE) return;
    VkDevice dev = core_->device();
    VkDescriptorPool p = pool_;
    // Destroying the pool frees the set allocated from it, so the set needs no call of its own.
    core_->defer([dev, p] { vkDestroyDescriptorPool(dev, p, nullptr); });
    pool_ = VK_NULL_HANDLE;
    set_ = VK_NULL_HANDLE;
    core_.reset();
}

}  // namespace engine_gpu::resource
