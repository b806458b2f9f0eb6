/*
 * Turns a rendered picture into a pass or fail against a stored PNG, and reads single pixels for
 * tests that check a known colour. The comparison looks up its reference by name in the golden
 * directory, loads it, insists on equal width and height, then counts the pixels that stray too
 * far. The size check has to come first, because the loop indexes both pixel arrays with the same
 * offset. In update mode the picture is saved instead and nothing is compared.
 */
#pragma once
// Reference pictures of the GPU tests: compared exactly or within a small
// tolerance; ENGINE_GOLDEN_UPDATE=1 writes them anew (made on this machine kind).

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/image.hpp"

namespace engine_render::testing {

inline std::filesystem::path golden_dir() { return std::filesystem::path(ENGINE_GOLDEN_DIR); }

/// Pixels whose largest channel difference exceeds `channel_tolerance`; at most
/// `max_share` of all pixels may be such.
inline void expect_matches_golden(const engine_core::image::Rgba8Image& picture, const std::string& name,
                                  int channel_tolerance, double max_share) {
    // Saving and loading share this path, so a renewed reference is the one the next run reads.
    const auto path = golden_dir() / (name + "-soll.png");
    // The null check guards the std::string construction; a value other than exactly "1" still
    // compares.
    if (const char* update = std::getenv("ENGINE_GOLDEN_UPDATE"); update && std::string(update) == "1") {
        auto saved = picture.save(path);
        ASSERT_TRUE(saved.ok()) << saved.error().to_text();
        return;
    }
    auto golden = engine_core::image::Rgba8Image::load(path);
    ASSERT_TRUE(golden.ok()) << golden.error().to_text();
    ASSERT_EQ(golden->width, picture.width) << name;
    ASSERT_EQ(golden->height, picture.height) << name;
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        // A pixel counts once, by its worst channel, alpha included.
        int pixel_worst = 0;
        for (int k = 0; k < 4; ++k) {
            pixel_worst = std::max(pixel_worst, std::abs(int(picture.pixels[i + k]) - int(golden->pixels[i + k])));
        }
        worst = std::max(worst, pixel_worst);
        if (pixel_worst > channel_tolerance) ++differing;
    }
    const double allowed = max_share * static_cast<double>(picture.pixels.size() / 4);
    EXPECT_LE(static_cast<double>(differing), allowed)
        << name << ": " << differing << " pixels differ by more than " << channel_tolerance << " (worst " << worst
        << "); write ENGINE_GOLDEN_UPDATE=1 to renew the references after an intended change";
}

// Rows are stored top to bottom, four bytes a pixel; x and y must lie inside the picture.
inline std::array<std::uint8_t, 4> pixel(const engine_core::image::Rgba8Image& img, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * img.width + x) * 4;
    return {img.pixels[at], img.pixels[at + 1], img.pixels[at + 2], img.pixels[at + 3]};
}

}  // namespace engine_render::testing
