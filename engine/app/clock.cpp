#include "engine/app/clock.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "engine/core/panic.hpp"
#include "engine/core/text.hpp"

namespace engine_app::clock {
namespace {

class SystemTime final : public TimeSource {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(Duration duration) const override { std::this_thread::sleep_for(duration); }
};

// A frame never brings in more time than this, so a long stall (a dragged
// window, a debugger) does not make the simulation race to catch up.
constexpr double kMaxFrameSeconds = 0.25;

double checked_step(float seconds) {
    if (!(seconds > 0.0f)) {
        engine_core::panic("seconds_per_step has to be a positive number of seconds, got " +
                           engine_core::text::float_text(seconds));
    }
    return static_cast<double>(seconds);
}

}  // namespace

const TimeSource& system_time() {
    static const SystemTime time;
    return time;
}

double seconds_between(Instant earlier, Instant later) {
    if (later <= earlier) return 0.0;
    const auto nanos = std::chrono::duration_cast<Duration>(later - earlier).count();
    constexpr std::int64_t kPerSecond = 1'000'000'000;
    return static_cast<double>(nanos / kPerSecond) +
           static_cast<double>(nanos % kPerSecond) / 1'000'000'000.0;
}

StepClock::StepClock(float seconds_per_step, const TimeSource& time)
    : time_(&time), seconds_per_step_(checked_step(seconds_per_step)), last_(time.now()) {}

void StepClock::set_seconds_per_step(float seconds) { seconds_per_step_ = checked_step(seconds); }

void StepClock::drop_last_count() { accumulated_ = accumulated_before_; }

std::uint32_t StepClock::steps_due() {
    const Instant now = time_->now();
    const double elapsed = seconds_between(last_, now);
    last_ = now;
    accumulated_before_ = accumulated_;
    if (elapsed == 0.0 || std::isinf(elapsed)) return 0;
    accumulated_ += elapsed > kMaxFrameSeconds ? kMaxFrameSeconds : elapsed;
    std::uint32_t steps = 0;
    // Repeated subtraction keeps the remainder exactly as the steps consumed it.
    while (accumulated_ >= seconds_per_step_) {
        accumulated_ -= seconds_per_step_;
        ++steps;
    }
    return steps;
}

FrameLimiter::FrameLimiter(std::uint32_t fps, const TimeSource& time)
    : time_(&time), last_(time.now()), fps_(fps) {}

void FrameLimiter::throttle() {
    if (fps_ == 0) {
        last_ = time_->now();
        return;
    }
    const double spent = seconds_between(last_, time_->now());
    const double remaining = std::max(1.0 / static_cast<double>(fps_) - spent, 0.0);
    if (remaining > 0.0) {
        time_->sleep_for(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(remaining)));
    }
    // Measured after the sleep, so one frame's oversleep is not taken from the next.
    last_ = time_->now();
}

}  // namespace engine_app::clock

namespace engine_app::shell {

float scaled_seconds_per_step(float seconds, std::uint32_t percent) {
    const float p = static_cast<float>(std::clamp<std::uint32_t>(percent, 25, 400));
    return seconds * 100.0f / p;
}

}  // namespace engine_app::shell
