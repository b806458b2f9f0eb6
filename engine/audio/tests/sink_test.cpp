/*
 * Checks the way from mixer frames to a device buffer, beginning with the plain functions for
 * resampling, fade lengths and number formats. A SharedMixer is then rendered into a buffer,
 * before and after an exception thrown under its lock. The last tests open an AudioSink through
 * SDL, where a device thread renders beside the test, so they check handles, prepared samples and
 * errors instead of the sound itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <limits>
#include <vector>

#include "engine/audio/sink.hpp"

namespace {

using namespace engine_audio::sink;

Voice voice(std::vector<float> samples) {
    Voice v;
    v.samples = std::move(samples);
    return v;
}

TEST(SinkPrepare, ResamplesOnlyWhenTheRateDiffers) {
    const std::vector<float> s = {0.0f, 0.5f, 1.0f};
    EXPECT_EQ(prepare_samples(s, 44100), s);
    // A rate of 0 leaves the samples as they are, just like the native rate.
    EXPECT_EQ(prepare_samples(s, 0), s);
    EXPECT_TRUE(prepare_samples({}, 48000).empty());

    std::vector<float> second(44100);
    // A rising ramp gives neighbouring samples different values, so a shifted first or last sample
    // would be noticed.
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<float>(i) / 44100.0f;
    const auto up = prepare_samples(second, 48000);
    ASSERT_EQ(up.size(), 48000u);
    EXPECT_EQ(up.front(), second.front());
    // The last output reads position 47999 * 44100 / 48000, about 44099.08, which is past the
    // final sample at 44099; that sample is held.
    EXPECT_EQ(up.back(), second.back());

    // Halving the rate keeps every second sample; the end is held, not extrapolated.
    EXPECT_EQ(prepare_samples(std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}, 22050), (std::vector<float>{0.0f, 2.0f}));
    // The read positions are 0, 0.5, 1 and 1.5, and the last one holds the final sample.
    EXPECT_EQ(prepare_samples(std::vector<float>{0.0f, 1.0f}, 88200), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
}

TEST(SinkPrepare, CrossfadeLengthInDeviceFrames) {
    EXPECT_EQ(crossfade_frames(48000, 2.5f), 120000u);
    EXPECT_EQ(crossfade_frames(48000, 0.0f), 0u);
    EXPECT_EQ(crossfade_frames(48000, -1.0f), 0u);
    // NaN counts as no crossfade, like zero and negative lengths.
    EXPECT_EQ(crossfade_frames(48000, NAN), 0u);
    EXPECT_EQ(crossfade_frames(10, 0.05f), 1u);  // half a frame rounds away from zero
}

TEST(SinkConvert, DeviceTypes) {
    struct Case { float v; std::int16_t i16; std::uint16_t u16; std::int32_t i32; };
    // Fractions are dropped towards zero: -0.00002 * 2^31 is about -42949.67 and becomes -42949.
    // Full scale 1.0 would give 2^31, one too many for the type, so it saturates. The unsigned
    // column is the signed 16-bit one plus 32768, which puts silence, and NaN with it, at 32768.
    const Case cases[] = {
        {1.0f, 32767, 65535, 2147483647},
        {-1.0f, -32768, 0, -2147483647 - 1},
        {0.0f, 0, 32768, 0},
        {0.5f, 16384, 49152, 1073741824},
        {-0.00002f, 0, 32768, -42949},
        {2.0f, 32767, 65535, 2147483647},
        {NAN, 0, 32768, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_i16(c.v), c.i16) << c.v;
        EXPECT_EQ(to_u16(c.v), c.u16) << c.v;
        EXPECT_EQ(to_i32(c.v), c.i32) << c.v;
    }
}

TEST(SinkConvert, ChannelsTakeLeftAndRightInTurn) {
    const std::vector<Frame> frames = {{0.25f, -0.25f}, {0.5f, -0.5f}};
    std::vector<float> six(12, 9.0f);
    // Each frame fills six values by repeating its left and right three times.
    write_frames<float>(frames, 6, six);
    EXPECT_EQ(six, (std::vector<float>{0.25f, -0.25f, 0.25f, -0.25f, 0.25f, -0.25f,
                                       0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f}));
    std::vector<double> mono(2);
    write_frames<double>(frames, 1, mono);
    // With one channel the left side is taken alone; an average of the two sides would give 0
    // here.
    EXPECT_EQ(mono, (std::vector<double>{0.25, 0.5}));
    // A trailing partial frame is silence, never stale memory.
    std::vector<std::uint16_t> odd(5, 7);
    write_frames<std::uint16_t>(frames, 2, odd);
    // The leftover fifth value is 32768, since silence in unsigned samples is the midpoint and not
    // 0.
    EXPECT_EQ(odd, (std::vector<std::uint16_t>{40960, 24576, 49152, 16384, 32768}));
}

TEST(SinkConvert, BufferRendersUnderTheLockOrIsSilent) {
    SharedMixer shared;
    shared.run([](Mixer& m) { m.play(voice({1.0f, 1.0f, 1.0f})); });
    std::vector<Frame> scratch;
    std::vector<std::int16_t> out(5, 7);
    fill_buffer<std::int16_t>(shared, scratch, 2, out);
    // Five values at two channels hold two whole frames. These take two of the voice's three
    // samples, and the odd value at the end is set to 0.
    EXPECT_EQ(out, (std::vector<std::int16_t>{32767, 32767, 32767, 32767, 0}));
    EXPECT_EQ(scratch.size(), 2u);

    // After an exception under the lock the mixer is poisoned: silence, and only
    // placing a voice still reaches it.
    EXPECT_FALSE(shared.run([](Mixer&) { throw std::runtime_error("broken"); }));
    EXPECT_TRUE(shared.poisoned());
    EXPECT_FALSE(shared.run([](Mixer&) {}));
    EXPECT_TRUE(shared.run_even_if_poisoned([](Mixer& m) { m.play(voice({1.0f})); }));
    fill_buffer<std::int16_t>(shared, scratch, 2, out);
    // The voice just placed is not heard, because a poisoned mixer is not rendered.
    EXPECT_EQ(out, std::vector<std::int16_t>(5, 0));
}

// These run on SDL's dummy driver (set by the test's environment): a device that
// plays nothing but asks for buffers like a real one.
TEST(AudioSink, OpensAndTakesVoicesOnTheDummyDevice) {
    auto opened = AudioSink::open();
    ASSERT_TRUE(opened.ok()) << opened.error().to_text();
    AudioSink sink = std::move(opened).value();
    EXPECT_GT(sink.rate(), 0u);

    // Long enough that nothing ends while the device thread renders beside the test.
    Sample tone = Sample::sine(440.0f, 5.0f, 0.5f);
    // The device picks its own rate, so the expected samples are worked out from sink.rate() and
    // not from a fixed number.
    EXPECT_EQ(sink.prepare(tone), prepare_samples(tone.samples, sink.rate()));
    const VoiceHandle a = sink.play(tone);
    const VoiceHandle b = sink.play_on(tone, Pan::from_position(0.5f), "sfx");
    EXPECT_EQ(a, (VoiceHandle{0, 0}));
    EXPECT_EQ(b, (VoiceHandle{1, 0}));
    sink.set_voice_loop(a, true);
    sink.set_voice_gain(a, 0.5f);
    sink.pause(a);
    sink.resume(a);
    sink.set_voice_loop(b, true);
    // A fade this long cannot finish during the test, so slot 1 stays taken.
    sink.fade_out(b, 1'000'000'000);
    sink.stop(a);
    // The handle is stale by now, and a second stop must do no harm.
    sink.stop(a);
    sink.set_bus_volume("musik", 0.3f);
    sink.set_master(0.8f);
    sink.crossfade_music(tone, "musik", 0.25f);
    // An empty track and a negative fade length must both be accepted; crossfade_frames turns such
    // a length into 0.
    sink.crossfade_music(Sample{}, "musik", -1.0f);

    AudioSink moved = std::move(sink);
    // The moved-to sink carries on with the same voices. The test looks at the index alone, since
    // a reused slot has a new generation.
    EXPECT_EQ(moved.play(Sample{}).index, 0u);  // the slot freed by stop is reused
}

TEST(AudioSink, NoDeviceIsACleanError) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The variable set above stays in the environment of the process, so a test that needs a
    // working device has to run before this one.
    const auto opened = AudioSink::open();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code(), engine_core::ErrorCode::WindowUnavailable);
    EXPECT_EQ(opened.error().message(), "no default audio output device");
    EXPECT_FALSE(opened.error().hint().has_value());
}

}  // namespace
