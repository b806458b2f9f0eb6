/*
 * Sets up Vulkan for the engine: it creates an instance, picks a physical device and opens a
 * logical device with one graphics queue. The public factories all funnel into one function, which
 * takes the GPU lock first, then creates the instance, filters adapters with usable(), orders them
 * with rank() and calls create_device(). The same usability test and error builders serve the
 * driver probe, which opens no device. The finished context keeps the instance, the adapter and
 * the flags it was made with, because recover() later repeats create_device() with exactly those.
 */
#include "engine/gpu/context.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "engine/gpu/debug.hpp"
#include "engine/gpu/driver_modules.hpp"
#include "engine/gpu/window.hpp"

namespace engine_gpu::context {

using engine_core::EngineError;
using engine_core::Result;
using engine_core::error::ErrorCode;

namespace {

// Vulkan calls this while another Vulkan call is running. Messages below warning level are neither
// counted nor printed, and only validation messages feed the debug counter, so a general loader or
// driver warning is printed but not counted.
VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                VkDebugUtilsMessageTypeFlagsEXT types,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    // A message can carry several type bits at once, so this tests the bit instead of comparing
    // for equality.
    const bool validation = (types & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT) != 0;
    // Severity bits grow in value with seriousness, so an ordered comparison catches warnings and
    // errors together.
    const bool serious = severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    if (validation && serious) debug::note_validation_message();
    if (serious) {
        std::fprintf(stderr, "vulkan %s: %s\n",
                     severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT ? "error" : "warning",
                     data && data->pMessage ? data->pMessage : "");
    }
    // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would make it
    // fail with a validation error.
    return VK_FALSE;
}

// Gives every cause of a missing adapter the same error code and hint, so callers can test the
// code and leave the reason to the message text.
EngineError no_adapter(const std::string& why) {
    return EngineError(ErrorCode::GpuNoAdapter, "no graphics adapter found: " + why)
        .with_hint("install mesa-vulkan-drivers for the llvmpipe software rasteriser");
}

// `count` is the number of devices Vulkan listed, not the number that passed a test; 0 therefore
// means none was listed at all.
EngineError no_usable_device(std::uint32_t count) {
    return no_adapter(
        fmt::format("none of the {} Vulkan devices offers Vulkan 1.3 with dynamic rendering and a "
                    "graphics queue",
                    count));
}

bool has_instance_extension(const char* name) {
    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> props(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, props.data());
    for (const auto& p : props) {
        if (std::strcmp(p.extensionName, name) == 0) return true;
    }
    return false;
}

// Sets `debug_utils` before the instance is created, so it tells whether the extension was
// requested even when creation then fails. With a null `surfaces` no window-system extensions are
// enabled. The caller takes over the raw handle: the probe destroys it by hand, the context
// factory stores it in its InstanceCore.
Result<VkInstance> create_instance(bool& debug_utils, const window::SurfaceFactory* surfaces) {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "engine";
    app.pEngineName = "engine";
    // The 1.3 structures and dynamic rendering used further down depend on this request. It does
    // not promise that a device supports 1.3, which is why usable() checks each device's own
    // version.
    app.apiVersion = VK_API_VERSION_1_3;
    std::vector<const char*> extensions;
    debug_utils = has_instance_extension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (debug_utils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (surfaces) {
        // Only the pointers are stored, so the factory's strings have to stay valid until
        // vkCreateInstance returns.
        for (const char* e : surfaces->required_instance_extensions()) extensions.push_back(e);
    }
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkInstance instance = VK_NULL_HANDLE;
    const VkResult r = vkCreateInstance(&info, nullptr, &instance);
    if (r == VK_SUCCESS) driver_modules::keep_loaded_for_leak_check();
    // The loader reports this code when it finds no driver it can use, so it gets a plain
    // explanation instead of a bare result number.
    if (r == VK_ERROR_INCOMPATIBLE_DRIVER) return no_adapter("no Vulkan driver is installed or none could be loaded");
    if (r != VK_SUCCESS) {
        return no_adapter(fmt::format("the Vulkan instance cannot be created (VkResult {})",
                                      static_cast<int>(r)));
    }
    return instance;
}

DeviceType to_device_type(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return DeviceType::IntegratedGpu;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return DeviceType::DiscreteGpu;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return DeviceType::VirtualGpu;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return DeviceType::Cpu;
        default: return DeviceType::Other;
    }
}

// Returns the lowest index whose family has the graphics bit: for transfer, graphics plus compute,
// compute it gives 1. The usability test, the timestamp check and device creation all ask here, so
// they agree on one family.
std::optional<std::uint32_t> graphics_queue_family(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) return i;
    }
    return std::nullopt;
}

