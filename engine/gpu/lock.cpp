/*
 * Grants exclusive use of the GPU through a movable guard. An acquisition reads its wait limit,
 * then takes the shared flag at once or sleeps until a release or the deadline. The mutex protects
 * only the flag and is not kept while a guard lives, so a guard may be released on another thread
 * than the one that took it.
 */
#include "engine/gpu/lock.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>

#include <fmt/format.h>

namespace engine_gpu::lock {

using engine_core::EngineError;
using engine_core::error::ErrorCode;

namespace {

struct LockState {
    std::mutex mutex;
    std::condition_variable freed;
    bool held = false;
};

// Built on first use, with initialisation that the language makes thread-safe, so early callers
// need no setup.
LockState& state() {
    static LockState s;
    return s;
}

constexpr std::string_view kBusyHint =
    "the GPU is most likely simply busy with other serialised work that has not finished yet, "
    "especially under heavy concurrent load; less likely, another GpuContext is still alive on "
    "this or another thread and was never dropped. This lock is not reentrant, so two "
    "GpuContexts cannot coexist on the same thread either. Override the wait with the "
    "ENGINE_GPU_LOCK_TIMEOUT_SECS environment variable if legitimate load routinely needs "
    "longer than this.";

}  // namespace

// The source gives up its claim; otherwise both destructors would release, and the second could
// free a lock someone else had since taken.
GpuLockGuard::GpuLockGuard(GpuLockGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }

GpuLockGuard& GpuLockGuard::operator=(GpuLockGuard&& other) noexcept {
    if (this != &other) {
        release();
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

GpuLockGuard::~GpuLockGuard() { release(); }

// Does nothing on an empty guard. Waiters are notified after the mutex is unlocked, so a woken
// thread need not block on it again.
void GpuLockGuard::release() {
    if (!held_) return;
    held_ = false;
    LockState& s = state();
    {
        std::lock_guard<std::mutex> g(s.mutex);
        s.held = false;
    }
    s.freed.notify_all();
}

std::uint64_t parse_timeout_secs(std::optional<std::string_view> value) {
    if (!value) return kDefaultTimeoutSecs;
    std::string_view text = *value;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // A lone "+" ends up here too and gives the default.
    if (text.empty()) return kDefaultTimeoutSecs;
    std::uint64_t result = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return kDefaultTimeoutSecs;
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        // Tests before multiplying, so the sum cannot wrap: after 1844674407370955161 a final 5
        // still fits, while a 6 falls back to the default.
        if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultTimeoutSecs;
        result = result * 10 + digit;
    }
    return result;
}

std::uint64_t timeout_secs_from_env() {
    const char* raw = std::getenv("ENGINE_GPU_LOCK_TIMEOUT_SECS");
    if (raw == nullptr) return kDefaultTimeoutSecs;
    return parse_timeout_secs(std::string_view(raw));
}

engine_core::Result<GpuLockGuard> gpu_lock() {
    const std::uint64_t limit = timeout_secs_from_env();
    LockState& s = state();
    std::unique_lock<std::mutex> g(s.mutex);
    // Comes before any look at the limit, so a limit of 0 still gets a free lock.
    if (!s.held) {
        s.held = true;
        return GpuLockGuard();
    }
    bool acquired = false;
    if (limit > 0) {
        using clock = std::chrono::steady_clock;
        const auto now = clock::now();
        // A limit whose deadline the clock cannot represent means waiting without end.
        const auto max_secs = std::chrono::duration_cast<std::chrono::seconds>(clock::time_point::max() - now).count();
        if (limit >= static_cast<std::uint64_t>(max_secs)) {
            s.freed.wait(g, [&] { return !s.held; });
            acquired = true;
        } else {
            // The limit is below a signed count here, so the cast cannot overflow.
            const auto deadline = now + std::chrono::seconds(static_cast<std::int64_t>(limit));
            // Waiting unlocks the mutex so that a release can get in. The result is the
            // predicate's, so a lock found free right at the deadline still counts.
            acquired = s.freed.wait_until(g, deadline, [&] { return !s.held; });
        }
    }
    if (!acquired) {
        return EngineError(ErrorCode::GpuContextBusy,
                           fmt::format("could not acquire the process wide GPU lock within {} seconds", limit))
            .with_hint(std::string(kBusyHint));
    }
    s.held = true;
    return GpuLockGuard();
}

}  // namespace engine_gpu::lock
