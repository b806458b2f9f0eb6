/*
 * Mixes two looping music tracks in memory from tables of chords, lengths and levels. render lays
 * a decaying pad, bass notes and noise hits for eight bars into one float buffer; to_loop_sample
 * then fades the ends and passes the buffer on for 16-bit conversion. The tables and render share
 * a grid of 88,200 samples per bar, so the lengths in a Track have to fit it. Nothing is cached
 * here, so each call synthesises its track afresh.
 */
#include "spiele/morvane/klang/musik.hpp"

#include <array>
#include <cmath>
#include <cstdint>

#include "spiele/morvane/klang/synth.hpp"

namespace morvane::musik {

namespace {

constexpr float kRate = 44100.0f;
constexpr float kTwoPi = 6.2831855f;
// Two seconds at 44,100 samples a second; eight bars make exactly kLoopSamples (8 * 88,200 =
// 705,600).
constexpr std::size_t kBarSamples = 88200;

struct Chord {
    float bass;
    std::array<float, 3> freq;
    std::array<float, 3> weight;
};

// Lengths count samples, the *_seconds fields seconds. notes_per_bar * note_length has to equal
// kBarSamples, as 4 * 22,050 and 8 * 11,025 do, because render spaces the notes by note_length
// alone.
struct Track {
    std::array<Chord, 4> chords;
    std::size_t pad_length;
    float pad_gain;
    std::uint32_t notes_per_bar;
    std::size_t note_length;
    float bass_gain;
    std::uint64_t seed_base;
    std::uint64_t seed_per_bar;
    float hat_seconds;
    float hat_gain;
    float thump_seconds;
    float thump_gain;
};

// The weights add up to 1, so the three sines of a chord together stay within pad_gain.
constexpr std::array<float, 3> kWeights{0.5f, 0.32f, 0.18f};

// A pad of 114,660 samples lasts 2.6 s, so each chord rings 0.6 s into the bar after it.
constexpr Track kRuhe{
    {{{110.0f, {220.0f, 261.63f, 329.63f}, kWeights},
      {87.31f, {174.61f, 220.0f, 261.63f}, kWeights},
      {130.81f, {261.63f, 329.63f, 392.0f}, kWeights},
      {98.0f, {196.0f, 246.94f, 293.66f}, kWeights}}},
    114660, 0.2f, 4, 22050, 0.26f, 0, 17, 0.04f, 0.05f, 0.1f, 0.1f};

// Here the pad ends after 1.8 s, before its bar does. The seeds run from 500 to 710, clear of the
// 0 to 122 that kRuhe uses.
constexpr Track kKampf{
    {{{110.0f, {220.0f, 261.63f, 329.63f}, kWeights},
      {110.0f, {220.0f, 293.66f, 349.23f}, kWeights},
      {87.31f, {174.61f, 220.0f, 277.18f}, kWeights},
      {98.0f, {196.0f, 246.94f, 311.13f}, kWeights}}},
    79380, 0.16f, 8, 11025, 0.24f, 500, 29, 0.05f, 0.09f, 0.09f, 0.16f};

float tone(float t, float frequency) { return std::sin(t * frequency * kTwoPi); }

// Every pad and bass note of a chord row sounds the same in each bar that uses the
// row, so each term is computed once per row and added wherever the row plays; the
// additions keep their order, so the loop is the same as summing note by note.
Sample render(const Track& track) {
    std::vector<float> buf(kLoopSamples, 0.0f);

    std::vector<float> pad_envelope(track.pad_length);
    for (std::size_t g = 0; g < track.pad_length; ++g) {
        const float t = static_cast<float>(g) / kRate;
        // The attack climbs from 0 over 1,323 samples (30 ms), so a pad entering in mid-loop
        // starts without a jump.
        const float rise = g < 1323 ? static_cast<float>(g) / 1323.0f : 1.0f;
        pad_envelope[g] = track.pad_gain * std::exp(-1.6f * t) * rise;
    }
    std::vector<float> bass_envelope(track.note_length);
    for (std::size_t k = 0; k < track.note_length; ++k) {
        const float t = static_cast<float>(k) / kRate;
        const float rise = k < 441 ? static_cast<float>(k) / 441.0f : 1.0f;
        bass_envelope[k] = track.bass_gain * std::exp(-3.5f * t) * rise;
    }

    std::array<std::vector<float>, 4> pads;
    std::array<std::vector<float>, 4> basses;
    for (std::size_t row = 0; row < 4; ++row) {
        const Chord& c = track.chords[row];
        pads[row].resize(track.pad_length);
        for (std::size_t g = 0; g < track.pad_length; ++g) {
            const float t = static_cast<float>(g) / kRate;
            const float voices = c.weight[0] * tone(t, c.freq[0]) + c.weight[1] * tone(t, c.freq[1]) +
                                 c.weight[2] * tone(t, c.freq[2]);
            pads[row][g] = pad_envelope[g] * voices;
        }
        const float octave = 2.0f * c.bass;
        basses[row].resize(track.note_length);
        for (std::size_t k = 0; k < track.note_length; ++k) {
            const float t = static_cast<float>(k) / kRate;
            basses[row][k] = bass_envelope[k] * (0.7f * tone(t, c.bass) + 0.3f * tone(t, octave));
        }
    }

    for (std::size_t i = 0; i < 8; ++i) {
        const std::vector<float>& pad = pads[i % 4];
        const std::vector<float>& bass = basses[i % 4];
        const std::size_t b = kBarSamples * i;

        // A pad longer than a bar adds onto the next one. In the last bar the bound on b + g cuts
        // it at the buffer's end; its tail does not wrap to the start.
        for (std::size_t g = 0; g < pad.size() && b + g < buf.size(); ++g) buf[b + g] += pad[g];

        for (std::uint32_t j = 0; j < track.notes_per_bar; ++j) {
            const std::size_t n = b + j * track.note_length;
            for (std::size_t k = 0; k < bass.size() && n + k < buf.size(); ++k) buf[n + k] += bass[k];

            // seed_per_bar exceeds notes_per_bar in both tables, so no two notes of a track share
            // a seed: in kRuhe bar 0 ends at 3 and bar 1 starts at 17.
            const std::uint64_t seed = track.seed_per_bar * i + j + track.seed_base;
            const bool hat = (j % 2) == 1;
            const Sample s = Sample::noise_burst(seed, hat ? track.hat_seconds : track.thump_seconds, 1.0f);
            const float gain = hat ? track.hat_gain : track.thump_gain;
            for (std::size_t k = 0; k < s.samples.size() && n + k < buf.size(); ++k) {
                const float t = static_cast<float>(k) / kRate;
                // The hat keeps the raw noise, while the thump averages each sample with the one
                // before, which dulls it. Sample 0 has no predecessor and is taken alone.
                if (hat) {
                    buf[n + k] += gain * std::exp(-130.0f * t) * s.samples[k];
                } else if (k == 0) {
                    buf[n] += gain * s.samples[0];
                } else {
                    buf[n + k] += gain * std::exp(-55.0f * t) * 0.5f * (s.samples[k] + s.samples[k - 1]);
                }
            }
        }
    }
    return to_loop_sample(std::move(buf));
}

}  // namespace

Sample to_loop_sample(std::vector<float> buffer) {
    const std::size_t n = buffer.size();
    if (n > 3528) {
        // Above 3,528 samples the two ramps of 1,764 cannot overlap. Index 0 gives f = 0, so the
        // first and last samples become zero and the loop joins without a step.
        for (std::size_t i = 0; i < 1764; ++i) {
            const float f = static_cast<float>(i) / 1764.0f;
            buffer[i] *= f;
            buffer[n - 1 - i] *= f;
        }
    }
    return synth::to_sample(buffer);
}

Sample ruhe_track() { return render(kRuhe); }
Sample kampf_track() { return render(kKampf); }

}  // namespace morvane::musik