bool usable(VkPhysicalDevice device) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(device, &props);
    // Versions are packed with major and minor above the patch number, so 1.2.250 still compares
    // below 1.3.0. The check comes first because the 1.3 feature structure chained below may only
    // be passed to a device of that version.
    if (props.apiVersion < VK_API_VERSION_1_3) return false;
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceFeatures2 f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    f.pNext = &f13;
    vkGetPhysicalDeviceFeatures2(device, &f);
    return f13.dynamicRendering == VK_TRUE && graphics_queue_family(device).has_value();
}

// Higher is better. Without a preference every adapter scores 0, and the selection loop then keeps
// the first usable one.
int rank(VkPhysicalDevice device, bool high_performance) {
    if (!high_performance) return 0;  // no preference: the first usable adapter
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(device, &props);
    switch (props.deviceType) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

// The driver structure is filled through the pNext chain, so it must be linked before the query.
// The backend field is not set here and keeps its default.
AdapterInfo describe(VkPhysicalDevice device) {
    VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    VkPhysicalDevicePCIBusInfoPropertiesEXT pci{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PCI_BUS_INFO_PROPERTIES_EXT};
    VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    props.pNext = &driver;
    vkGetPhysicalDeviceProperties2(device, &props);
    (void)pci;
    AdapterInfo info;
    info.name = props.properties.deviceName;
    info.vendor = props.properties.vendorID;
    info.device = props.properties.deviceID;
    info.device_type = to_device_type(props.properties.deviceType);
    info.driver = driver.driverName;
    info.driver_info = driver.driverInfo;
    info.api_version = props.properties.apiVersion;
    return info;
}

// Both conditions are needed: the device-wide limit, and a nonzero count of valid bits on the
// family that will run the work, since 0 means that queue cannot write timestamps. The index is
// compared with the count before it is used.
bool offers_timestamps(VkPhysicalDevice device, std::uint32_t family) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(device, &props);
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    return props.limits.timestampComputeAndGraphics == VK_TRUE && family < count &&
           families[family].timestampValidBits > 0;
}

limits::Limits adapter_limits(VkPhysicalDevice device) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(device, &props);
    const VkPhysicalDeviceLimits& v = props.limits;
    // Starting from the headless set means that a limit not overwritten below keeps its headless
    // value.
    limits::Limits l = limits::headless_limits();
    l.max_texture_dimension_1d = v.maxImageDimension1D;
    l.max_texture_dimension_2d = v.maxImageDimension2D;
    l.max_texture_dimension_3d = v.maxImageDimension3D;
    l.max_texture_array_layers = v.maxImageArrayLayers;
    l.max_bind_groups = v.maxBoundDescriptorSets;
    l.max_uniform_buffer_binding_size = v.maxUniformBufferRange;
    l.max_storage_buffer_binding_size = v.maxStorageBufferRange;
    l.max_vertex_buffers = v.maxVertexInputBindings;
    l.max_vertex_attributes = v.maxVertexInputAttributes;
    l.max_vertex_buffer_array_stride = v.maxVertexInputBindingStride;
    l.max_color_attachments = v.maxColorAttachments;
    // The largest buffer size is not part of the basic limits; it needs this chained structure,
    // which is core from Vulkan 1.3.
    VkPhysicalDeviceMaintenance4Properties m4{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES};
    VkPhysicalDeviceProperties2 p2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    p2.pNext = &m4;
    vkGetPhysicalDeviceProperties2(device, &p2);
    l.max_buffer_size = m4.maxBufferSize;
    return l;
}

}  // namespace

