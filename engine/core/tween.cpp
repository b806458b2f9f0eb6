/*
 * Maps progress to eased values and steps a tween through its ticks. Each curve clamps its input
 * first, and apply selects one by enum value. A Tween stores only its tick count: advance moves
 * it, then value recomputes the result from progress, the curve and the end points, so no rounding
 * error builds up between ticks.
 */
#include "engine/core/tween.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/float_cast.hpp"

namespace engine_core::tween {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Clamps to 0..1; a NaN passes through unchanged.
float clamp01(float t) {
    if (t < 0.0f) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return t;
}

}  // namespace

float linear(float t) { return clamp01(t); }

float ease_in_quadratic(float t) {
    t = clamp01(t);
    return t * t;
}

float ease_out_quadratic(float t) {
    t = clamp01(t);
    return t * (2.0f - t);
}

float ease_in_out_quadratic(float t) {
    t = clamp01(t);
    if (t < 0.5f) return 2.0f * t * t;
    // The second half mirrors the first and meets it at 0.5: t = 0.75 gives u = -0.5 and 0.875.
    const float u = 2.0f * t - 2.0f;
    return 1.0f - 0.5f * (u * u);
}

float ease_in_cubic(float t) {
    t = clamp01(t);
    return t * t * t;
}

float ease_out_cubic(float t) {
    t = clamp01(t);
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

float ease_in_out_cubic(float t) {
    t = clamp01(t);
    if (t < 0.5f) return 4.0f * t * t * t;
    // u runs from -1 to 0, so its cube is negative and the result climbs from 0.5 to 1.
    const float u = 2.0f * t - 2.0f;
    return 0.5f * (u * u * u) + 1.0f;
}

float ease_in_sine(float t) {
    t = clamp01(t);
    return 1.0f - std::cos(t * kPi * 0.5f);
}

float ease_out_sine(float t) {
    t = clamp01(t);
    return std::sin(t * kPi * 0.5f);
}

float ease_in_out_sine(float t) {
    t = clamp01(t);
    return (1.0f - std::cos(t * kPi)) * 0.5f;
}

float apply(Easing easing, float t) {
    switch (easing) {
        case Easing::Linear: return linear(t);
        case Easing::EaseInQuadratic: return ease_in_quadratic(t);
        case Easing::EaseOutQuadratic: return ease_out_quadratic(t);
        case Easing::EaseInOutQuadratic: return ease_in_out_quadratic(t);
        case Easing::EaseInCubic: return ease_in_cubic(t);
        case Easing::EaseOutCubic: return ease_out_cubic(t);
        case Easing::EaseInOutCubic: return ease_in_out_cubic(t);
        case Easing::EaseInSine: return ease_in_sine(t);
        case Easing::EaseOutSine: return ease_out_sine(t);
        case Easing::EaseInOutSine: return ease_in_out_sine(t);
    }
    // Reached only when easing holds a number outside the enumerators.
    return linear(t);
}

float lerp(float a, float b, float t) { return a + clamp01(t) * (b - a); }

float Tween::progress() const {
    // Avoids dividing zero by zero; an empty tween counts as finished.
    if (duration == 0) return 1.0f;
    return static_cast<float>(std::min(elapsed, duration)) / static_cast<float>(duration);
}

float Tween::value() const {
    if (duration == 0) return to;
    const float t = std::min(progress(), 1.0f);
    // Clamped again so that rounding inside a curve cannot carry the result beyond the end points.
    const float e = clamp01(apply(easing, t));
    return (to - from) * e + from;
}

float Tween::tick() { return advance(1); }

float Tween::advance(std::uint64_t ticks) {
    std::uint64_t sum = 0;
    // Without this, elapsed 3 plus UINT64_MAX would wrap to 2 and move the tween backwards.
    if (__builtin_add_overflow(elapsed, ticks, &sum)) sum = UINT64_MAX;
    elapsed = std::min(duration, sum);
    return value();
}

}  // namespace engine_core::tween
