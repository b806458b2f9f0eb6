// Process set-up shared by the GPU test executables, run before main:
// - the tests draw on lavapipe unless VK_ICD_FILENAMES says otherwise, wait at
//   most 5 s for the GPU lock unless ENGINE_GPU_LOCK_TIMEOUT_SECS says otherwise,
//   and switch the Khronos validation layer on when ENGINE_GPU_VALIDATION=1 (the
//   ".validation" registration of every test does that), with its
//   synchronisation checks (hazards between copies, fills and draws);
// - in that run any report of the layer fails the executable, also one made
//   outside a test fixture that checks for them (only a test of the counting
//   itself may excuse the reports it provokes);
// - Mesa's software rasteriser keeps a few small allocations for the life of the
//   process and is unloaded with the Vulkan instance, so its frames show no
//   module. Keeping it loaded lets LeakSanitizer name it, and the suppressions
//   below leave its allocations out; leaks of the engine's own code still count.
#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/gpu/debug.hpp"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvulkan_lvp.so\nleak:libLLVM\nleak:libvulkan.so\nleak:libVkLayer_khronos_validation.so\n";
}

namespace {

bool validation_run() {
    const char* validation = std::getenv("ENGINE_GPU_VALIDATION");
    return validation != nullptr && std::string_view(validation) == "1";
}

class NoValidationReports final : public ::testing::Environment {
  public:
    void TearDown() override {
        EXPECT_EQ(engine_gpu::debug::unexcused_validation_message_count(), 0u)
            << "the Vulkan validation layer reported errors or warnings (see stderr)";
    }
};

struct GpuTestEnvironment {
    GpuTestEnvironment() {
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        setenv("ENGINE_GPU_LOCK_TIMEOUT_SECS", "5", 0);
        if (validation_run()) {
            setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
            setenv("VK_LAYER_ENABLES",
                   "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 1);
            ::testing::AddGlobalTestEnvironment(new NoValidationReports);
        }
        dlopen("libvulkan_lvp.so", RTLD_LAZY | RTLD_NODELETE);
        dlopen("libVkLayer_khronos_validation.so", RTLD_LAZY | RTLD_NODELETE);
    }
} gpu_test_environment;
}  // namespace
