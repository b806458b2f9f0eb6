#pragma once
// Shared fixture of the GPU tests: fails a test that made the validation layer
// report an error or warning (the layer is on in the ".validation" run).

#include <gtest/gtest.h>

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

}  // namespace engine_gpu::testing
