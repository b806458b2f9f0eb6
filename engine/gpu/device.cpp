/*
 * Numbers queue submissions with a rising serial and pairs each with a fence, so that command
 * buffers and dropped objects are released once the GPU is past them. Uploads gather in one
 * pending command buffer, which submit puts ahead of the caller's commands. retire polls the
 * fences oldest first, moves completed_ forward and runs the deferred deletions it has reached;
 * submit, defer and both waits call it, so cleanup happens along the way without a thread of its
 * own. No member is locked, so calls on one core must not overlap.
 */
#include "engine/gpu/device.hpp"

#include <string>

#include <fmt/format.h>

#include "engine/core/panic.hpp"

namespace engine_gpu::device {

void check(VkResult result, std::string_view what) {
    if (result != VK_SUCCESS) {
        engine_core::panic(fmt::format("{} cannot fail on a healthy device (VkResult {})", what,
                                       static_cast<int>(result)));
    }
}

void full_barrier(VkCommandBuffer commands) {
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    // Only writes are listed as the source: an earlier read has nothing to make visible, and the
    // stage masks alone order it before later writes.
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                         &barrier, 0, nullptr, 0, nullptr);
}

// Covers the transfer stage only, so a shader reading the written data is not ordered by it; the
// full barrier that submit adds at the end of the upload commands does that.
void transfer_barrier(VkCommandBuffer commands) {
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 1, &barrier, 0, nullptr, 0, nullptr);
}

InstanceCore::~InstanceCore() {
    if (messenger != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

DeviceCore::DeviceCore(std::shared_ptr<InstanceCore> instance, VkPhysicalDevice physical, VkDevice device,
                       std::uint32_t queue_family, limits::Limits limits)
    : instance_(std::move(instance)),
      physical_(physical),
      device_(device),
      queue_family_(queue_family),
      limits_(limits) {
    vkGetDeviceQueue(device_, queue_family_, 0, &queue_);
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool_info.queueFamilyIndex = queue_family_;
    check(vkCreateCommandPool(device_, &pool_info, nullptr, &pool_), "creating a command pool");
    if (instance_->debug_utils) {
        set_name_ = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetDeviceProcAddr(device_, "vkSetDebugUtilsObjectNameEXT"));
    }
}

// Remaining uploads are still submitted, then the wait makes it legal to free what the GPU was
// using. Pool and device follow, and instance_ is released after this body, so the instance
// outlives the device.
DeviceCore::~DeviceCore() {
    if (pending_ != VK_NULL_HANDLE) submit(VK_NULL_HANDLE);
    (void)vkDeviceWaitIdle(device_);
    for (auto& f : in_flight_) {
        vkDestroyFence(device_, f.fence, nullptr);
        if (!f.commands.empty())
            vkFreeCommandBuffers(device_, pool_, static_cast<std::uint32_t>(f.commands.size()), f.commands.data());
    }
    in_flight_.clear();
    // No serial is checked here, because the device is idle; the callbacks may still use the
    // device, so they run before it is destroyed.
    while (!deferred_.empty()) {
        auto item = std::move(deferred_.front());
        deferred_.pop_front();
        item.destroy();
    }
    vkDestroyCommandPool(device_, pool_, nullptr);
    vkDestroyDevice(device_, nullptr);
}

// Takes the lowest index that fits: with type_bits 0b110, type 0 is skipped, and type 1 is
// returned if it has all required flags, otherwise type 2 is tried.
std::uint32_t DeviceCore::memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags required) const {
    for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
        if ((type_bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & required) == required) return i;
    }
    engine_core::panic("the device offers a memory type for every resource the engine creates");
}

void DeviceCore::set_label(VkObjectType type, std::uint64_t handle, std::string_view label) const {
    if (!set_name_) return;
    // Copied because a string_view need not end in a null byte, which pObjectName requires.
    std::string text(label);
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = text.c_str();
    set_name_(device_, &info);
}

void DeviceCore::defer(std::function<void()> destroy) {
    // An object recorded into commands not yet submitted (pending uploads or an
    // open encoder) must outlive the next submission too.
    const bool recording = pending_ != VK_NULL_HANDLE || open_encoders_ > 0;
    // With submitted_ and completed_ both 5, an object dropped while an encoder is open gets
    // serial 6 and is queued; with nothing recording it gets 5 and is destroyed at once.
    const std::uint64_t serial = recording ? submitted_ + 1 : submitted_;
    retire();
    if (serial <= completed_) {
        destroy();
        return;
    }
    deferred_.push_back({serial, std::move(destroy)});
}

VkCommandBuffer DeviceCore::upload_commands() {
    if (pending_ == VK_NULL_HANDLE) {
        pending_ = begin_commands();
        pending_transfers_ = false;
    }
    return pending_;
}

