/*
 * Compares two RGBA pictures of four bytes per pixel, either as counts judged against a limit or
 * as a picture of the changes. Both functions run the size check first, because they index the two
 * buffers with one shared offset. They judge a pixel differently: the count applies the tolerance,
 * while the picture marks even a difference of 1.
 */
#include "engine/core/compare.hpp"

#include <fmt/format.h>

namespace engine_core::compare {

using image::Rgba8Image;

Result<void> ensure_same_size(const Rgba8Image& expected, const Rgba8Image& actual) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return EngineError(ErrorCode::ImageSizeMismatch,
                           fmt::format("expected {}x{} but got {}x{}", expected.width, expected.height,
                                       actual.width, actual.height))
            .with_hint("the reference was rendered at a different resolution");
    }
    // Equal dimensions do not prove equal buffers, as width and height are stored apart from the
    // pixels. The loops take their bound from the expected buffer alone, so a shorter actual one
    // would be read past its end.
    if (expected.pixels.size() != actual.pixels.size()) {
        return EngineError(ErrorCode::ImageSizeMismatch,
                           fmt::format("images both report {}x{} but their pixel buffers differ in length: "
                                       "{} vs {} bytes",
                                       expected.width, expected.height, expected.pixels.size(),
                                       actual.pixels.size()))
            .with_hint("one of the images was built with a mismatched or malformed pixel buffer");
    }
    return {};
}

Result<ImageComparison> compare(const Rgba8Image& expected, const Rgba8Image& actual, double limit,
                                std::uint8_t tolerance) {
    ENGINE_TRY(ensure_same_size(expected, actual));
    ImageComparison result;
    const std::uint8_t* a = expected.pixels.data();
    const std::uint8_t* b = actual.pixels.data();
    // Rounds down to whole pixels, so the inner loop never reads a partial one.
    const std::size_t n = expected.pixels.size() / 4 * 4;
    unsigned max_delta = 0;
    for (std::size_t i = 0; i < n; i += 4) {
        bool differs = false;
        for (std::size_t c = 0; c < 4; ++c) {
            unsigned x = a[i + c];
            unsigned y = b[i + c];
            // Subtracts the smaller from the larger because unsigned subtraction would wrap: 10
            // against 250 gives 240. The result is at most 255, so the maximum fits a byte later.
            unsigned delta = x > y ? x - y : y - x;
            if (delta > max_delta) max_delta = delta;
            // A delta equal to the tolerance still passes, though it has already counted towards
            // max_delta.
            if (delta > tolerance) differs = true;
        }
        if (differs) ++result.differing_pixels;
    }
    result.max_channel_delta = static_cast<std::uint8_t>(max_delta);
    // Widened before the multiplication so that the product is formed in 64 bits.
    result.total_pixels = static_cast<std::uint64_t>(expected.width) * expected.height;
    const double fraction = result.total_pixels == 0
                                ? 0.0
                                : static_cast<double>(result.differing_pixels) /
                                      static_cast<double>(result.total_pixels);
    // The limit is a fraction, not a percentage, and is inclusive: 1 differing pixel of 4 passes
    // at 0.25. A negative or NaN limit fails even for identical pictures.
    result.equal = limit >= fraction;
    return result;
}

Result<Rgba8Image> difference_image(const Rgba8Image& expected, const Rgba8Image& actual) {
    ENGINE_TRY(ensure_same_size(expected, actual));
    const std::uint8_t* a = expected.pixels.data();
    const std::uint8_t* b = actual.pixels.data();
    const std::size_t n = expected.pixels.size();
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i + 3 < n; i += 4) {
        const bool same = a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2] && a[i + 3] == b[i + 3];
        if (same) {
            // Dividing the sum by 12 gives a quarter of the average brightness, at most 765 / 12 =
            // 63, so the red pixels stand out. Alpha takes part in the comparison but is not
            // shown.
            const auto g = static_cast<std::uint8_t>((unsigned{a[i]} + a[i + 1] + a[i + 2]) / 12u);
            out[i] = g;
            out[i + 1] = g;
            out[i + 2] = g;
            out[i + 3] = 255;
        } else {
            out[i] = 255;
            out[i + 1] = 0;
            out[i + 2] = 0;
            out[i + 3] = 255;
        }
    }
    return Rgba8Image(expected.width, expected.height, std::move(out));
}

}  // namespace engine_core::compare
