#pragma once
// The contracts of anything drawn into (an offscreen target now, a window frame
// later) and the surface choices of a window. engine_gpu never includes the
// window library: a window hands in its surface through SurfaceFactory.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/core/result.hpp"
#include "engine/gpu/resources.hpp"

namespace engine_gpu::window {

/// What texture format pipelines drawing into a target must be built for.
class TargetFormat {
public:
    virtual ~TargetFormat() = default;
    virtual VkFormat format() const = 0;
};

/// The colour attachment a render pass draws into (kept in the GENERAL layout).
struct ColorView {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

class ColorTarget : public TargetFormat {
public:
    virtual ColorView color_view() const = 0;
    virtual std::pair<std::uint32_t, std::uint32_t> size() const = 0;
};

/// Made by the window side (which owns the window library) for a GPU context:
/// the instance extensions a surface needs and the surface itself.
class SurfaceFactory {
public:
    virtual ~SurfaceFactory() = default;
    virtual std::vector<const char*> required_instance_extensions() const = 0;
    virtual engine_core::Result<VkSurfaceKHR> create_surface(VkInstance instance) const = 0;
};

/// Present modes in the order of the settings' vsync choice.
enum class PresentMode : std::uint8_t { Fifo = 0, Mailbox = 1, Immediate = 2 };

/// The first format that is not sRGB-encoded, else the first; none for an empty list.
std::optional<VkFormat> choose_surface_format(std::span<const VkFormat> formats);
/// The chosen mode when supported, else Fifo when supported, else the first, else Fifo.
PresentMode choose_present_mode(std::uint8_t choice, std::span<const PresentMode> supported);
/// Each side raised to at least 1, then lowered to at most `max_side`.
std::pair<std::uint32_t, std::uint32_t> clamped_surface_extent(std::uint32_t width, std::uint32_t height,
                                                               std::uint32_t max_side);

bool is_srgb(VkFormat format);

}  // namespace engine_gpu::window
