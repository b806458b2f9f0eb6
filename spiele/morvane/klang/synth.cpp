/*
 * Computes two short sounds as sums of sines under an exponential decay, and turns float buffers
 * into 16-bit samples. Both sounds end in to_sample, which goes through to_pcm16, so they carry
 * 16-bit rounding. No state is shared between calls.
 */
#include "spiele/morvane/klang/synth.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"

namespace morvane::synth {

namespace {

constexpr float kRate = 44100.0f;

/// 1 before the last 160 samples of a note of `length`, then falling linearly.
float tail_fade(std::uint32_t i, std::uint32_t length) {
    // The final sample still gets 1/160, not 0. length must be at least 160, since the unsigned
    // subtraction would otherwise wrap round.
    return i < length - 160 ? 1.0f : static_cast<float>(length - i) / 160.0f;
}

}  // namespace

std::vector<std::int16_t> to_pcm16(std::span<const float> values) {
    std::vector<std::int16_t> pcm;
    pcm.reserve(values.size());
    for (float v : values) {
        // Clamping comes before the cast, so 2.0 ends at 32767 and -2.0 at -32768.
        const float scaled = std::clamp(v * 32767.0f, -32768.0f, 32767.0f);
        pcm.push_back(engine_core::saturating_cast<std::int16_t>(std::round(scaled)));
    }
    return pcm;
}

Sample to_sample(std::span<const float> values) {
    const std::vector<std::int16_t> pcm = to_pcm16(values);
    return Sample::from_pcm(pcm, 1, engine_audio::wave::kSampleRate);
}

Sample built_chime() {
    constexpr std::uint32_t kLength = 10584;
    std::vector<float> values(kLength);
    for (std::uint32_t i = 0; i < kLength; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The weights add up to 1, so the peak stays within 0.5, and the sines start at 0, so the
        // chime begins without a jump.
        const float partials = 0.5f * std::sin(t * 2764.6016f) + 0.3f * std::sin(t * 4146.9023f) +
                               0.2f * std::sin(t * 5529.203f);
        values[i] = 0.5f * std::exp(-14.0f * t) * tail_fade(i, kLength) * partials;
    }
    return to_sample(values);
}

Sample credit_blip() {
    struct Note {
        std::uint32_t length;
        float decay;
        float omega_low;
        float omega_high;
    };
    constexpr Note kNotes[] = {{3528, 26.0f, 4926.0176f, 9852.035f}, {4851, 20.0f, 6578.495f, 13156.99f}};
    std::vector<float> values;
    values.reserve(8379);
    for (const Note& note : kNotes) {
        for (std::uint32_t i = 0; i < note.length; ++i) {
            // Time restarts with each note, so the second begins at phase zero just after the
            // first has faded down.
            const float t = static_cast<float>(i) / kRate;
            const float tone = 0.7f * std::sin(t * note.omega_low) + 0.3f * std::sin(t * note.omega_high);
            values.push_back(0.22f * std::exp(-note.decay * t) * tail_fade(i, note.length) * tone);
        }
    }
    return to_sample(values);
}

}  // namespace morvane::synth
