#pragma once
// Easing curves over a progress t in 0..1 and eased transitions of one float
// value over a number of simulation ticks. All arithmetic is single precision.

#include <cstdint>

namespace engine_core::tween {

enum class Easing : std::uint8_t {
    Linear = 0,
    EaseInQuadratic = 1,
    EaseOutQuadratic = 2,
    EaseInOutQuadratic = 3,
    EaseInCubic = 4,
    EaseOutCubic = 5,
    EaseInOutCubic = 6,
    EaseInSine = 7,
    EaseOutSine = 8,
    EaseInOutSine = 9,
};

/// The curve of `easing` at t, t first clamped to 0..1 (a NaN stays NaN).
float apply(Easing easing, float t);

float linear(float t);
float ease_in_quadratic(float t);
float ease_out_quadratic(float t);
float ease_in_out_quadratic(float t);
float ease_in_cubic(float t);
float ease_out_cubic(float t);
float ease_in_out_cubic(float t);
float ease_in_sine(float t);
float ease_out_sine(float t);
float ease_in_out_sine(float t);

/// a + clamp(t, 0, 1) * (b - a).
float lerp(float a, float b, float t);

struct Tween {
    std::uint64_t duration = 0;
    /// Ticks gone so far, never above `duration`.
    std::uint64_t elapsed = 0;
    float from = 0.0f;
    float to = 0.0f;
    Easing easing = Easing::Linear;

    /// The eased value at the current tick; `to` when the duration is 0.
    float value() const;
    /// Advances one tick and returns the new value.
    float tick();
    /// Advances `ticks` ticks (saturating at `duration`) and returns the new value.
    float advance(std::uint64_t ticks);
    /// min(elapsed, duration) / duration, or 1 when the duration is 0.
    float progress() const;
};

}  // namespace engine_core::tween
