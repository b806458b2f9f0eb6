/*
 * Checks how elapsed time becomes fixed steps, how game speed scales a step and how long the frame
 * limiter sleeps. Most tests pass in a fake time source and move it by hand, so the gaps are exact
 * and nothing waits; the last limiter test sleeps on the real clock. A step clock carries the time
 * left over from one count to the next, and many expectations follow that remainder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/app/clock.hpp"

namespace {

using namespace std::chrono_literals;
using engine_app::clock::Duration;
using engine_app::clock::FrameLimiter;
using engine_app::clock::Instant;
using engine_app::clock::StepClock;
using engine_app::clock::TimeSource;
using engine_app::shell::scaled_seconds_per_step;

// A clock that moves only when told to; a sleep moves it by the time slept.
class FakeTime final : public TimeSource {
public:
    Instant now() const override { return at; }
    void sleep_for(Duration d) const override {
        slept.push_back(d);
        at += d;
    }
    // Mutable because sleep_for is const in the interface and still has to advance the time and
    // record the sleep.
    mutable Instant at{};
    mutable std::vector<Duration> slept;
};

constexpr float kStep60 = 1.0f / 60.0f;

TEST(StepClock, SameInstantGivesNothingAndKeepsTheRemainder) {
    FakeTime time;
    StepClock clock(kStep60, time);
    // 20 ms hold one step of about 16.67 ms and leave about 3.33 ms.
    time.at += 20ms;
    EXPECT_EQ(clock.steps_due(), 1u);
    const double left = clock.accumulated();
    EXPECT_EQ(clock.steps_due(), 0u);
    EXPECT_EQ(clock.accumulated(), left);
}

TEST(StepClock, LongGapIsCappedAtAQuarterSecond) {
    FakeTime time;
    StepClock clock(kStep60, time);
    // Exact, because widening a float to double does not round.
    EXPECT_EQ(clock.seconds_per_step(), 0.01666666753590107);
    time.at += 1s;
    // The second is cut to 0.25 s. Fifteen steps would need 0.250000013 s, so only 14 fit and
    // almost a whole step is left.
    EXPECT_EQ(clock.steps_due(), 14u);  // the float step is a little above 1/60 s
    EXPECT_NEAR(clock.accumulated(), 0.0166667, 1e-6);
}

TEST(StepClock, QuarterSecondBoundary) {
    struct Case { Duration gap; double added; };
    // The second gap is 100 ns over the cap and is cut to exactly 0.25; the third is below it and
    // passes unchanged.
    for (const Case& c : {Case{250ms, 0.25}, Case{250'000'100ns, 0.25}, Case{100ms, 0.1}}) {
        FakeTime time;
        StepClock clock(10.0f, time);  // long steps: nothing is used up
        time.at += c.gap;
        EXPECT_EQ(clock.steps_due(), 0u);
        EXPECT_EQ(clock.accumulated(), c.added) << c.gap.count();
    }
}

TEST(StepClock, TimeGoingBackwardsCountsAsNoTime) {
    FakeTime time;
    time.at += 1s;
    StepClock clock(kStep60, time);
    // Counted as it stands, this gap would leave -0.5 s in the accumulator.
    time.at -= 500ms;
    EXPECT_EQ(clock.steps_due(), 0u);
    EXPECT_EQ(clock.accumulated(), 0.0);
}

TEST(StepClock, LongerStepKeepsAccumulatedTime) {
    FakeTime time;
    StepClock clock(kStep60, time);
    time.at += 10ms;
    EXPECT_EQ(clock.steps_due(), 0u);
    clock.set_seconds_per_step(0.1f);
    EXPECT_NEAR(clock.accumulated(), 0.01, 1e-12);
    // The total of 26 ms would be one step at the old length, but is none at 100 ms.
    time.at += 16ms;
    EXPECT_EQ(clock.steps_due(), 0u);
    EXPECT_NEAR(clock.accumulated(), 0.026, 1e-12);
}

// A dropped count leaves the remainder as it was before it, however long the
// interval was; the next count starts from the end of the dropped one.
TEST(StepClock, ADroppedCountLeavesTheRemainderAsItWas) {
    FakeTime time;
    StepClock clock(kStep60, time);
    time.at += 20ms;
    EXPECT_EQ(clock.steps_due(), 1u);
    const double left = clock.accumulated();
    // The gaps cover a count with several steps, one that hits the cap and one too short to
    // complete a step.
    for (const Duration gap : {Duration(100ms), Duration(1s), Duration(5ms)}) {
        time.at += gap;
        (void)clock.steps_due();
        clock.drop_last_count();
        EXPECT_EQ(clock.accumulated(), left) << gap.count();
    }
    // About 3.33 ms and 10 ms make 13.33 ms, less than a step; none of the dropped gaps comes
    // back.
    time.at += 10ms;
    EXPECT_EQ(clock.steps_due(), 0u);
    EXPECT_NEAR(clock.accumulated(), left + 0.01, 1e-12);
}

TEST(StepClockDeath, RefusesStepsThatAreNotPositive) {
    EXPECT_DEATH(StepClock(0.0f), "seconds_per_step has to be a positive number of seconds, got 0");
    EXPECT_DEATH(StepClock(-0.5f), "got -0.5");
    EXPECT_DEATH(StepClock(NAN), "got NaN");
    // The setter refuses bad values as the constructor does.
    StepClock clock(kStep60);
    EXPECT_DEATH(clock.set_seconds_per_step(-1.0f), "got -1");
}

TEST(ScaledSeconds, PercentIsClampedTo25Through400) {
    EXPECT_EQ(scaled_seconds_per_step(kStep60, 100), kStep60);
    // The percentage is a speed, so 25 makes a step four times as long. Zero is raised to 25 as
    // well and never divides.
    const float quarter = kStep60 * 100.0f / 25.0f;
    EXPECT_EQ(scaled_seconds_per_step(kStep60, 0), quarter);
    EXPECT_EQ(scaled_seconds_per_step(kStep60, 10), quarter);
    EXPECT_EQ(scaled_seconds_per_step(kStep60, 1000), kStep60 * 100.0f / 400.0f);
    EXPECT_EQ(scaled_seconds_per_step(kStep60, 200), kStep60 * 100.0f / 200.0f);
}

TEST(FrameLimiter, SleepsOnlyForTheRestOfTheFrame) {
    FakeTime time;
    FrameLimiter limiter(60, time);
    // Of a frame of 16.67 ms, 10 ms are used up, which leaves a sleep of about 6.67 ms.
    time.at += 10ms;
    limiter.throttle();
    ASSERT_EQ(time.slept.size(), 1u);
    EXPECT_NEAR(std::chrono::duration<double>(time.slept[0]).count(), 1.0 / 60.0 - 0.010, 1e-9);

    // The next frame is measured from the end of the sleep.
    time.at += 20ms;
    // 20 ms are already longer than a frame, so no second sleep is recorded.
    limiter.throttle();
    EXPECT_EQ(time.slept.size(), 1u);
}

TEST(FrameLimiter, ZeroMeansNoCap) {
    FakeTime time;
    FrameLimiter limiter(0, time);
    limiter.throttle();
    time.at += 1ms;
    limiter.throttle();
    EXPECT_TRUE(time.slept.empty());
}

TEST(FrameLimiter, RealClockSleepsBriefly) {
    FrameLimiter limiter(500);  // 2 ms frames
    const auto start = std::chrono::steady_clock::now();
    // The bound is below the 2 ms frame because time between construction and `start` counts too.
    // There is no upper bound, since a system may sleep longer than asked.
    limiter.throttle();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1ms);
}

}  // namespace
