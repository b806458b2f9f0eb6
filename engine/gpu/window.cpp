/*
 * Chooses a window's surface format, present mode and size, then runs its swap chain frame by
 * frame. WindowTarget creates the surface and configures the chain; acquire hands out a
 * SurfaceFrame already in the GENERAL layout, and present consumes it. Target and frames share one
 * FrameSync, which holds the semaphores, the current slot and a stale flag. A stale or missing
 * chain is rebuilt at the next acquisition. Rebuilding waits for the queue and destroys the old
 * images, so a frame must be presented before its target is resized or acquires again after going
 * stale.
 */
#include "engine/gpu/window.hpp"

#include <algorithm>
#include <array>

namespace engine_gpu::window {

// Formats with their own sRGB value are listed; ASTC is told by parity, so the 4x4 sRGB block at
// offset 1 is odd and counts. A format in neither group is reported as not sRGB.
bool is_srgb(VkFormat f) {
    switch (f) {
        case VK_FORMAT_R8_SRGB:
        case VK_FORMAT_R8G8_SRGB:
        case VK_FORMAT_R8G8B8_SRGB:
        case VK_FORMAT_B8G8R8_SRGB:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_SRGB:
        case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
        case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
        case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
        case VK_FORMAT_BC2_SRGB_BLOCK:
        case VK_FORMAT_BC3_SRGB_BLOCK:
        case VK_FORMAT_BC7_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK:
            return true;
        default:
            break;
    }
    // The ASTC sRGB variants sit between these two in the enumeration, one after each UNORM.
    if (f >= VK_FORMAT_ASTC_4x4_UNORM_BLOCK && f <= VK_FORMAT_ASTC_12x12_SRGB_BLOCK)
        return (f - VK_FORMAT_ASTC_4x4_UNORM_BLOCK) % 2 == 1;
    return false;
}

// An sRGB attachment makes the GPU encode colours on every write, so a plain format is preferred
// wherever it stands in the list. Among several plain ones the surface's own order decides.
std::optional<VkFormat> choose_surface_format(std::span<const VkFormat> formats) {
    if (formats.empty()) return std::nullopt;
    for (VkFormat f : formats) {
        if (!is_srgb(f)) return f;
    }
    return formats.front();
}

PresentMode choose_present_mode(std::uint8_t choice, std::span<const PresentMode> supported) {
    constexpr PresentMode table[3] = {PresentMode::Fifo, PresentMode::Mailbox, PresentMode::Immediate};
    // The cap keeps the index inside the table: a choice of 7 is read as 2, Immediate.
    const PresentMode preferred = table[std::min<std::uint8_t>(choice, 2)];
    const auto has = [&](PresentMode m) { return std::find(supported.begin(), supported.end(), m) != supported.end(); };
    if (has(preferred)) return preferred;
    if (has(PresentMode::Fifo)) return PresentMode::Fifo;
    if (!supported.empty()) return supported.front();
    // Reached only with an empty list. Vulkan requires every presentable surface to support FIFO,
    // so it is still a usable answer.
    return PresentMode::Fifo;
}

std::pair<std::uint32_t, std::uint32_t> clamped_surface_extent(std::uint32_t width, std::uint32_t height,
                                                               std::uint32_t max_side) {
    // The upper limit is applied last and therefore wins: 5000 with a limit of 4096 gives 4096, 0
    // gives 1, and a limit of 0 would give 0.
    const auto clamp = [&](std::uint32_t v) { return std::min(std::max<std::uint32_t>(v, 1), max_side); };
    return {clamp(width), clamp(height)};
}

}  // namespace engine_gpu::window

// ---- The window's swap chain ---------------------------------------------------------

#include <string>
#include <tuple>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/gpu/context.hpp"

