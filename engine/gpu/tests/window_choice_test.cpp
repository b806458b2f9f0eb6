/*
 * Checks the pure choices a window makes before it builds a swap chain, using literal lists and
 * sizes, so neither a window nor a device is needed.
 */
#include "engine/gpu/window.hpp"

#include <gtest/gtest.h>

namespace {

using engine_gpu::window::choose_present_mode;
using engine_gpu::window::choose_surface_format;
using engine_gpu::window::clamped_surface_extent;
using engine_gpu::window::PresentMode;

TEST(SurfaceChoices, FormatsAvoidSrgb) {
    const VkFormat srgb_first[] = {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM};
    EXPECT_EQ(choose_surface_format(srgb_first), VK_FORMAT_B8G8R8A8_UNORM);
    // With nothing but sRGB on offer the first entry wins, so list order matters.
    const VkFormat only_srgb[] = {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB};
    EXPECT_EQ(choose_surface_format(only_srgb), VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(choose_surface_format({}), std::nullopt);
    // ASTC formats are recognised by their position in the enumeration rather than by name.
    EXPECT_TRUE(engine_gpu::window::is_srgb(VK_FORMAT_ASTC_4x4_SRGB_BLOCK));
    EXPECT_FALSE(engine_gpu::window::is_srgb(VK_FORMAT_ASTC_4x4_UNORM_BLOCK));
}

TEST(SurfaceChoices, PresentModesFallBackToFifo) {
    const PresentMode fifo_immediate[] = {PresentMode::Fifo, PresentMode::Immediate};
    // Choice 1 asks for Mailbox, which is not in the list.
    EXPECT_EQ(choose_present_mode(1, fifo_immediate), PresentMode::Fifo);
    const PresentMode mailbox[] = {PresentMode::Mailbox};
    EXPECT_EQ(choose_present_mode(2, mailbox), PresentMode::Mailbox);
    EXPECT_EQ(choose_present_mode(2, {}), PresentMode::Fifo);
    EXPECT_EQ(choose_present_mode(2, fifo_immediate), PresentMode::Immediate);
}

TEST(SurfaceChoices, ExtentsAreClamped) {
    EXPECT_EQ(clamped_surface_extent(5000, 3000, 4096), std::pair(4096u, 3000u));
    // A zero side becomes 1; the other side is untouched.
    EXPECT_EQ(clamped_surface_extent(0, 600, 4096), std::pair(1u, 600u));
}

}  // namespace