VkCommandBuffer DeviceCore::upload_transfer() {
    VkCommandBuffer commands = upload_commands();
    // The first transfer needs no barrier of its own: begin_commands already opened the buffer
    // with a full one.
    if (pending_transfers_) transfer_barrier(commands);
    pending_transfers_ = true;
    return commands;
}

VkCommandBuffer DeviceCore::begin_commands() {
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = pool_;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    check(vkAllocateCommandBuffers(device_, &alloc, &commands), "allocating a command buffer");
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check(vkBeginCommandBuffer(commands, &begin), "beginning a command buffer");
    full_barrier(commands);
    return commands;
}

void DeviceCore::submit(VkCommandBuffer commands, const SubmitSync& sync) {
    std::vector<VkCommandBuffer> list;
    if (pending_ != VK_NULL_HANDLE) {
        // Makes the uploads visible to whatever runs next, including a later submission when
        // commands is null.
        full_barrier(pending_);
        check(vkEndCommandBuffer(pending_), "ending the upload commands");
        list.push_back(pending_);
        pending_ = VK_NULL_HANDLE;
    }
    if (commands != VK_NULL_HANDLE) {
        check(vkEndCommandBuffer(commands), "ending a command buffer");
        list.push_back(commands);
    }
    // Nothing to run or signal, so no serial is used up. Semaphores alone still go through as a
    // submission without command buffers.
    if (list.empty() && sync.wait == VK_NULL_HANDLE && sync.signal == VK_NULL_HANDLE) return;
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence = VK_NULL_HANDLE;
    check(vkCreateFence(device_, &fence_info, nullptr, &fence), "creating a fence");
    VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    info.commandBufferCount = static_cast<std::uint32_t>(list.size());
    info.pCommandBuffers = list.data();
    if (sync.wait != VK_NULL_HANDLE) {
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &sync.wait;
        info.pWaitDstStageMask = &sync.wait_stage;
    }
    if (sync.signal != VK_NULL_HANDLE) {
        info.signalSemaphoreCount = 1;
        info.pSignalSemaphores = &sync.signal;
    }
    // On a lost device nothing is queued; `retire` counts the submission as
    // finished all the same, so what it used is released.
    check_alive(vkQueueSubmit(queue_, 1, &info, fence), "submitting commands");
    // Recorded before retire runs, with the serial that defer predicted as submitted_ + 1.
    in_flight_.push_back({++submitted_, fence, std::move(list)});
    retire();
}

void DeviceCore::discard(VkCommandBuffer commands) { vkFreeCommandBuffers(device_, pool_, 1, &commands); }

void DeviceCore::wait_idle() {
    if (pending_ != VK_NULL_HANDLE) submit(VK_NULL_HANDLE);
    for (auto& f : in_flight_) {
        check_alive(vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX),
                    "waiting for the device");
    }
    retire();
}

void DeviceCore::check_alive(VkResult result, std::string_view what) {
    if (result == VK_ERROR_DEVICE_LOST) {
        lost_ = true;
        return;
    }
    check(result, what);
}

void DeviceCore::wait_for(std::uint64_t serial) {
    for (auto& f : in_flight_) {
        // Serials rise along the queue: with 4, 5 and 6 in flight, wait_for(5) waits for 4 and 5
        // and stops at 6.
        if (f.serial > serial) break;
        check_alive(vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX),
                    "waiting for a submission");
    }
    retire();
}

void DeviceCore::retire() {
    // A lost device runs nothing more (this wait returns at once there); the
    // wait only matters where a loss was noted on a device that still works.
    if (lost_ && !in_flight_.empty()) (void)vkDeviceWaitIdle(device_);
    // Stops at the first unfinished fence even if a later one has signalled, so completed_ means
    // that this serial and all before it are done.
    while (!in_flight_.empty()) {
        InFlight& f = in_flight_.front();
        const VkResult status = vkGetFenceStatus(device_, f.fence);
        if (status == VK_ERROR_DEVICE_LOST) lost_ = true;
        // On a lost device nothing runs any more: its work counts as finished.
        if (status != VK_SUCCESS && !lost_) break;
        completed_ = f.serial;
        vkDestroyFence(device_, f.fence, nullptr);
        if (!f.commands.empty())
            vkFreeCommandBuffers(device_, pool_, static_cast<std::uint32_t>(f.commands.size()),
                                 f.commands.data());
        in_flight_.pop_front();
    }
    while (!deferred_.empty() && deferred_.front().serial <= completed_) {
        // Taken out of the queue before it runs, since destroy may drop further objects, and their
        // defer call comes back into retire and changes deferred_.
        auto item = std::move(deferred_.front());
        deferred_.pop_front();
        item.destroy();
    }
}

}  // namespace engine_gpu::device