namespace engine_gpu::window {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// Fifo leaves the switch and shares the final return, so a value outside the enumeration also
// becomes FIFO.
VkPresentModeKHR to_vulkan(PresentMode mode) {
    switch (mode) {
        case PresentMode::Mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
        case PresentMode::Immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
        case PresentMode::Fifo: break;
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

// Modes with no counterpart here, such as relaxed FIFO, give nothing and are left out of the
// choice.
std::optional<PresentMode> from_vulkan(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_FIFO_KHR: return PresentMode::Fifo;
        case VK_PRESENT_MODE_MAILBOX_KHR: return PresentMode::Mailbox;
        case VK_PRESENT_MODE_IMMEDIATE_KHR: return PresentMode::Immediate;
        default: return std::nullopt;
    }
}

EngineError surface_error(const std::string& what) {
    return EngineError(ErrorCode::GpuDeviceFailed, "cannot create a surface: " + what)
        .with_hint("the window was created, but this adapter cannot draw into it");
}

// The barrier spans all stages on both sides. Its source stage thus includes the stage at which
// acquire waits for its semaphore, which keeps the layout change from starting before the image is
// free.
void transition(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // The image stays with one queue family, so no ownership is transferred.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

// How long one acquisition may wait before the frame is skipped.
constexpr std::uint64_t kAcquireTimeoutNs = 1'000'000'000;

VkSemaphore make_semaphore(VkDevice device) {
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore = VK_NULL_HANDLE;
    device::check(vkCreateSemaphore(device, &info, nullptr, &semaphore), "creating a semaphore");
    return semaphore;
}

}  // namespace

/// What orders a window's frames on the GPU, shared by the target and the frames
/// it hands out: per frame in flight a semaphore the acquisition signals and the
/// serial of the frame's last submission (its fence); per swap-chain image a
/// semaphore the frame's last submission signals and presentation waits for.
struct FrameSync {
    explicit FrameSync(device::DeviceRef core) : core(std::move(core)) {
        // The parameter has the same name as the member and has already been moved from, hence the
        // explicit this.
        for (auto& s : acquired) s = make_semaphore(this->core->device());
    }
    // A copy would destroy the same semaphores a second time.
    FrameSync(const FrameSync&) = delete;
    FrameSync& operator=(const FrameSync&) = delete;
    ~FrameSync() {
        settle();
        for (VkSemaphore s : acquired) vkDestroySemaphore(core->device(), s, nullptr);
        release_rendered();
    }
    /// Waits until the queue, presentation included, no longer uses the semaphores.
    void settle() const {
        core->wait_idle();
        (void)vkQueueWaitIdle(core->queue());
    }
    void release_rendered() {
        for (VkSemaphore s : rendered) vkDestroySemaphore(core->device(), s, nullptr);
        rendered.clear();
    }
    // The old semaphores are destroyed at once, so the queue must be settled first; configure does
    // this before it calls here.
    void make_rendered(std::size_t images) {
        release_rendered();
        for (std::size_t i = 0; i < images; ++i) rendered.push_back(make_semaphore(core->device()));
    }

    device::DeviceRef core;
    // Indexed by slot, because the image index is not known until the acquisition has returned.
    std::array<VkSemaphore, kFramesInFlight> acquired{};
    std::array<std::uint64_t, kFramesInFlight> last_submission{};
    // Indexed by swap-chain image, not by slot: presentation may still be waiting on a semaphore
    // when the slot comes round again, but an image is acquired again only after its earlier
    // presentation.
    std::vector<VkSemaphore> rendered;
    std::uint32_t slot = 0;
    // Set when acquire or present learns that the chain no longer fits the surface, cleared by
    // configure.
    bool stale = false;
};

// Each handle goes into t as soon as it exists, so an early error return cleans up through the
// destructor, which copes with a target that is only partly built.
Result<WindowTarget> WindowTarget::new_with_vsync(const context::GpuContext& ctx,
                                                  std::shared_ptr<const SurfaceFactory> window, std::uint32_t width,
                                                  std::uint32_t height, std::uint8_t vsync) {
    if (width == 0 || height == 0) {
        return EngineError(ErrorCode::InvalidDimensions,
                           "a window surface needs at least one pixel in each direction, got " +
                               std::to_string(width) + "x" + std::to_string(height));
    }
    if (!window) return surface_error("no window was given");
    WindowTarget t;
    t.core_ = ctx.core();
    t.window_ = std::move(window);
    // Kept in the target because configure and resize must clamp later without asking the context.
    t.max_side_ = ctx.max_texture_dimension_2d();
    std::tie(t.width_, t.height_) = clamped_surface_extent(width, height, t.max_side_);

    auto surface = t.window_->create_surface(ctx.instance_handle());
    if (!surface.ok()) return surface_error(surface.error().message());
    t.surface_ = *surface;

    VkBool32 supported = VK_FALSE;
    // Vulkan allows a swap chain only on a surface the device supports, and a queue family that
    // can draw need not be able to present.
    if (vkGetPhysicalDeviceSurfaceSupportKHR(ctx.adapter(), t.core_->queue_family(), t.surface_, &supported) !=
            VK_SUCCESS ||
        supported != VK_TRUE) {
        return surface_error("the device's queue cannot present to this window");
    }

    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(ctx.adapter(), t.surface_, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    if (count > 0) vkGetPhysicalDeviceSurfaceFormatsKHR(ctx.adapter(), t.surface_, &count, formats.data());
    std::vector<VkFormat> plain;
    for (const auto& f : formats) plain.push_back(f.format);
    const auto chosen = choose_surface_format(plain);
    if (!chosen) {
        return EngineError(ErrorCode::GpuDeviceFailed, "the surface reports no supported texture format")
            .with_hint("this adapter and this window cannot be paired; try another backend");
    }
    t.format_ = *chosen;
    // A format is valid only with a colour space the surface reported beside it. The chooser saw
    // formats alone, so the first pair with the chosen format supplies it.
    for (const auto& f : formats) {
        if (f.format == t.format_) {
            t.color_space_ = f.colorSpace;
            break;
        }
    }

    count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(ctx.adapter(), t.surface_, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    if (count > 0) vkGetPhysicalDeviceSurfacePresentModesKHR(ctx.adapter(), t.surface_, &count, modes.data());
    std::vector<PresentMode> known;
    for (auto m : modes) {
        if (auto k = from_vulkan(m)) known.push_back(*k);
    }
    t.mode_ = choose_present_mode(vsync, known);

    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(ctx.adapter(), t.surface_, &caps);
    // Tried in order of preference, opaque first so that the desktop does not show through. If no
    // bit matches, alpha_ keeps its opaque default.
    for (VkCompositeAlphaFlagBitsKHR bit : {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                                           VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
                                           VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR}) {
        if (caps.supportedCompositeAlpha & bit) {
            t.alpha_ = bit;
            break;
        }
    }

    // Must exist before configure, which settles the queue through it and makes its per-image
    // semaphores.
    t.sync_ = std::make_shared<FrameSync>(t.core_);
    auto configured = t.configure();
    if (!configured.ok()) return surface_error(configured.error().message());
    return t;
}

WindowTarget::WindowTarget(WindowTarget&& other) noexcept { take(other); }

WindowTarget& WindowTarget::operator=(WindowTarget&& other) noexcept {
    if (this != &other) {
        // The target's own chain and surface must go first; take overwrites the handles and they
        // would be lost.
        release();
        take(other);
    }
    return *this;
}

// Raw handles are exchanged for null, so the destructor of other finds nothing to destroy. The
// receiver must be empty, as it is after construction or release.
void WindowTarget::take(WindowTarget& other) {
    core_ = std::move(other.core_);
    window_ = std::move(other.window_);
    surface_ = std::exchange(other.surface_, VK_NULL_HANDLE);
    swapchain_ = std::exchange(other.swapchain_, VK_NULL_HANDLE);
    images_ = std::move(other.images_);
    views_ = std::move(other.views_);
    sync_ = std::move(other.sync_);
    format_ = other.format_;
    color_space_ = other.color_space_;
    alpha_ = other.alpha_;
    mode_ = other.mode_;
    width_ = other.width_;
    height_ = other.height_;
    max_side_ = other.max_side_;
}

// Views go before the swap chain that owns their images; the images themselves are only forgotten.
// The caller must have settled the queue.
void WindowTarget::release_chain() {
    if (!core_) return;
    for (VkImageView v : views_) vkDestroyImageView(core_->device(), v, nullptr);
    views_.clear();
    images_.clear();
    if (swapchain_ != VK_NULL_HANDLE) vkDestroySwapchainKHR(core_->device(), swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
}

// The order follows the dependencies: the queue stops, the chain goes before its surface, and the
// surface goes while the instance and the window are still held. A second call finds core_ empty
// and returns.
void WindowTarget::release() {
    if (!core_) return;
    if (sync_) sync_->settle();
    release_chain();
    sync_.reset();
    if (surface_ != VK_NULL_HANDLE)
        vkDestroySurfaceKHR(core_->instance().instance, surface_, nullptr);
    surface_ = VK_NULL_HANDLE;
    core_.reset();
    window_.reset();
}

WindowTarget::~WindowTarget() { release(); }

// Width and height are the request on entry and the size really configured on success, which may
// differ. On failure the target is left without a chain and acquire tries again.
Result<void> WindowTarget::configure() {
    // The old chain's images may still be drawn into or queued for presentation.
    sync_->settle();
    // Clearing this before the outcome is known loses nothing, since a failure leaves swapchain_
    // null and acquire checks that too.
    sync_->stale = false;
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core_->physical(), surface_, &caps);
    // One image more than the presentation engine holds back, so that a frame
    // can be drawn while the previous ones wait to be shown.
    std::uint32_t images = std::max<std::uint32_t>(caps.minImageCount + 1, kFramesInFlight);
    // A maximum of 0 means no limit. With a minimum of 2 the request is 3, unless the surface
    // allows no more than 2.
    if (caps.maxImageCount != 0) images = std::min(images, caps.maxImageCount);
    VkExtent2D extent{width_, height_};
    if (caps.currentExtent.width != 0xFFFFFFFFu) {
        // The window system fixes the size; the next resize event follows it.
        extent = caps.currentExtent;
    }
    // Both bounds are raised to at least 1, so a surface reporting only zeros yields 1 rather than
    // a zero extent, which Vulkan forbids.
    extent.width = std::clamp<std::uint32_t>(extent.width, std::max<std::uint32_t>(caps.minImageExtent.width, 1),
                                             std::max(caps.maxImageExtent.width, 1u));
    extent.height = std::clamp<std::uint32_t>(extent.height,
                                              std::max<std::uint32_t>(caps.minImageExtent.height, 1),
                                              std::max(caps.maxImageExtent.height, 1u));
    extent.width = std::min(extent.width, max_side_);
    extent.height = std::min(extent.height, max_side_);

    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface_;
    info.minImageCount = images;
    info.imageFormat = format_;
    info.imageColorSpace = color_space_;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = alpha_;
    info.presentMode = to_vulkan(mode_);
    info.clipped = VK_TRUE;
    // Passing the old chain lets the driver reuse its resources. It must stay alive until the call
    // returns, and it is retired even if creation fails, so it is released in either case.
    info.oldSwapchain = swapchain_;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    const VkResult r = vkCreateSwapchainKHR(core_->device(), &info, nullptr, &created);
    release_chain();
    if (r != VK_SUCCESS) {
        return EngineError(ErrorCode::GpuDeviceFailed, "vkCreateSwapchainKHR failed (" + std::to_string(r) + ")");
    }
    swapchain_ = created;
    width_ = extent.width;
    height_ = extent.height;
    std::uint32_t count = 0;
    // The driver may create more images than were asked for, so the real count is read back and
    // sizes the views and semaphores.
    vkGetSwapchainImagesKHR(core_->device(), swapchain_, &count, nullptr);
    images_.resize(count);
    vkGetSwapchainImagesKHR(core_->device(), swapchain_, &count, images_.data());
    for (VkImage image : images_) {
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format_;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView handle = VK_NULL_HANDLE;
        device::check(vkCreateImageView(core_->device(), &view, nullptr, &handle), "vkCreateImageView");
        views_.push_back(handle);
    }
    sync_->make_rendered(images_.size());
    return {};
}

void WindowTarget::resize(const context::GpuContext&, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || !core_) return;
    // Zero sides have already been turned away, so only the upper limit is needed for a fair
    // comparison with size().
    const std::pair<std::uint32_t, std::uint32_t> wanted{std::min(width, max_side_),
                                                         std::min(height, max_side_)};
    // Compared with the size the surface is configured at: after a failed or
    // overruled configuration the same request must configure again.
    if (swapchain_ != VK_NULL_HANDLE && !sync_->stale && size() == wanted) return;
    // The request is stored even if configuring fails, so the retry in acquire uses the new size.
    std::tie(width_, height_) = wanted;
    (void)configure();
}

bool WindowTarget::needs_reconfiguring() const {
    return sync_ && sync_->stale;
}

std::optional<SurfaceFrame> WindowTarget::acquire(const context::GpuContext&) {
    if (!core_) return std::nullopt;
    // Covers a chain lost to a failed configuration as well as one marked stale.
    if (swapchain_ == VK_NULL_HANDLE || sync_->stale) {
        if (!configure().ok()) return std::nullopt;
    }
    FrameSync& sync = *sync_;
    const std::uint32_t slot = sync.slot;
    // The frame drawn kFramesInFlight frames ago used this slot's semaphore.
    core_->wait_for(sync.last_submission[slot]);
    std::uint32_t index = 0;
    const VkResult r = vkAcquireNextImageKHR(core_->device(), swapchain_, kAcquireTimeoutNs,
                                             sync.acquired[slot], VK_NULL_HANDLE, &index);
    // These results give no image and leave the semaphore unsignalled. The slot has not advanced,
    // so the next call can use the same semaphore again.
    if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_ERROR_SURFACE_LOST_KHR) {
        (void)configure();
        return std::nullopt;
    }
    if (r == VK_ERROR_DEVICE_LOST) core_->note_lost();
    // A timeout also ends here: the frame is skipped and the chain kept.
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return std::nullopt;
    // An image acquired as suboptimal is drawn and shown; the surface is
    // reconfigured before the next one.
    if (r == VK_SUBOPTIMAL_KHR) sync.stale = true;

    // Drawing expects the GENERAL layout; the old contents are not kept. The
    // image may be written only once the presentation engine has let it go.
    VkCommandBuffer commands = core_->begin_commands();
    transition(commands, images_[index], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL);
    // This submission uses up the acquisition's signal, leaving the semaphore free for reuse once
    // the submission has finished.
    core_->submit(commands,
                  {sync.acquired[slot], VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_NULL_HANDLE});
    // Recorded already here, so that the slot has something to wait for even if the frame is never
    // presented; present replaces it with a later serial.
    sync.last_submission[slot] = core_->last_submission();
    // Advances only after a successful acquisition, 0, 1, 0 and so on.
    sync.slot = (slot + 1) % kFramesInFlight;

    SurfaceFrame frame;
    frame.core_ = core_;
    frame.sync_ = sync_;
    // The frame borrows the chain, image and view. They last only until the target is next
    // configured or released.
    frame.swapchain_ = swapchain_;
    frame.slot_ = slot;
    frame.index_ = index;
    frame.image_ = images_[index];
    frame.view_ = views_[index];
    frame.format_ = format_;
    frame.width_ = width_;
    frame.height_ = height_;
    return frame;
}

// Callable only on an rvalue, because it uses the frame up: the references are dropped at the end,
// and another call returns at once.
void SurfaceFrame::present(const context::GpuContext&) && {
    if (!core_) return;
    FrameSync& sync = *sync_;
    VkSemaphore rendered = sync.rendered[index_];
    VkCommandBuffer commands = core_->begin_commands();
    transition(commands, image_, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    // The semaphore is signalled once this and every earlier submission (the
    // frame's drawing) has finished; presentation waits for it, the CPU does not.
    core_->submit(commands, {VK_NULL_HANDLE, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, rendered});
    // The slot now waits for the drawing as well, not just for the layout change made in acquire.
    sync.last_submission[slot_] = core_->last_submission();
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &rendered;
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain_;
    info.pImageIndices = &index_;
    const VkResult r = vkQueuePresentKHR(core_->queue(), &info);
    // The frame cannot reach its target, so it leaves a mark in the shared state and the next
    // acquisition rebuilds the chain.
    if (r == VK_SUBOPTIMAL_KHR || r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_ERROR_SURFACE_LOST_KHR)
        sync.stale = true;
    if (r == VK_ERROR_DEVICE_LOST) core_->note_lost();
    core_.reset();
    sync_.reset();
}

}  // namespace engine_gpu::window