// Answers whether a context could find an adapter, without taking the GPU lock or opening a
// device. A failed or empty enumeration leaves the list empty, so it ends in the same error as a
// list of unsuitable devices.
Result<void> probe_vulkan_driver() {
    bool debug_utils = false;
    ENGINE_TRY_ASSIGN(VkInstance instance, create_instance(debug_utils, nullptr));
    std::uint32_t count = 0;
    std::vector<VkPhysicalDevice> devices;
    if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
        devices.resize(count);
        vkEnumeratePhysicalDevices(instance, &count, devices.data());
        // The second call may write fewer handles than the first announced; shrinking drops the
        // unfilled entries before usable() sees them.
        devices.resize(count);
    }
    // Runs before the instance is destroyed, because physical device handles are valid only while
    // their instance exists.
    const bool any = std::any_of(devices.begin(), devices.end(), usable);
    vkDestroyInstance(instance, nullptr);
    if (!any) {
        return no_usable_device(count);
    }
    return {};
}

std::string_view device_type_name(DeviceType type) {
    switch (type) {
        case DeviceType::IntegratedGpu: return "IntegratedGpu";
        case DeviceType::DiscreteGpu: return "DiscreteGpu";
        case DeviceType::VirtualGpu: return "VirtualGpu";
        case DeviceType::Cpu: return "Cpu";
        default: return "Other";
    }
}

// Used for the first device and again by recover(). `windowed` selects the limits while `presents`
// enables the swapchain extension; they are separate because a windowed context can be made
// without a surface factory.
Result<device::DeviceRef> create_device(const std::shared_ptr<device::InstanceCore>& instance,
                                        VkPhysicalDevice adapter, bool windowed, bool timestamps, bool presents) {
    const auto family = graphics_queue_family(adapter);
    if (!family) return EngineError(ErrorCode::GpuDeviceFailed, "cannot create device: the adapter has no graphics queue");
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = *family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    // A feature has to be enabled here even if the adapter offers it. All the others stay zero and
    // therefore off.
    f13.dynamicRendering = VK_TRUE;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &f13;
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = &features;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    const char* swapchain = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    if (presents) {
        info.enabledExtensionCount = 1;
        info.ppEnabledExtensionNames = &swapchain;
    }
    (void)timestamps;  // timestamp queries need no extra feature in Vulkan once offered
    VkDevice device = VK_NULL_HANDLE;
    const VkResult r = vkCreateDevice(adapter, &info, nullptr, &device);
    if (r != VK_SUCCESS) {
        return EngineError(ErrorCode::GpuDeviceFailed,
                           fmt::format("cannot create device: VkResult {}", static_cast<int>(r)));
    }
    // Windowed contexts record what the adapter really allows; headless ones record the fixed set
    // whatever the adapter is. These values are handed to the DeviceCore and do not alter the
    // device just created.
    const limits::Limits chosen = windowed ? adapter_limits(adapter) : limits::headless_limits();
    auto core = std::make_shared<device::DeviceCore>(instance, adapter, device, *family, chosen);
    core->set_label(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>(device), "engine");
    return core;
}

Result<GpuContext> GpuContext::new_headless() { return new_with_backends_and_timestamps(kVulkanOnly, false, false); }
Result<GpuContext> GpuContext::new_for_window(const window::SurfaceFactory* surfaces) {
    return new_with_backends_and_timestamps(kAllBackends, false, true, surfaces);
}
Result<GpuContext> GpuContext::new_with_backends(BackendSet backends) {
    return new_with_backends_and_timestamps(backends, false, false);
}
Result<GpuContext> GpuContext::new_headless_profiling(bool timestamps) {
    return new_with_backends_and_timestamps(kVulkanOnly, timestamps, false);
}

