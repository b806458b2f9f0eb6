#pragma once
// The process-wide GPU lock: held by every GPU context for its whole life, so at
// most one context exists in the process at a time. A mutex, a condition
// variable and a "held" flag: a second acquisition on the same thread waits and
// times out like any other (the lock is not reentrant).

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/result.hpp"

namespace engine_gpu::lock {

/// Wait limit used when ENGINE_GPU_LOCK_TIMEOUT_SECS is unset or unusable.
inline constexpr std::uint64_t kDefaultTimeoutSecs = 120;

/// Holding one means holding the lock; destroying it releases the lock.
class GpuLockGuard {
public:
    GpuLockGuard(GpuLockGuard&& other) noexcept;
    GpuLockGuard& operator=(GpuLockGuard&& other) noexcept;
    GpuLockGuard(const GpuLockGuard&) = delete;
    GpuLockGuard& operator=(const GpuLockGuard&) = delete;
    ~GpuLockGuard();

    bool held() const { return held_; }

private:
    friend engine_core::Result<GpuLockGuard> gpu_lock();
    GpuLockGuard() : held_(true) {}
    void release();
    bool held_ = false;
};

/// The wait limit a value of ENGINE_GPU_LOCK_TIMEOUT_SECS gives: an optional "+"
/// then decimal digits that fit 64 bits; anything else (or none) gives 120.
std::uint64_t parse_timeout_secs(std::optional<std::string_view> value);

/// Reads the variable now (it is read on every acquisition).
std::uint64_t timeout_secs_from_env();

/// Takes the lock, waiting at most the limit of ENGINE_GPU_LOCK_TIMEOUT_SECS
/// (0: one attempt). GPU_CONTEXT_BUSY on time-out.
engine_core::Result<GpuLockGuard> gpu_lock();

}  // namespace engine_gpu::lock
