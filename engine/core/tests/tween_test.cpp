/*
 * Checks the easing curves first and then the tweens built on them. A curve maps a time from 0 to
 * 1 to an eased progress and clamps times outside that range; a tween counts elapsed ticks, turns
 * them into progress, eases it and blends between its start and end value. Most expected numbers
 * are exact floats, so a change in the order of float operations can fail a test.
 */
#include "engine/core/tween.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace engine_core::tween;

namespace {

// Kept by hand: a new easing is covered by the test of the ends only once it is listed here.
constexpr Easing kAll[] = {Easing::Linear,         Easing::EaseInQuadratic, Easing::EaseOutQuadratic,
                           Easing::EaseInOutQuadratic, Easing::EaseInCubic, Easing::EaseOutCubic,
                           Easing::EaseInOutCubic, Easing::EaseInSine,      Easing::EaseOutSine,
                           Easing::EaseInOutSine};

TEST(Easing, EndsAndClamping) {
    for (Easing e : kAll) {
        SCOPED_TRACE(static_cast<int>(e));
        // A small tolerance, because the sine curves need not hit 0 and 1 exactly. The clamping
        // checks below can be exact, as both sides evaluate the same point.
        EXPECT_NEAR(apply(e, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(apply(e, 1.0f), 1.0f, 1e-6f);
        EXPECT_EQ(apply(e, -1.0f), apply(e, 0.0f));
        EXPECT_EQ(apply(e, 2.0f), apply(e, 1.0f));
        EXPECT_TRUE(std::isnan(apply(e, std::numeric_limits<float>::quiet_NaN())));
    }
}

TEST(Easing, CurvesMatchTheirFormulas) {
    struct Case {
        Easing easing;
        float (*fn)(float);
        float t;
        float want;
    };
    // Examples: ease-out quadratic at 0.25 is 1 - 0.75^2 = 0.4375, and ease-in-out cubic at 0.75
    // is 1 - 4 * 0.25^3 = 0.9375.
    const Case cases[] = {
        {Easing::Linear, linear, 0.25f, 0.25f},
        {Easing::EaseInQuadratic, ease_in_quadratic, 0.25f, 0.0625f},
        {Easing::EaseOutQuadratic, ease_out_quadratic, 0.25f, 0.4375f},
        {Easing::EaseInOutQuadratic, ease_in_out_quadratic, 0.25f, 0.125f},
        {Easing::EaseInOutQuadratic, ease_in_out_quadratic, 0.5f, 0.5f},
        {Easing::EaseInOutQuadratic, ease_in_out_quadratic, 0.75f, 0.875f},
        {Easing::EaseInCubic, ease_in_cubic, 0.5f, 0.125f},
        {Easing::EaseOutCubic, ease_out_cubic, 0.5f, 0.875f},
        {Easing::EaseInOutCubic, ease_in_out_cubic, 0.25f, 0.0625f},
        {Easing::EaseInOutCubic, ease_in_out_cubic, 0.5f, 0.5f},
        {Easing::EaseInOutCubic, ease_in_out_cubic, 0.75f, 0.9375f},
        {Easing::EaseInSine, ease_in_sine, 0.5f, 1.0f - std::cos(0.5f * 3.14159274f * 0.5f)},
        {Easing::EaseOutSine, ease_out_sine, 0.5f, std::sin(0.5f * 3.14159274f * 0.5f)},
        {Easing::EaseInOutSine, ease_in_out_sine, 0.5f, (1.0f - std::cos(0.5f * 3.14159274f)) * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.easing));
        EXPECT_EQ(apply(c.easing, c.t), c.want);
        EXPECT_EQ(c.fn(c.t), c.want);
        // Adding 5 puts every time above 1, so the function called directly must clamp as well,
        // not just apply().
        EXPECT_EQ(c.fn(c.t + 5.0f), c.fn(1.0f));
    }
}

TEST(Easing, LerpClampsT) {
    EXPECT_EQ(lerp(10.0f, 20.0f, 0.5f), 15.0f);
    EXPECT_EQ(lerp(10.0f, 20.0f, -3.0f), 10.0f);
    EXPECT_EQ(lerp(10.0f, 20.0f, 3.0f), 20.0f);
}

TEST(Tween, ZeroDurationIsAtItsEnd) {
    // The values are duration, elapsed ticks, start, end and easing. With a duration of 0 there is
    // nothing to divide by, so progress is 1 at once and ticking leaves `elapsed` at 0.
    Tween tw{0, 0, 5.0f, 9.0f, Easing::EaseInCubic};
    EXPECT_EQ(tw.value(), 9.0f);
    EXPECT_EQ(tw.progress(), 1.0f);
    EXPECT_EQ(tw.tick(), 9.0f);
    EXPECT_EQ(tw.elapsed, 0u);
}

TEST(Tween, LinearRunsAndStopsAtItsEnd) {
    Tween tw{10, 0, 0.0f, 100.0f, Easing::Linear};
    EXPECT_EQ(tw.value(), 0.0f);
    EXPECT_EQ(tw.tick(), 10.0f);
    EXPECT_EQ(tw.progress(), 0.1f);
    // 1 + 9 ticks reach the duration of 10; further ticks leave both the value and `elapsed` where
    // they are.
    EXPECT_EQ(tw.advance(9), 100.0f);
    EXPECT_EQ(tw.tick(), 100.0f);
    EXPECT_EQ(tw.elapsed, 10u);
    EXPECT_EQ(tw.advance(std::numeric_limits<std::uint64_t>::max()), 100.0f);
    EXPECT_EQ(tw.elapsed, 10u);

    Tween huge{std::numeric_limits<std::uint64_t>::max(), 5, 0.0f, 1.0f, Easing::Linear};
    huge.advance(std::numeric_limits<std::uint64_t>::max());  // saturates instead of wrapping to 4
    EXPECT_EQ(huge.elapsed, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(huge.value(), 1.0f);
}

TEST(Tween, DownwardsWithTheSameEasedProgress) {
    Tween up{4, 0, 0.0f, 100.0f, Easing::EaseInQuadratic};
    Tween down{4, 0, 100.0f, 0.0f, Easing::EaseInQuadratic};
    // A quarter of the way, eased progress is 0.25^2 = 0.0625. Easing applies to progress and not
    // to the value, so the falling tween has also covered 6.25 of its 100 and stands at 93.75.
    EXPECT_EQ(up.tick(), 6.25f);
    EXPECT_EQ(down.tick(), 93.75f);
    EXPECT_EQ(down.advance(3), 0.0f);
}

}  // namespace
