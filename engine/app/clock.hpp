#pragma once
// Windowed play turns wall-clock time into whole fixed simulation steps and caps
// how often a frame is made. The time source is injectable so that both can be
// driven by a fake clock.

#include <chrono>
#include <cstdint>

namespace engine_app::clock {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

/// Where the clock and the limiter read the time and how the limiter sleeps.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual Instant now() const = 0;
    virtual void sleep_for(Duration duration) const = 0;
};

/// The monotonic clock of the machine and a real thread sleep.
const TimeSource& system_time();

/// Counts due fixed steps and keeps the remainder for the next count.
class StepClock {
public:
    /// Stops the program when `seconds_per_step` is not greater than 0 (NaN included).
    explicit StepClock(float seconds_per_step, const TimeSource& time = system_time());

    /// Same check as the constructor; the accumulated time is kept.
    void set_seconds_per_step(float seconds);

    /// Steps due since the previous count. At most 0.25 s of time is added per
    /// call; a zero (or infinite) interval adds nothing.
    std::uint32_t steps_due();

    /// Takes the last count back as if its time had never passed: the steps it
    /// found are not to run, and the accumulated time is what it was before it,
    /// so a paused picture stays where it stood between two steps.
    void drop_last_count();

    double accumulated() const { return accumulated_; }
    double seconds_per_step() const { return seconds_per_step_; }

private:
    const TimeSource* time_;
    double accumulated_ = 0.0;
    double accumulated_before_ = 0.0;
    double seconds_per_step_;
    Instant last_;
};

/// Sleeps at the end of a frame until it has lasted 1 / fps seconds.
class FrameLimiter {
public:
    /// `fps` 0 means no cap.
    explicit FrameLimiter(std::uint32_t fps, const TimeSource& time = system_time());

    /// Sleeps for the rest of the frame, then starts the next one from now.
    void throttle();

    std::uint32_t fps() const { return fps_; }

private:
    const TimeSource* time_;
    Instant last_;
    std::uint32_t fps_;
};

/// Whole seconds plus nanoseconds of a non-negative interval, as 64-bit seconds.
double seconds_between(Instant earlier, Instant later);

}  // namespace engine_app::clock

namespace engine_app::shell {

/// The step length at a game speed: seconds * 100 / percent, with the percent
/// clamped to 25..400, in single precision.
float scaled_seconds_per_step(float seconds, std::uint32_t percent);

}  // namespace engine_app::shell
