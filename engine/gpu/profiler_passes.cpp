/*
 * Measures the GPU time of passes with pairs of timestamps. PassTimer gives each pass a slot, and
 * slot n owns queries 2n and 2n + 1: begin resets the pair and writes the first, end writes the
 * second, and read turns both into milliseconds. TimedPass ties such a pair to a scope. For each
 * frame the order is restart, begin and end around each pass, then read once the device has
 * finished the commands.
 */
#include "engine/gpu/profiler_passes.hpp"

#include <array>
#include <utility>

#include "engine/gpu/device.hpp"

namespace engine_gpu::profiler {

TimestampQueries::TimestampQueries(const context::GpuContext& ctx, std::uint32_t count,
                                   std::string_view label)
    : core_(ctx.core()), count_(count) {
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = count;
    device::check(vkCreateQueryPool(core_->device(), &info, nullptr, &pool_),
                  "creating a timestamp query set");
    core_->set_label(VK_OBJECT_TYPE_QUERY_POOL, reinterpret_cast<std::uint64_t>(pool_), label);
}

// The source keeps a null pool, so its own release does nothing and the pool is destroyed once.
TimestampQueries::TimestampQueries(TimestampQueries&& other) noexcept
    : core_(std::move(other.core_)),
      pool_(std::exchange(other.pool_, VK_NULL_HANDLE)),
      count_(other.count_) {}

TimestampQueries& TimestampQueries::operator=(TimestampQueries&& other) noexcept {
    if (this != &other) {
        // Must run while core_ still names the device that made the old pool.
        release();
        core_ = std::move(other.core_);
        pool_ = std::exchange(other.pool_, VK_NULL_HANDLE);
        count_ = other.count_;
    }
    return *this;
}

void TimestampQueries::release() {
    if (pool_ == VK_NULL_HANDLE) return;
    VkDevice dev = core_->device();
    VkQueryPool pool = std::exchange(pool_, VK_NULL_HANDLE);
    // The lambda copies the handles rather than this object, which may be gone when it runs.
    core_->defer([dev, pool] { vkDestroyQueryPool(dev, pool, nullptr); });
}

void write_pass_timestamp(VkCommandBuffer commands, const TimestampQueries& queries,
                          std::uint32_t query) {
    const VkPipelineStageFlagBits stage =
        query % 2 == 0 ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    vkCmdWriteTimestamp(commands, stage, queries.handle(), query);
}

std::optional<PassTimer> PassTimer::create(const context::GpuContext& ctx, std::uint32_t capacity) {
    if (!ctx.timestamps() || capacity == 0) return std::nullopt;
    return PassTimer(TimestampQueries(ctx, capacity * 2, "pass timestamps"));
}

std::optional<std::uint32_t> PassTimer::begin(VkCommandBuffer commands, std::string_view name) {
    const auto slot = static_cast<std::uint32_t>(names_.size());
    // A slot needs both of its queries. With 4 queries, slot 1 fits (1 * 2 + 2 = 4) and slot 2 is
    // refused (6 > 4) before its name is stored.
    if (slot * 2 + 2 > queries_.count()) return std::nullopt;
    names_.emplace_back(name);
    // Everything before the pass has finished when its clock starts, so the
    // time of one pass never includes the tail of the one before.
    device::full_barrier(commands);
    // A query must be reset before it is written again, and Vulkan forbids this reset inside a
    // render pass.
    vkCmdResetQueryPool(commands, queries_.handle(), slot * 2, 2);
    write_pass_timestamp(commands, queries_, slot * 2);
    return slot;
}

void PassTimer::end(VkCommandBuffer commands, std::uint32_t slot) const {
    write_pass_timestamp(commands, queries_, slot * 2 + 1);
}

std::vector<GpuPass> PassTimer::read(const context::GpuContext& ctx) const {
    std::vector<GpuPass> out;
    out.reserve(names_.size());
    const double period = static_cast<double>(ctx.timestamp_period_ns());
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // Two (value, availability) pairs: the pass's beginning and end.
        std::array<std::uint64_t, 4> ticks{};
        // Without the WAIT bit the call does not block on an unfinished pass.
        const VkResult r = vkGetQueryPoolResults(
            ctx.core()->device(), queries_.handle(), static_cast<std::uint32_t>(i * 2), 2,
            sizeof(ticks), ticks.data(), 2 * sizeof(std::uint64_t),
            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
        GpuPass pass{names_[i], std::nullopt};
        // VK_NOT_READY is accepted because the two availability words decide; one missing end
        // leaves the time empty.
        if ((r == VK_SUCCESS || r == VK_NOT_READY) && ticks[1] != 0 && ticks[3] != 0)
            pass.milliseconds = pass_milliseconds(ticks[0], ticks[2], period);
        out.push_back(std::move(pass));
    }
    return out;
}

TimedPass::TimedPass(PassTimer* timer, VkCommandBuffer commands, std::string_view name)
    : timer_(timer), commands_(commands) {
    if (timer_ != nullptr) slot_ = timer_->begin(commands_, name);
}

void TimedPass::finish() {
    if (timer_ != nullptr && slot_) timer_->end(commands_, *slot_);
    // Makes a second call, such as the destructor's after an explicit finish, do nothing.
    slot_.reset();
}

}  // namespace engine_gpu::profiler