// `backends` must include Vulkan. `windowed` turns on adapter ranking and real limits, and a
// non-null `surfaces` adds the instance and swapchain extensions needed for presenting. Refused
// timestamps are no error: the context is built without them.
Result<GpuContext> GpuContext::new_with_backends_and_timestamps(BackendSet backends, bool timestamps,
                                                                bool windowed, const window::SurfaceFactory* surfaces) {
    ENGINE_TRY_ASSIGN(auto guard, lock::gpu_lock());
    // The lock guard moves into the instance core before the first Vulkan call, tying the lock to
    // the object the context will keep.
    auto instance = std::make_shared<device::InstanceCore>(std::move(guard));
    if ((backends & static_cast<BackendSet>(Backend::Vulkan)) == 0) {
        return no_adapter("this engine draws through Vulkan only");
    }
    bool debug_utils = false;
    ENGINE_TRY_ASSIGN(VkInstance vk_instance, create_instance(debug_utils, surfaces));
    instance->instance = vk_instance;
    instance->debug_utils = debug_utils;
    if (debug_utils) {
        // Extension functions have to be looked up through the instance. If the lookup gives null,
        // setup continues without a messenger.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(vk_instance, "vkCreateDebugUtilsMessengerEXT"));
        if (create) {
            VkDebugUtilsMessengerCreateInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
            info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                   VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
            info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                               VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
            // Performance hints are left out: every texture deliberately rests in
            // the GENERAL layout, which the layer would flag on every copy.
            info.pfnUserCallback = on_debug_message;
            create(vk_instance, &info, nullptr, &instance->messenger);
        }
    }

    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(vk_instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (count > 0) vkEnumeratePhysicalDevices(vk_instance, &count, devices.data());
    VkPhysicalDevice chosen = VK_NULL_HANDLE;
    int best = -1;
    for (VkPhysicalDevice d : devices) {
        if (!usable(d)) continue;
        const int r = rank(d, windowed);
        // The strict comparison keeps the earlier adapter on a tie, and starting at -1 lets a
        // score of 0 win. Windowed, a list of CPU (1), discrete (4), integrated (3) picks the
        // discrete one; headless, all score 0 and the CPU stays chosen.
        if (r > best) {
            best = r;
            chosen = d;
        }
    }
    if (chosen == VK_NULL_HANDLE) {
        return no_usable_device(count);
    }

    GpuContext ctx;
    ctx.adapter_info_ = describe(chosen);
    // Dereferencing the family is sound because `chosen` passed usable(), which requires one. The
    // result, not the request, is what the context stores.
    const bool granted = timestamps && offers_timestamps(chosen, *graphics_queue_family(chosen));
    ENGINE_TRY_ASSIGN(auto core, create_device(instance, chosen, windowed, granted, surfaces != nullptr));
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(chosen, &props);
    // Nanoseconds per timestamp tick: with a period of 10, a difference of 500 ticks is 5000 ns.
    ctx.timestamp_period_ns_ = props.limits.timestampPeriod;
    ctx.core_ = std::move(core);
    // Moved only now, since create_device() above still needed the shared pointer.
    ctx.instance_ = std::move(instance);
    ctx.adapter_ = chosen;
    ctx.timestamps_ = granted;
    ctx.windowed_ = windowed;
    ctx.presents_ = surfaces != nullptr;
    return ctx;
}

std::string GpuContext::adapter_description() const {
    return fmt::format("{} | {} {} | {} | {}", adapter_info_.name, adapter_info_.driver, adapter_info_.driver_info,
                       device_type_name(adapter_info_.device_type), adapter_info_.backend);
}

// Makes a new device on the same instance and adapter, through `make` when one is given and
// create_device() otherwise. It tries up to three times without waiting in between. The context's
// device is replaced only on success, so after a failure it still holds the old one, and the error
// quotes the last attempt's message.
Result<void> GpuContext::recover(const DeviceFactory& make) {
    std::string last;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto created = make ? make(instance_, adapter_, windowed_, timestamps_, presents_)
                            : create_device(instance_, adapter_, windowed_, timestamps_, presents_);
        if (created.ok()) {
            core_ = std::move(created).value();
            return {};
        }
        last = created.error().message();
    }
    return EngineError(ErrorCode::GpuDeviceLost,
                       fmt::format("the GPU device was lost and could not be recreated in {} attempts: {}", 3, last))
        .with_hint("the graphics driver reset or the device was removed; restart the application");
}

}  // namespace engine_gpu::context
