#include "engine/gpu/window.hpp"

#include <algorithm>

namespace engine_gpu::window {

bool is_srgb(VkFormat f) {
    switch (f) {
        case VK_FORMAT_R8_SRGB:
        case VK_FORMAT_R8G8_SRGB:
        case VK_FORMAT_R8G8B8_SRGB:
        case VK_FORMAT_B8G8R8_SRGB:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_SRGB:
        case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
        case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
        case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
        case VK_FORMAT_BC2_SRGB_BLOCK:
        case VK_FORMAT_BC3_SRGB_BLOCK:
        case VK_FORMAT_BC7_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK:
            return true;
        default:
            break;
    }
    // The ASTC sRGB variants sit between these two in the enumeration, one after each UNORM.
    if (f >= VK_FORMAT_ASTC_4x4_UNORM_BLOCK && f <= VK_FORMAT_ASTC_12x12_SRGB_BLOCK)
        return (f - VK_FORMAT_ASTC_4x4_UNORM_BLOCK) % 2 == 1;
    return false;
}

std::optional<VkFormat> choose_surface_format(std::span<const VkFormat> formats) {
    if (formats.empty()) return std::nullopt;
    for (VkFormat f : formats) {
        if (!is_srgb(f)) return f;
    }
    return formats.front();
}

PresentMode choose_present_mode(std::uint8_t choice, std::span<const PresentMode> supported) {
    constexpr PresentMode table[3] = {PresentMode::Fifo, PresentMode::Mailbox, PresentMode::Immediate};
    const PresentMode preferred = table[std::min<std::uint8_t>(choice, 2)];
    const auto has = [&](PresentMode m) { return std::find(supported.begin(), supported.end(), m) != supported.end(); };
    if (has(preferred)) return preferred;
    if (has(PresentMode::Fifo)) return PresentMode::Fifo;
    if (!supported.empty()) return supported.front();
    return PresentMode::Fifo;
}

std::pair<std::uint32_t, std::uint32_t> clamped_surface_extent(std::uint32_t width, std::uint32_t height,
                                                               std::uint32_t max_side) {
    const auto clamp = [&](std::uint32_t v) { return std::min(std::max<std::uint32_t>(v, 1), max_side); };
    return {clamp(width), clamp(height)};
}

}  // namespace engine_gpu::window
