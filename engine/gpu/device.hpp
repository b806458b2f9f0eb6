#pragma once
// The shared cores behind every GPU object. Each object holds a shared reference
// to its DeviceCore, which holds the InstanceCore, which holds the process-wide
// GPU lock: device and lock go only when the last object is gone, whatever order
// owners drop them in.
//
// Ordering rules kept here:
// - objects dropped while a submission may still use them are destroyed only
//   after that submission's fence has signalled (deferred deletion);
// - buffer and texture writes are recorded into a pending upload command buffer
//   that is submitted ahead of the next submission, so they are visible to the
//   next submission and never to an earlier one.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/gpu/limits.hpp"
#include "engine/gpu/lock.hpp"

namespace engine_gpu::device {

struct InstanceCore {
    explicit InstanceCore(lock::GpuLockGuard guard) : guard(std::move(guard)) {}
    InstanceCore(const InstanceCore&) = delete;
    InstanceCore& operator=(const InstanceCore&) = delete;
    ~InstanceCore();

    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    bool debug_utils = false;
    // Released after the instance (declared first, destroyed last).
    lock::GpuLockGuard guard;
};

/// Semaphores one submission waits for (at `wait_stage`) and signals.
struct SubmitSync {
    VkSemaphore wait = VK_NULL_HANDLE;
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    VkSemaphore signal = VK_NULL_HANDLE;
};

class DeviceCore {
public:
    DeviceCore(std::shared_ptr<InstanceCore> instance, VkPhysicalDevice physical, VkDevice device,
               std::uint32_t queue_family, limits::Limits limits);
    DeviceCore(const DeviceCore&) = delete;
    DeviceCore& operator=(const DeviceCore&) = delete;
    ~DeviceCore();

    VkDevice device() const { return device_; }
    VkPhysicalDevice physical() const { return physical_; }
    VkQueue queue() const { return queue_; }
    std::uint32_t queue_family() const { return queue_family_; }
    const limits::Limits& limits() const { return limits_; }
    const InstanceCore& instance() const { return *instance_; }

    /// A memory type index with `required` properties among `type_bits`; panics when none.
    std::uint32_t memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags required) const;

    /// Gives the object a readable label for debugging tools (no effect without debug utils).
    void set_label(VkObjectType type, std::uint64_t handle, std::string_view label) const;

    /// Runs `destroy` once no submission that may use the object is in flight.
    void defer(std::function<void()> destroy);

    /// The pending upload command buffer (recording), begun on first use.
    VkCommandBuffer upload_commands();
    /// The pending upload command buffer for one more transfer write (fill, copy):
    /// a barrier orders it after the transfers recorded there before, which may
    /// touch the same buffer or texture.
    VkCommandBuffer upload_transfer();

    /// A fresh primary command buffer, begun, that starts with a full memory barrier.
    VkCommandBuffer begin_commands();
    /// Ends `commands` and submits the pending uploads followed by it (either may be absent).
    void submit(VkCommandBuffer commands, const SubmitSync& sync = {});
    /// The serial of the latest submission (0 before the first).
    std::uint64_t last_submission() const { return submitted_; }
    /// Waits until the submission with this serial, and every earlier one, has finished.
    void wait_for(std::uint64_t serial);
    /// Frees a command buffer that was never submitted.
    void discard(VkCommandBuffer commands);
    /// Submits pending uploads (if any) and waits until the device is idle.
    void wait_idle();

    /// The device was lost (a submission, wait or presentation said so). Work
    /// goes on without effect until the owner replaces the device
    /// (GpuContext::recover); nothing here stops the process for it.
    bool lost() const { return lost_; }
    void note_lost() { lost_ = true; }

    void encoder_opened() { ++open_encoders_; }
    void encoder_closed() { --open_encoders_; }

private:
    struct InFlight {
        std::uint64_t serial;
        VkFence fence;
        std::vector<VkCommandBuffer> commands;
    };
    struct Deferred {
        std::uint64_t serial;
        std::function<void()> destroy;
    };
    void retire();
    /// Like `check`, except that a lost device is noted rather than fatal.
    void check_alive(VkResult result, std::string_view what);

    std::shared_ptr<InstanceCore> instance_;
    VkPhysicalDevice physical_;
    VkDevice device_;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t queue_family_;
    limits::Limits limits_;
    VkPhysicalDeviceMemoryProperties memory_{};
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer pending_ = VK_NULL_HANDLE;
    bool pending_transfers_ = false;
    std::uint64_t submitted_ = 0;
    std::uint64_t completed_ = 0;
    int open_encoders_ = 0;
    bool lost_ = false;
    std::deque<InFlight> in_flight_;
    std::deque<Deferred> deferred_;
    PFN_vkSetDebugUtilsObjectNameEXT set_name_ = nullptr;
};

using DeviceRef = std::shared_ptr<DeviceCore>;

/// Records a barrier that orders all earlier memory accesses before all later ones.
void full_barrier(VkCommandBuffer commands);
/// Records a barrier that orders earlier transfer writes before later transfers.
void transfer_barrier(VkCommandBuffer commands);

/// Panics with a sentence naming the call when a Vulkan call that cannot fail on
/// a healthy device fails.
void check(VkResult result, std::string_view what);

}  // namespace engine_gpu::device
