/*
 * Plays short voices through a Mixer and compares the rendered frames exactly with values worked
 * out by hand. The helpers build voices and render a given number of frames, keeping the left
 * channel. A render moves the voices on and sweeps those that have ended, so within a test the
 * calls build on one another and their order matters. Tests share no state, since each makes its
 * own mixer; the last one calls contribution directly, without a mixer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/mixer.hpp"

namespace {

using engine_audio::mixer::Buses;
using engine_audio::mixer::contribution;
using engine_audio::mixer::Mixer;
using engine_audio::mixer::VoiceHandle;
using engine_audio::wave::FadeOut;
using engine_audio::wave::Frame;
using engine_audio::wave::Pan;
using engine_audio::wave::Voice;

// All other fields keep their defaults: gain and pitch 1.0, full level on both sides, no fades and
// no loop. A render therefore gives the samples back unchanged.
Voice voice(std::vector<float> samples) {
    Voice v;
    v.samples = std::move(samples);
    return v;
}

Voice constant(float value, std::size_t n) { return voice(std::vector<float>(n, value)); }

// The left channel of `n` rendered frames.
std::vector<float> left(Mixer& m, std::size_t n) {
    // The fill of 9.0 lies outside the clamped output range, so a frame that render left unwritten
    // would show up in the comparison.
    std::vector<Frame> out(n, Frame{9.0f, 9.0f});
    m.render(out);
    std::vector<float> l;
    for (const Frame& f : out) l.push_back(f.left);
    return l;
}

using Floats = std::vector<float>;

TEST(Mixer, HandlesCarryGenerations) {
    Mixer m;
    const VoiceHandle a = m.play(constant(0.1f, 100));
    const VoiceHandle b = m.play(constant(0.1f, 100));
    EXPECT_EQ(a, (VoiceHandle{0, 0}));
    EXPECT_EQ(b, (VoiceHandle{1, 0}));
    m.stop(a);
    // Slot 0 was freed by stop and is used again with generation 1, so the old handle {0, 0} no
    // longer matches it.
    const VoiceHandle c = m.play(constant(0.5f, 100));
    EXPECT_EQ(c, (VoiceHandle{0, 1}));
    // The stale handle touches nothing.
    m.pause(a);
    // Had this reached the new voice in slot 0, the final render would give 0.0 instead of 0.5.
    m.set_gain(a, 0.0f);
    m.stop(a);
    m.stop(VoiceHandle{7, 0});
    EXPECT_EQ(m.voice_count(), 2u);
    m.stop(b);
    EXPECT_EQ(left(m, 1), Floats{0.5f});
}

TEST(Mixer, VoiceEndsAndIsSweptAtTheEndOfTheBuffer) {
    Mixer m;
    const VoiceHandle h = m.play(voice({0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(left(m, 5), (Floats{0.1f, 0.2f, 0.3f, 0.0f, 0.0f}));
    EXPECT_EQ(m.voice_count(), 0u);
    m.stop(h);  // already ended: nothing happens
    // The slot comes back one generation on, not two: the late stop did not free it a second time.
    EXPECT_EQ(m.play(voice({1.0f})), (VoiceHandle{0, 1}));
}

TEST(Mixer, EmptyRenderStillTidies) {
    Mixer m;
    m.play(voice({}));
    Voice looping_empty;
    // Looping does not keep a voice alive when it has no samples to return to.
    looping_empty.looping = true;
    m.play(looping_empty);
    m.play_music(voice({}));
    m.render({});
    EXPECT_EQ(m.voice_count(), 0u);
    EXPECT_FALSE(m.music().current.has_value());
}

TEST(Mixer, LoopingVoiceWrapsAndStays) {
    Mixer m;
    Voice v = voice({0.1f, 0.2f, 0.3f});
    v.looping = true;
    m.play(v);
    EXPECT_EQ(left(m, 7), (Floats{0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f}));
    EXPECT_EQ(m.voice_count(), 1u);
}

TEST(Mixer, PitchInterpolatesWithoutWrapping) {
    Mixer m;
    const VoiceHandle h = m.play(voice({0.0f, 1.0f}));
    for (float bad : {0.0f, -1.0f, NAN}) m.set_pitch(h, bad);
    m.set_pitch(h, 0.5f);
    // At pitch 0.5 the read positions are 0, 0.5, 1 and 1.5. The last lies beyond the final
    // sample, which is held at 1.0 instead of being blended with the first; position 2 ends the
    // voice.
    EXPECT_EQ(left(m, 5), (Floats{0.0f, 0.5f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(m.voice_count(), 0u);

    // Ignored pitches leave the voice at 1.0.
    Mixer n;
    // The valid 0.5 set on m would hide a bad pitch that had been stored, so this voice gets no
    // valid pitch afterwards.
    const VoiceHandle k = n.play(voice({0.25f, 0.5f}));
    n.set_pitch(k, -2.0f);
    EXPECT_EQ(left(n, 2), (Floats{0.25f, 0.5f}));
}

TEST(Mixer, FadesInAndOut) {
    Mixer m;
    Voice in = constant(1.0f, 6);
    in.fade_in = 4;
    m.play(in);
    // The level is frames played over fade length: 0/4, 1/4, 2/4, 3/4, then full.
    EXPECT_EQ(left(m, 6), (Floats{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));

    const VoiceHandle h = m.play(constant(1.0f, 100));
    m.fade_out(h, 4);
    // The fade ends the voice after four frames although 96 samples remain. The first voice ran
    // out in the previous render and adds nothing here.
    EXPECT_EQ(left(m, 6), (Floats{1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
    EXPECT_EQ(m.voice_count(), 0u);

    const VoiceHandle z = m.play(constant(1.0f, 100));
    m.fade_out(z, 0);
    EXPECT_EQ(left(m, 2), (Floats{0.0f, 0.0f}));
    EXPECT_EQ(m.voice_count(), 0u);
}

TEST(Mixer, PausedVoiceHoldsItsPlace) {
    Mixer m;
    const VoiceHandle h = m.play(voice({0.1f, 0.2f}));
    m.pause(h);
    // A pause gives silence without using up samples, and the sweep leaves the voice in place.
    EXPECT_EQ(left(m, 2), (Floats{0.0f, 0.0f}));
    m.resume(h);
    EXPECT_EQ(left(m, 3), (Floats{0.1f, 0.2f, 0.0f}));
}

TEST(Mixer, GainsPanMasterAndClamp) {
    Mixer m;
    Voice v = constant(0.8f, 10);
    v.bus = "sfx";
    v.pan = Pan{1.0f, 0.0f};
    const VoiceHandle h = m.play(v);
    std::vector<Frame> out(1);
    m.render(out);
    EXPECT_EQ(out[0], (Frame{0.8f, 0.0f}));

    m.set_master(2.0f);
    m.render(out);
    // 0.8 times 2.0 is 1.6, clamped to 1.0.
    EXPECT_EQ(out[0], (Frame{1.0f, 0.0f}));

    m.set_master(1.0f);
    m.set_bus_volume("sfx", 0.5f);
    // Bus names are case-sensitive: muting this one must leave "sfx" audible.
    m.set_bus_volume("SFX", 0.0f);
    m.set_gain(h, 0.5f);
    m.render(out);
    // 0.8 from the sample, times 0.5 for the bus, times 0.5 for the gain.
    EXPECT_EQ(out[0], (Frame{0.2f, 0.0f}));
    EXPECT_EQ(m.bus_volume("sfx"), 0.5f);
    EXPECT_EQ(m.bus_volume("musik"), 1.0f);

    // Silent master: voices still advance and end.
    m.set_master(0.0f);
    // Three of the ten samples are used up by now, so seven silent frames bring the voice exactly
    // to its end.
    EXPECT_EQ(left(m, 7), Floats(7, 0.0f));
    EXPECT_EQ(m.voice_count(), 0u);
}

TEST(Mixer, CrossfadeFromOneTrackToAnother) {
    Mixer m;
    m.play_music(constant(1.0f, 100));
    m.crossfade_music(constant(0.5f, 100), 4);
    EXPECT_FALSE(m.music().current.has_value());
    // Frame k of 4 is 1.0 * (1 - k/4) + 0.5 * k/4, so k = 1 gives 0.75 + 0.125 = 0.875.
    EXPECT_EQ(left(m, 3), (Floats{1.0f, 0.875f, 0.75f}));
    EXPECT_TRUE(m.music().fade.has_value());
    // The buffer in which the crossfade completes hands the music over at its end.
    EXPECT_EQ(left(m, 1), Floats{0.625f});
    EXPECT_FALSE(m.music().fade.has_value());
    ASSERT_TRUE(m.music().current.has_value());
    EXPECT_EQ(left(m, 2), (Floats{0.5f, 0.5f}));
}

TEST(Mixer, CrossfadeFromSilenceAndImmediateSwitch) {
    Mixer m;
    m.crossfade_music(constant(1.0f, 100), 4);
    EXPECT_EQ(left(m, 5), (Floats{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));

    m.crossfade_music(constant(0.5f, 100), 10);
    // A length of 0 drops the crossfade in progress and makes the new track current at once.
    m.crossfade_music(constant(0.25f, 100), 0);
    EXPECT_FALSE(m.music().fade.has_value());
    EXPECT_EQ(left(m, 1), Floats{0.25f});
}

TEST(Mixer, NewCrossfadeContinuesFromTheIncomingVoice) {
    Mixer m;
    m.play_music(constant(1.0f, 100));
    m.crossfade_music(voice({0.5f, 0.4f, 0.3f, 0.2f, 0.1f}), 8);
    (void)left(m, 2);
    m.crossfade_music(constant(0.0f, 100), 2);
    // Outgoing is the earlier incoming voice, from where it had got to.
    EXPECT_EQ(left(m, 3), (Floats{0.3f, 0.1f, 0.0f}));
}

TEST(Mixer, ContributionLooksUpBusAndAdvances) {
    Buses buses{{"sprache", 0.5f}};
    Voice v = voice({1.0f, 1.0f});
    v.bus = "sprache";
    v.fade_out = FadeOut{2, 0};
    EXPECT_EQ(contribution(v, buses), (Frame{0.5f, 0.5f}));
    EXPECT_EQ(v.position, 1u);
    EXPECT_EQ(v.played, 1u);
    EXPECT_EQ(v.fade_out->done, 1u);
    // One of two fade frames is done, so the level is 1/2: 1.0 * 0.5 for the bus * 0.5 for the
    // fade.
    EXPECT_EQ(contribution(v, buses), (Frame{0.25f, 0.25f}));
    EXPECT_EQ(contribution(v, buses), Frame{});
    EXPECT_EQ(v.played, 2u);  // an ended voice does not advance
}

}  // namespace
