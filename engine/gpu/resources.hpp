#pragma once
// Buffers, textures, samplers and bind groups over Vulkan. Every object holds the
// shared device core and hands its Vulkan handles to deferred deletion when it
// is destroyed. New buffers and textures start zeroed.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/gpu/context.hpp"

namespace engine_gpu::resource {

enum BufferUsage : std::uint32_t {
    kVertex = 1,
    kUniform = 2,
    kCopyDst = 4,
    kCopySrc = 8,
    kMapRead = 16,
    kIndex = 32,
};

class Buffer {
public:
    /// A zeroed buffer of `size` bytes. A size of 0 or above the context's buffer
    /// limit is refused with INVALID_DIMENSIONS before Vulkan sees it.
    static engine_core::Result<Buffer> create(const context::GpuContext& ctx, std::string_view label,
                                              std::uint64_t size, std::uint32_t usage);
    /// A buffer holding `bytes` (visible to the next submission).
    static engine_core::Result<Buffer> create_init(const context::GpuContext& ctx, std::string_view label,
                                                   std::span<const std::uint8_t> bytes, std::uint32_t usage);

    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    /// Writes `bytes` at `offset`; the next submission sees them, no earlier one does.
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) const;
    /// Host pointer of a map-read buffer (valid while the buffer lives), else null.
    const std::uint8_t* mapped() const { return mapped_; }

    VkBuffer handle() const { return buffer_; }
    std::uint64_t size() const { return size_; }

private:
    Buffer() = default;
    void release();
    device::DeviceRef core_;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    std::uint64_t size_ = 0;
    std::uint8_t* mapped_ = nullptr;
};

enum class TextureFormat : std::uint8_t { Rgba8Unorm, Depth32Float };

VkFormat vk_format(TextureFormat format);

/// Every texture rests in the GENERAL layout; submissions are ordered by full
/// memory barriers, so no per-use layout changes are needed.
class Texture {
public:
    /// A zeroed 2D texture. Sides of 0 or above the context's 2D limit are refused
    /// with INVALID_DIMENSIONS before Vulkan sees them.
    static engine_core::Result<Texture> create(const context::GpuContext& ctx, std::string_view label,
                                               std::uint32_t width, std::uint32_t height, TextureFormat format);

    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    /// Writes the whole texture from tightly packed RGBA8 rows; the byte count must
    /// be width * height * 4 (computed in 64 bits), else INVALID_ARGUMENT.
    engine_core::Result<void> write(std::span<const std::uint8_t> rgba) const;

    VkImage image() const { return image_; }
    VkImageView view() const { return view_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    TextureFormat format() const { return format_; }

private:
    Texture() = default;
    void release();
    device::DeviceRef core_;
    VkImage image_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    VkImageView view_ = VK_NULL_HANDLE;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    TextureFormat format_ = TextureFormat::Rgba8Unorm;
};

enum class Filter : std::uint8_t { Nearest, Linear };

class Sampler {
public:
    /// Clamp to edge, nearest mip filtering, LOD 0 to 32, no comparison, no anisotropy.
    static Sampler create(const context::GpuContext& ctx, std::string_view label, Filter filter);
    Sampler(Sampler&& other) noexcept;
    Sampler& operator=(Sampler&& other) noexcept;
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;
    ~Sampler();
    VkSampler handle() const { return sampler_; }

private:
    Sampler() = default;
    void release();
    device::DeviceRef core_;
    VkSampler sampler_ = VK_NULL_HANDLE;
};

enum class BindingKind : std::uint8_t { UniformBuffer, Texture, Sampler };

struct LayoutEntry {
    BindingKind kind;
    VkShaderStageFlags stages;
};

class BindGroupLayout {
public:
    /// Entry i is binding i.
    static BindGroupLayout create(const context::GpuContext& ctx, std::string_view label,
                                  std::vector<LayoutEntry> entries);
    BindGroupLayout(BindGroupLayout&& other) noexcept;
    BindGroupLayout& operator=(BindGroupLayout&& other) noexcept;
    BindGroupLayout(const BindGroupLayout&) = delete;
    BindGroupLayout& operator=(const BindGroupLayout&) = delete;
    ~BindGroupLayout();
    VkDescriptorSetLayout handle() const { return layout_; }
    const std::vector<LayoutEntry>& entries() const { return entries_; }

private:
    BindGroupLayout() = default;
    void release();
    device::DeviceRef core_;
    VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
    std::vector<LayoutEntry> entries_;
};

/// One resource of a bind group, in binding order.
struct BindingResource {
    const Buffer* buffer = nullptr;
    const Texture* texture = nullptr;
    const Sampler* sampler = nullptr;
};

class BindGroup {
public:
    static BindGroup create(const context::GpuContext& ctx, std::string_view label, const BindGroupLayout& layout,
                            std::vector<BindingResource> resources);
    BindGroup(BindGroup&& other) noexcept;
    BindGroup& operator=(BindGroup&& other) noexcept;
    BindGroup(const BindGroup&) = delete;
    BindGroup& operator=(const BindGroup&) = delete;
    ~BindGroup();
    VkDescriptorSet handle() const { return set_; }

private:
    BindGroup() = default;
    void release();
    device::DeviceRef core_;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
};

}  // namespace engine_gpu::resource
