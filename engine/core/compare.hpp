#pragma once
// Picture comparison: counting differing pixels with a per-channel tolerance,
// the difference picture, and the size check both rely on. The first picture
// is always the expected one (the reference), the second the actual one.

#include <cstdint>

#include "engine/core/image.hpp"
#include "engine/core/result.hpp"

namespace engine_core::compare {

struct ImageComparison {
    /// Pixels with at least one channel differing by more than the tolerance.
    std::uint64_t differing_pixels = 0;
    /// width * height of the compared pictures.
    std::uint64_t total_pixels = 0;
    /// Largest absolute difference of any one channel over all pixels.
    std::uint8_t max_channel_delta = 0;
    /// Whether the differing fraction stays within the limit.
    bool equal = false;

    bool operator==(const ImageComparison&) const = default;
};

/// IMAGE_SIZE_MISMATCH unless both pictures have the same width, height and
/// pixel byte length.
Result<void> ensure_same_size(const image::Rgba8Image& expected, const image::Rgba8Image& actual);

/// Counts the pixels that differ by more than `tolerance` in any channel;
/// `equal` holds when `limit` >= differing / total (0 for empty pictures).
Result<ImageComparison> compare(const image::Rgba8Image& expected, const image::Rgba8Image& actual,
                                double limit, std::uint8_t tolerance);

/// Unchanged pixels as dark grey (R + G + B) / 12, every changed pixel opaque red.
Result<image::Rgba8Image> difference_image(const image::Rgba8Image& expected,
                                           const image::Rgba8Image& actual);

}  // namespace engine_core::compare
