#pragma once
// GPU time of the passes of a frame: a pair of timestamp queries around each
// timed pass, read back once the device has finished the frame. The compositor
// times its passes with it; callers that draw more (a benchmark, a tool) time
// their own steps with the same timer, so one list describes the whole frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gpu/context.hpp"
#include "engine/gpu/profiler.hpp"

namespace engine_gpu::profiler {

/// A timestamp query set, destroyed once no submission may still write it.
class TimestampQueries {
  public:
    TimestampQueries(const context::GpuContext& ctx, std::uint32_t count, std::string_view label);
    TimestampQueries(TimestampQueries&& other) noexcept;
    TimestampQueries& operator=(TimestampQueries&& other) noexcept;
    ~TimestampQueries() { release(); }
    VkQueryPool handle() const { return pool_; }
    std::uint32_t count() const { return count_; }

  private:
    void release();
    device::DeviceRef core_;
    VkQueryPool pool_ = VK_NULL_HANDLE;
    std::uint32_t count_ = 0;
};

/// Writes query `query` of `queries` into `commands`: an even query marks the
/// beginning of a pass (top of the pipe), an odd one its end (bottom).
void write_pass_timestamp(VkCommandBuffer commands, const TimestampQueries& queries,
                          std::uint32_t query);

class PassTimer {
  public:
    /// A timer for up to `capacity` passes a frame; none when the context has no
    /// timestamp queries (asked for when it was made and offered by the device).
    static std::optional<PassTimer> create(const context::GpuContext& ctx, std::uint32_t capacity);

    /// Forgets the passes of the last frame; the next pass takes the first slot.
    void restart() { names_.clear(); }
    /// Records the beginning of the pass `name` into `commands`, outside any
    /// render pass; none when every slot of this frame is taken.
    std::optional<std::uint32_t> begin(VkCommandBuffer commands, std::string_view name);
    /// Records the end of the pass that `begin` gave `slot`.
    void end(VkCommandBuffer commands, std::uint32_t slot) const;
    /// The passes since the last restart in order, with their GPU time (none
    /// for a pass whose times the device has not written). Call once the device
    /// has finished them.
    std::vector<GpuPass> read(const context::GpuContext& ctx) const;
    std::size_t recorded() const { return names_.size(); }

  private:
    explicit PassTimer(TimestampQueries queries) : queries_(std::move(queries)) {}
    TimestampQueries queries_;
    std::vector<std::string> names_;
};

/// A pass of `timer`, if any, from the constructor to `finish` (or the end of
/// the scope): a no-op without a timer or without a free slot.
class TimedPass {
  public:
    TimedPass(PassTimer* timer, VkCommandBuffer commands, std::string_view name);
    TimedPass(const TimedPass&) = delete;
    TimedPass& operator=(const TimedPass&) = delete;
    ~TimedPass() { finish(); }
    void finish();

  private:
    PassTimer* timer_ = nullptr;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    std::optional<std::uint32_t> slot_;
};

}  // namespace engine_gpu::profiler
