// A lost device reaches its owner: the device core notes the loss instead of
// stopping the process, and the context's `recover` makes a new device or
// says, with its coded error, that it could not.
#include <gtest/gtest.h>

#include <string>

#include "engine/gpu/context.hpp"
#include "engine/gpu/resources.hpp"
#include "gpu_test_support.hpp"

namespace {

using engine_core::ErrorCode;

class DeviceLoss : public engine_gpu::testing::HeadlessGpuTest {
  protected:
    // A device factory that fails `failures` times, then makes a real device.
    engine_gpu::context::DeviceFactory failing(int failures) {
        return engine_gpu::testing::failing_device_factory(failures, attempts);
    }
    int attempts = 0;
};

TEST_F(DeviceLoss, RecoveryTriesThreeTimesThenKeepsTheOldDeviceAndSaysWhy) {
    const auto old_core = ctx->core();
    old_core->note_lost();
    const auto recovered = ctx->recover(failing(3));
    ASSERT_FALSE(recovered.ok());
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(recovered.error().code(), ErrorCode::GpuDeviceLost);
    EXPECT_EQ(recovered.error().message(),
              "the GPU device was lost and could not be recreated in 3 attempts: cannot create "
              "device: attempt 3 "
              "refused");
    ASSERT_TRUE(recovered.error().hint());
    EXPECT_EQ(*recovered.error().hint(),
              "the graphics driver reset or the device was removed; restart the application");
    EXPECT_EQ(ctx->core(), old_core);
}

TEST_F(DeviceLoss, ALaterAttemptReplacesTheDeviceAndNewObjectsWorkOnIt) {
    const auto old_core = ctx->core();
    // Work recorded on the lost device is dropped without stopping the process.
    old_core->note_lost();
    {
        auto buffer =
            engine_gpu::resource::Buffer::create(*ctx, "lost", 64, engine_gpu::resource::kUniform);
        ASSERT_TRUE(buffer.ok());
        ctx->wait_idle();
    }
    ASSERT_TRUE(ctx->recover(failing(2)).ok());
    EXPECT_EQ(attempts, 3);
    EXPECT_NE(ctx->core(), old_core);
    EXPECT_FALSE(ctx->core()->lost());
    auto buffer =
        engine_gpu::resource::Buffer::create(*ctx, "new", 64, engine_gpu::resource::kUniform);
    ASSERT_TRUE(buffer.ok());
    ctx->wait_idle();
}

}  // namespace
