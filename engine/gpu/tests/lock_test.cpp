/*
 * Checks the process-wide GPU lock at three levels: parsing of its timeout, the bare lock, and the
 * contexts that hold it while they live. Tests that depend on the waiting time set
 * ENGINE_GPU_LOCK_TIMEOUT_SECS themselves and put it to 5 at the end for those that follow.
 * Contention is produced inside one process by asking for a second lock or context while the first
 * is still in scope.
 */
#include "engine/gpu/lock.hpp"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/gpu/context.hpp"
#include "gpu_test_support.hpp"

namespace {

using engine_gpu::lock::parse_timeout_secs;

// Only plain digits with at most one leading plus are accepted; anything else, including an unset
// variable, gives 120. The largest 64-bit value still parses, and one more falls back to 120
// instead of wrapping or clamping.
TEST(GpuLockTimeout, ParsesTheVariable) {
    struct Case {
        std::optional<std::string> text;
        std::uint64_t secs;
    };
    const Case cases[] = {
        {std::nullopt, 120}, {"5", 5},   {"+5", 5},   {"0", 0},     {"5s", 120},  {" 5", 120},
        {"-5", 120},         {"+", 120}, {"", 120},   {"1.5", 120}, {"++5", 120},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 120},   {"99999999999999999999", 120},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> v;
        if (c.text) v = *c.text;
        EXPECT_EQ(parse_timeout_secs(v), c.secs) << (c.text ? *c.text : "<unset>");
    }
}

TEST(GpuLock, ZeroMeansOneAttempt) {
    setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0", 1);
    {
        // Must stay in scope until the second attempt has been made, since leaving the block is
        // what frees the lock.
        auto first = engine_gpu::lock::gpu_lock();
        ASSERT_TRUE(first.ok());
        const auto start = std::chrono::steady_clock::now();
        auto second = engine_gpu::lock::gpu_lock();
        ASSERT_FALSE(second.ok());
        // A generous bound that still shows the refusal came without a wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(second.error().code(), engine_core::error::ErrorCode::GpuContextBusy);
        EXPECT_EQ(second.error().message(), "could not acquire the process wide GPU lock within 0 seconds");
        EXPECT_TRUE(second.error().hint().has_value());
    }
    // Free again: one attempt succeeds at once.
    EXPECT_TRUE(engine_gpu::lock::gpu_lock().ok());
    setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "5", 1);
}

class GpuContextLock : public engine_gpu::testing::GpuTest {};

// The first context holds the lock for its whole life, so the second gives up after one second.
// Once the block ends, a third can be made.
TEST_F(GpuContextLock, SecondContextTimesOutUntilTheFirstIsGone) {
    setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "1", 1);
    {
        auto first = engine_gpu::context::GpuContext::new_headless();
        ASSERT_TRUE(first.ok()) << first.error().to_text();
        EXPECT_EQ(first->max_texture_dimension_2d(), 2048u);
        EXPECT_FALSE(first->windowed());
        auto second = engine_gpu::context::GpuContext::new_headless();
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().code(), engine_core::error::ErrorCode::GpuContextBusy);
        EXPECT_EQ(second.error().message(), "could not acquire the process wide GPU lock within 1 seconds");
    }
    auto again = engine_gpu::context::GpuContext::new_headless();
    EXPECT_TRUE(again.ok());
    setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "5", 1);
}

TEST_F(GpuContextLock, NoVulkanInTheBackendSetFindsNoAdapterAndReleasesTheLock) {
    // With a timeout of 0 the later new_headless gets a single attempt, so it succeeds only if the
    // failed creation has already let go of the lock.
    setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0", 1);
    auto none = engine_gpu::context::GpuContext::new_with_backends(
        static_cast<engine_gpu::context::BackendSet>(engine_gpu::context::Backend::Metal));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code(), engine_core::error::ErrorCode::GpuNoAdapter);
    EXPECT_EQ(none.error().hint(), "install mesa-vulkan-drivers for the llvmpipe software rasteriser");
    EXPECT_TRUE(engine_gpu::context::GpuContext::new_headless().ok());
    setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "5", 1);
}

TEST_F(GpuContextLock, DescribesTheAdapterOnOneLine) {
    auto ctx = engine_gpu::context::GpuContext::new_headless_profiling(true);
    ASSERT_TRUE(ctx.ok()) << ctx.error().to_text();
    const std::string line = ctx->adapter_description();
    EXPECT_NE(line.find("llvmpipe"), std::string::npos) << line;
    EXPECT_NE(line.find(" | Cpu | Vulkan"), std::string::npos) << line;
    // The description must stay a single line, so a line break from the driver's own strings would
    // fail here.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_GT(ctx->timestamp_period_ns(), 0.0f);
}

}  // namespace
