#pragma once
// GpuContext: the one object through which the engine reaches the GPU. It holds
// the process-wide GPU lock (through its device core) for its whole life.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/result.hpp"
#include "engine/gpu/device.hpp"

namespace engine_gpu::window {
class SurfaceFactory;
}

namespace engine_gpu::context {

/// Back ends a context may use. Only Vulkan exists in this engine; asking for a
/// set without Vulkan finds no adapter.
enum class Backend : std::uint8_t { Vulkan = 1, Metal = 2, Dx12 = 4, Gl = 8, BrowserWebGpu = 16 };
using BackendSet = std::uint8_t;
inline constexpr BackendSet kAllBackends = 31;
inline constexpr BackendSet kVulkanOnly = 1;

enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

std::string_view device_type_name(DeviceType type);

struct AdapterInfo {
    std::string name;
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
    DeviceType device_type = DeviceType::Other;
    std::string device_pci_bus_id;
    std::string driver;
    std::string driver_info;
    std::string backend = "Vulkan";
    std::uint32_t api_version = 0;
};

class GpuContext;

/// Makes a logical device on an adapter (instance, adapter, windowed,
/// timestamps, presents); `create_device` in use, a failing one in tests.
using DeviceFactory = std::function<engine_core::Result<device::DeviceRef>(
    const std::shared_ptr<device::InstanceCore>&, VkPhysicalDevice, bool, bool, bool)>;

class GpuContext {
public:
    static engine_core::Result<GpuContext> new_headless();
    /// A windowed context; with `surfaces` the instance gets the extensions its
    /// surfaces need and the device can present (swap chains).
    static engine_core::Result<GpuContext> new_for_window(const window::SurfaceFactory* surfaces = nullptr);
    static engine_core::Result<GpuContext> new_with_backends(BackendSet backends);
    static engine_core::Result<GpuContext> new_headless_profiling(bool timestamps);
    static engine_core::Result<GpuContext> new_with_backends_and_timestamps(
        BackendSet backends, bool timestamps, bool windowed, const window::SurfaceFactory* surfaces = nullptr);

    GpuContext(GpuContext&&) noexcept = default;
    GpuContext& operator=(GpuContext&&) noexcept = default;
    ~GpuContext() = default;

    /// "{name} | {driver} {driver info} | {device type} | {back end}".
    std::string adapter_description() const;
    float timestamp_period_ns() const { return timestamp_period_ns_; }
    /// Recreates device and queue after a device loss (up to 3 attempts, through
    /// `make`, by default `create_device`); GPU_DEVICE_LOST keeps the old ones.
    engine_core::Result<void> recover(const DeviceFactory& make = {});

    const AdapterInfo& adapter_info() const { return adapter_info_; }
    /// The Vulkan instance and adapter, for the window side's surface.
    VkInstance instance_handle() const { return instance_->instance; }
    VkPhysicalDevice adapter() const { return adapter_; }
    bool timestamps() const { return timestamps_; }
    bool windowed() const { return windowed_; }
    const limits::Limits& limits() const { return core_->limits(); }
    /// The largest 2D texture side this context accepts (2048 on headless contexts).
    std::uint32_t max_texture_dimension_2d() const { return core_->limits().max_texture_dimension_2d; }

    /// The shared device core every GPU object holds.
    const device::DeviceRef& core() const { return core_; }
    /// Submits pending writes and waits until the device has finished all work.
    void wait_idle() const { core_->wait_idle(); }

private:
    GpuContext() = default;
    device::DeviceRef core_;
    std::shared_ptr<device::InstanceCore> instance_;
    VkPhysicalDevice adapter_ = VK_NULL_HANDLE;
    AdapterInfo adapter_info_;
    float timestamp_period_ns_ = 1.0f;
    bool timestamps_ = false;
    bool windowed_ = false;
    bool presents_ = false;
};

/// Whether a Vulkan driver offers a device this engine can draw with; the
/// GPU_NO_ADAPTER error (with its hint) when none does.
engine_core::Result<void> probe_vulkan_driver();

/// Creates the logical device on `adapter`; GPU_DEVICE_FAILED on failure.
engine_core::Result<device::DeviceRef> create_device(const std::shared_ptr<device::InstanceCore>& instance,
                                                     VkPhysicalDevice adapter, bool windowed, bool timestamps,
                                                     bool presents = false);

}  // namespace engine_gpu::context
