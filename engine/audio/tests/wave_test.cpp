/*
 * Checks how samples are made, panned and summed, with expected values worked out by hand. Most
 * comparisons are exact, so the expected numbers depend on the order of the float operations in
 * the code under test. Edge inputs such as NaN, zero rates, odd PCM lengths and empty voice lists
 * sit beside the ordinary cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <cstdint>
#include <vector>

#include "engine/audio/wave.hpp"

using engine_audio::wave::Pan;
using engine_audio::wave::Sample;
using engine_audio::wave::Voice;

TEST(Wave, SynthesisedLengths) {
    EXPECT_TRUE(Sample::sine(440.0f, 0.0f, 1.0f).samples.empty());
    EXPECT_TRUE(Sample::sine(440.0f, -1.0f, 1.0f).samples.empty());
    // NaN fails every comparison, so it has to end up as length 0 like a negative time.
    EXPECT_TRUE(Sample::square(440.0f, NAN, 1.0f).samples.empty());
    const Sample a = Sample::sine(440.0f, 1.0f, 0.5f);
    ASSERT_EQ(a.samples.size(), 44100u);
    EXPECT_EQ(a.samples[0], 0.0f);
}

TEST(Wave, SquareStartsHighInWholePeriods) {
    const Sample s = Sample::square(441.0f, 0.01f, 1.0f);
    ASSERT_EQ(s.samples.size(), 441u);
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        // At 441 Hz a period is 44100 / 441 = 100 samples, 50 high and 50 low. The 441 samples
        // make four periods and 41 samples of a fifth.
        EXPECT_EQ(s.samples[i], (i % 100) < 50 ? 1.0f : -1.0f) << i;
    }
}

TEST(Wave, NoiseIsSeededAndBounded) {
    const Sample a = Sample::noise_burst(7, 0.05f, 0.35f);
    EXPECT_EQ(a, Sample::noise_burst(7, 0.05f, 0.35f));
    EXPECT_NE(a, Sample::noise_burst(8, 0.05f, 0.35f));
    for (float v : a.samples) {
        EXPECT_GE(v, -0.35f);
        EXPECT_LE(v, 0.35f);
    }
    // The result is -amplitude, hence negative zero. Since -0.0 == 0.0 holds, the sign has to be
    // tested separately.
    for (float v : Sample::noise_burst(1, 0.01f, 0.0f).samples) EXPECT_TRUE(v == 0.0f && std::signbit(v));
    // A negative amplitude gives no noise but the constant -amplitude, here 0.5.
    for (float v : Sample::noise_burst(1, 0.01f, -0.5f).samples) EXPECT_EQ(v, 0.5f);
    for (float v : Sample::noise_burst(1, 0.01f, INFINITY).samples) EXPECT_EQ(v, 0.0f);
}

TEST(Wave, FromPcmMixesAndResamples) {
    struct Case {
        std::vector<std::int16_t> pcm;
        std::uint16_t channels;
        std::uint32_t rate;
        std::vector<float> want;
    };
    // The wanted values repeat the weights and the order of addition used when resampling, so they
    // can be compared exactly. At 22,050 Hz every second output lies halfway between two samples,
    // and the final sample is held for the last one.
    const float m0 = 100 / 32768.0f, m1 = 200 / 32768.0f, m2 = 400 / 32768.0f, m3 = 800 / 32768.0f;
    const std::vector<Case> cases = {
        {{-32768, 32767}, 1, 44100, {-1.0f, 32767 / 32768.0f}},
        {{1000, 3000}, 2, 44100, {2000 / 32768.0f}},
        {{1000, 3000, 5000}, 2, 44100, {2000 / 32768.0f}},
        {{1000}, 2, 44100, {}},
        {{}, 3, 44100, {}},
        {{100, 200, 400, 800}, 1, 22050,
         {m0, 0.5f * m1 + 0.5f * m0, m1, 0.5f * m2 + 0.5f * m1, m2, 0.5f * m3 + 0.5f * m2, m3, m3}},
        {{100}, 1, 48000, {}},
        // No time base: nothing can be resampled, and nothing divides by zero.
        {{100, 200}, 1, 0, {}},
        {{100, 200}, 2, 0, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // A lone value at the end of stereo input is dropped. One sample at 48,000 Hz gives 44100
        // / 48000, rounded down to no output.
        EXPECT_EQ(Sample::from_pcm(c.pcm, c.channels, c.rate).samples, c.want) << "case " << i;
    }
}

TEST(Wave, PanFromPosition) {
    struct Case { float x; Pan want; };
    for (const Case& c : {Case{-2.0f, {1.0f, 0.0f}}, Case{-1.0f, {1.0f, 0.0f}}, Case{0.0f, {1.0f, 1.0f}},
                          Case{0.5f, {0.5f, 1.0f}}, Case{1.0f, {0.0f, 1.0f}}, Case{NAN, {1.0f, 1.0f}}}) {
        // Positions beyond either end count as the end, and NaN counts as the middle.
        EXPECT_EQ(Pan::from_position(c.x), c.want) << c.x;
    }
}

TEST(Wave, VoiceOnBusAndMix) {
    Voice a;
    a.samples = {0.5f, 0.5f, 0.5f};
    a.bus = "musik";
    Voice single;
    single.samples = {0.75f};
    const Voice b = std::move(single).on_bus("");
    EXPECT_EQ(b.bus, "");
    // The temporary copy is the one moved from, so a keeps its samples and its bus for the mix
    // below.
    Voice moved = Voice(a).on_bus("sfx");
    EXPECT_EQ(moved.bus, "sfx");
    EXPECT_EQ(moved.samples, a.samples);

    std::vector<Voice> voices = {a, b};
    std::vector<float> out(4, 9.0f);
    engine_audio::wave::mix(voices, out);
    // The first value is 0.5 + 0.75 = 1.25, clamped to 1.0. The short voice is then used up, and
    // the fourth value has no voice left.
    EXPECT_EQ(out, (std::vector<float>{1.0f, 0.5f, 0.5f, 0.0f}));
    EXPECT_TRUE(voices.empty());

    std::vector<Voice> none;
    std::vector<float> silent(2, 9.0f);
    engine_audio::wave::mix(none, silent);
    // Without voices the buffer is still overwritten, so old contents cannot be heard.
    EXPECT_EQ(silent, (std::vector<float>{0.0f, 0.0f}));
}
