#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gpu/context.hpp"
#include "engine/gpu/debug.hpp"

namespace {

bool validation_run() {
    const char* v = std::getenv("ENGINE_GPU_VALIDATION");
    return v != nullptr && std::string_view(v) == "1";
}

// In the ".validation" run the layer must really be on and its reports must be
// counted, or that run would pass without checking anything.
TEST(ValidationLayer, ReportsAreCountedInTheValidationRun) {
    if (!validation_run()) GTEST_SKIP() << "the validation layer is on only in the .validation run";
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    bool found = false;
    for (const auto& l : layers) found |= std::strcmp(l.layerName, "VK_LAYER_KHRONOS_validation") == 0;
    ASSERT_TRUE(found) << "install vulkan-validationlayers";

    auto ctx = engine_gpu::context::GpuContext::new_headless();
    ASSERT_TRUE(ctx.ok()) << ctx.error().to_text();
    const auto before = engine_gpu::debug::validation_message_count();
    // A deliberate misuse the layer reports: a buffer of 0 bytes (creation may fail).
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 0;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(ctx->core()->device(), &info, nullptr, &buffer) == VK_SUCCESS && buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(ctx->core()->device(), buffer, nullptr);
    }
    const auto provoked = engine_gpu::debug::validation_message_count() - before;
    EXPECT_GT(provoked, 0u);
    engine_gpu::debug::excuse_validation_messages(provoked);
}

}  // namespace
