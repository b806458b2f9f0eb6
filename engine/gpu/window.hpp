#pragma once
// The contracts of anything drawn into (an offscreen target now, a window frame
// later) and the surface choices of a window. engine_gpu never includes the
// window library: a window hands in its surface through SurfaceFactory.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/core/result.hpp"
#include "engine/gpu/device.hpp"
#include "engine/gpu/resources.hpp"

namespace engine_gpu::context {
class GpuContext;
}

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

class SurfaceFrame;
struct FrameSync;

/// Frames drawn ahead of the one the screen shows: the CPU records frame n+2
/// only once frame n's submissions have finished.
inline constexpr std::uint32_t kFramesInFlight = 2;

/// The swap chain of one window. It keeps the window alive through the shared
/// surface factory, which owns the window side's handle.
class WindowTarget : public TargetFormat {
public:
    /// A surface configured at width x height (clamped to the device's 2D limit)
    /// with the present mode of the vsync choice (0 Fifo, 1 Mailbox, 2 Immediate).
    static engine_core::Result<WindowTarget> new_with_vsync(const context::GpuContext& ctx,
                                                            std::shared_ptr<const SurfaceFactory> window,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::uint8_t vsync);

    WindowTarget(WindowTarget&&) noexcept;
    WindowTarget& operator=(WindowTarget&&) noexcept;
    ~WindowTarget() override;

    /// The next frame to draw into; none when the surface has none to give now
    /// (timed out, hidden, or out of date and just reconfigured). A surface that
    /// reported itself suboptimal (at acquisition or presentation) is
    /// reconfigured first, so the frame matches the window again.
    std::optional<SurfaceFrame> acquire(const context::GpuContext& ctx);
    /// Reconfigures at the new size; a zero side (a minimised window), or the size
    /// the surface is configured at already, changes nothing.
    void resize(const context::GpuContext& ctx, std::uint32_t width, std::uint32_t height);
    /// The surface will be reconfigured at the next acquisition (it reported
    /// itself suboptimal or out of date).
    bool needs_reconfiguring() const;

    VkFormat format() const override { return format_; }
    /// The configured width and height.
    std::pair<std::uint32_t, std::uint32_t> size() const { return {width_, height_}; }
    PresentMode present_mode() const { return mode_; }

private:
    friend class SurfaceFrame;
    WindowTarget() = default;
    engine_core::Result<void> configure();
    void release_chain();
    void release();
    void take(WindowTarget& other);

    device::DeviceRef core_;
    std::shared_ptr<const SurfaceFactory> window_;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    std::vector<VkImage> images_;
    std::vector<VkImageView> views_;
    std::shared_ptr<FrameSync> sync_;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    VkColorSpaceKHR color_space_ = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    VkCompositeAlphaFlagBitsKHR alpha_ = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    PresentMode mode_ = PresentMode::Fifo;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t max_side_ = 0;
};

/// One acquired swap-chain image, kept in the GENERAL layout while it is drawn into.
class SurfaceFrame : public ColorTarget {
public:
    VkFormat format() const override { return format_; }
    ColorView color_view() const override { return {image_, view_}; }
    std::pair<std::uint32_t, std::uint32_t> size() const override { return {width_, height_}; }

    /// Shows the frame once everything submitted for it has finished; does not
    /// wait for that on the CPU.
    void present(const context::GpuContext& ctx) &&;

private:
    friend class WindowTarget;
    SurfaceFrame() = default;
    device::DeviceRef core_;
    std::shared_ptr<FrameSync> sync_;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    std::uint32_t slot_ = 0;
    std::uint32_t index_ = 0;
    VkImage image_ = VK_NULL_HANDLE;
    VkImageView view_ = VK_NULL_HANDLE;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace engine_gpu::window
