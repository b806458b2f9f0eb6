#pragma once
// Shared fixtures of the GPU tests: fails a test that made the validation layer
// report an error or warning (the layer is on in the ".validation" run), and
// gives a test a headless context of its own.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/gpu/context.hpp"
#include "engine/gpu/debug.hpp"

namespace engine_gpu::testing {

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override { before_ = debug::validation_message_count(); }
    void TearDown() override {
        EXPECT_EQ(debug::validation_message_count(), before_)
            << "the Vulkan validation layer reported errors or warnings (see stderr)";
    }

private:
    std::uint64_t before_ = 0;
};

/// A device factory for `GpuContext::recover` that refuses its first `failures`
/// calls ("cannot create device: attempt N refused") and then makes a real
/// device; `attempts` counts the calls and must outlive the factory.
inline context::DeviceFactory failing_device_factory(int failures, int& attempts) {
    return [&attempts, failures](const auto& instance, VkPhysicalDevice adapter, bool windowed,
                                 bool timestamps,
                                 bool presents) -> engine_core::Result<device::DeviceRef> {
        ++attempts;
        if (attempts <= failures) {
            return engine_core::EngineError(
                engine_core::ErrorCode::GpuDeviceFailed,
                "cannot create device: attempt " + std::to_string(attempts) + " refused");
        }
        return context::create_device(instance, adapter, windowed, timestamps, presents);
    };
}

/// A `GpuTest` with a headless context, made before each test and dropped
/// (before the validation count is checked) after it.
class HeadlessGpuTest : public GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        auto c = context::GpuContext::new_headless();
        ASSERT_TRUE(c.ok()) << c.error().to_text();
        ctx.emplace(std::move(c).value());
    }
    void TearDown() override {
        ctx.reset();
        GpuTest::TearDown();
    }
    std::optional<context::GpuContext> ctx;
};

}  // namespace engine_gpu::testing
