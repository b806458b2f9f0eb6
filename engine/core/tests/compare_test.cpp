/*
 * Checks the tolerant comparison of two RGBA pictures, the picture that shows their differences,
 * and the size check that guards both. The tests build flat-coloured pictures with filled and then
 * edit single bytes of pixels, where byte 4 * pixel + channel holds one channel. Results are
 * checked by exact numbers, errors by their full wording.
 */
#include "engine/core/compare.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using engine_core::ErrorCode;
using engine_core::compare::compare;
using engine_core::compare::difference_image;
using engine_core::compare::ensure_same_size;
using engine_core::compare::ImageComparison;
using engine_core::image::Rgba8Image;

namespace {

Rgba8Image filled(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                  std::uint8_t a) {
    std::vector<std::uint8_t> px;
    // Widening w first keeps the product out of 32-bit arithmetic. A 4x3 picture gets 12 rounds of
    // four bytes, 48 in all.
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) px.insert(px.end(), {r, g, b, a});
    return Rgba8Image(w, h, std::move(px));
}

TEST(Compare, PictureAgainstItself) {
    Rgba8Image a = filled(4, 3, 10, 200, 30, 128);
    // A limit of 0.0 must still accept a picture with no differing pixels.
    for (double limit : {0.0, 0.5, 1.0}) {
        auto r = compare(a, a, limit, 0);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, (ImageComparison{0, 12, 0, true}));
    }
}

TEST(Compare, ToleranceLimitAndAlpha) {
    Rgba8Image expected = filled(2, 2, 100, 100, 100, 100);
    Rgba8Image actual = expected;
    actual.pixels[0] = 103;  // pixel 0: red off by 3, at the tolerance
    actual.pixels[6] = 96;   // pixel 1: blue off by 4
    actual.pixels[11] = 98;  // pixel 2: alpha off by 2
    // The deltas are 3, 4 and 2 against a tolerance of 3, so only pixel 1 differs: 1 of 4 pixels,
    // a share of 0.25.
    auto r = compare(expected, actual, 0.25, 3);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->differing_pixels, 1u);
    EXPECT_EQ(r->total_pixels, 4u);
    EXPECT_EQ(r->max_channel_delta, 4);
    EXPECT_TRUE(r->equal);  // 1/4 exactly at the limit counts as equal
    EXPECT_FALSE(compare(expected, actual, 0.2499, 3)->equal);
    // Ordered comparisons with NaN are false, so a NaN limit must end as not equal rather than let
    // everything pass.
    EXPECT_FALSE(compare(expected, actual, std::numeric_limits<double>::quiet_NaN(), 3)->equal);

    // A difference only in alpha counts like any other channel.
    auto alpha = compare(expected, actual, 0.0, 1);
    EXPECT_EQ(alpha->differing_pixels, 3u);
    EXPECT_FALSE(alpha->equal);

    // The largest delta is the full byte range, in either direction.
    Rgba8Image black = filled(1, 1, 0, 0, 0, 0);
    Rgba8Image white = filled(1, 1, 255, 255, 255, 255);
    // The delta is reported even when the tolerance covers it.
    EXPECT_EQ(compare(black, white, 1.0, 255)->max_channel_delta, 255);
    // With the darker picture second, a subtraction wrapped to a byte would give 1 instead of 255.
    EXPECT_EQ(compare(white, black, 1.0, 254)->differing_pixels, 1u);
}

TEST(Compare, EmptyPicturesAreEqual) {
    // With no pixels the share would be 0/0, yet the result must be equal even at limit 0.
    Rgba8Image a(0, 0, {});
    auto r = compare(a, a, 0.0, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (ImageComparison{0, 0, 0, true}));
    auto d = difference_image(a, a);
    ASSERT_TRUE(d.ok());
    EXPECT_TRUE(d->pixels.empty());
}

TEST(Compare, SizeMismatchMessages) {
    // Both pictures hold 24 bytes, so only width and height tell them apart.
    Rgba8Image expected = filled(2, 3, 0, 0, 0, 0);
    Rgba8Image actual = filled(3, 2, 0, 0, 0, 0);
    for (const auto& err : {ensure_same_size(expected, actual).error(), compare(expected, actual, 1.0, 0).error(),
                            difference_image(expected, actual).error()}) {
        EXPECT_EQ(err.code(), ErrorCode::ImageSizeMismatch);
        EXPECT_EQ(err.message(), "expected 2x3 but got 3x2");
        EXPECT_EQ(err.hint(), "the reference was rendered at a different resolution");
    }

    Rgba8Image malformed = filled(3, 2, 0, 0, 0, 0);
    // Width and height still promise 3 * 2 * 4 = 24 bytes.
    malformed.pixels.resize(20);
    auto err = ensure_same_size(actual, malformed).error();
    EXPECT_EQ(err.code(), ErrorCode::ImageSizeMismatch);
    EXPECT_EQ(err.message(), "images both report 3x2 but their pixel buffers differ in length: 24 vs 20 bytes");
    EXPECT_EQ(err.hint(), "one of the images was built with a mismatched or malformed pixel buffer");
    EXPECT_TRUE(ensure_same_size(actual, actual).ok());
}

TEST(Compare, DifferenceImageMarksChangesInRed) {
    Rgba8Image white = filled(3, 2, 255, 255, 255, 255);
    auto same = difference_image(white, white);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same->width, 3u);
    EXPECT_EQ(same->height, 2u);
    // Unchanged white turns into dim grey: 255 / 4 is 63 in whole numbers.
    EXPECT_EQ(same->pixels, filled(3, 2, 63, 63, 63, 255).pixels);

    Rgba8Image expected = filled(2, 1, 12, 24, 36, 7);
    Rgba8Image actual = expected;
    actual.pixels[7] = 8;  // only the alpha of pixel 1 differs; no tolerance here
    auto diff = difference_image(expected, actual);
    ASSERT_TRUE(diff.ok());
    // Pixel 0 is unchanged: 12, 24 and 36 have a mean of 24, and a quarter of that is 6. Its alpha
    // of 7 becomes 255, so the result is opaque.
    EXPECT_EQ(diff->pixels, (std::vector<std::uint8_t>{6, 6, 6, 255, 255, 0, 0, 255}));
}

}  // namespace
