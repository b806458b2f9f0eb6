/*
 * Makes mono samples at one fixed rate, from formulas, a seeded generator or PCM, and sums voices
 * into a buffer. The synthesised sounds take their length from synth_length, which turns unusable
 * durations into 0, so their loops need no checks of their own. PCM is first scaled and mixed to
 * one channel, then resampled if needed. The makers keep no state between calls, while mix moves
 * the voices it is given forward and removes the finished ones.
 */
#include "engine/audio/wave.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/float_cast.hpp"
#include "engine/core/pcg32.hpp"

namespace engine_audio::wave {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Has to stay equal to kSampleRate: resample divides a remainder modulo kSampleRate by it to get a
// weight below 1.
constexpr float kRateF = 44100.0f;

// The divisor maps -32768 to exactly -1.0, while 32767 stays just under 1.0.
float pcm_value(std::int16_t s) { return static_cast<float>(s) / 32768.0f; }

/// Linear resampling of mono data from `rate` to 44,100; `rate` is not 0.
std::vector<float> resample(const std::vector<float>& mono, std::uint32_t rate) {
    // In 32 bits the product with 44,100 would wrap from 97,392 samples on.
    const std::uint64_t n = mono.size();
    // Rounded down, so very short input may give nothing. Empty input gives 0 too, which keeps
    // mono[n - 1] below from being reached.
    const std::uint64_t out_count = (n * kSampleRate) / rate;
    std::vector<float> out;
    out.reserve(out_count);
    for (std::uint64_t i = 0; i < out_count; ++i) {
        // The position is counted in whole 44,100ths of a source sample, so no rounding builds up.
        // With rate 22050 and i = 3, pos is 66150, k is 1 and t is 0.5: halfway between samples 1
        // and 2.
        const std::uint64_t pos = i * rate;
        const std::uint64_t k = pos / kSampleRate;
        const float t = static_cast<float>(pos % kSampleRate) / kRateF;
        if (k + 1 < n) {
            out.push_back(t * mono[k + 1] + (1.0f - t) * mono[k]);
        } else {
            out.push_back(mono[n - 1]);
        }
    }
    return out;
}

}  // namespace

std::size_t synth_length(float seconds) {
    const float n = std::round(seconds * kRateF);
    // Written as a negation so that NaN, which fails the comparison, also gives 0.
    if (!(n > 0.0f)) return 0;
    // A plain cast of a float too large for size_t would be undefined behaviour.
    return engine_core::saturating_cast<std::size_t>(n);
}

Sample Sample::sine(float frequency, float seconds, float amplitude) {
    Sample out;
    const std::size_t n = synth_length(seconds);
    out.samples.resize(n);
    const float omega = frequency * kTwoPi;
    for (std::size_t i = 0; i < n; ++i) {
        // The phase is worked out from i each time, so rounding errors do not add up as they would
        // in a running sum.
        out.samples[i] = std::sin((static_cast<float>(i) / kRateF) * omega) * amplitude;
    }
    return out;
}

Sample Sample::square(float frequency, float seconds, float amplitude) {
    Sample out;
    const std::size_t n = synth_length(seconds);
    out.samples.resize(n);
    // At frequency 0 the period is infinite, i / period is 0 and the whole sound stays at
    // amplitude.
    const float period = kRateF / frequency;
    for (std::size_t i = 0; i < n; ++i) {
        const float m = static_cast<float>(i) / period;
        const float t = m - std::trunc(m);
        out.samples[i] = t < 0.5f ? amplitude : -amplitude;
    }
    return out;
}

Sample Sample::noise_burst(std::uint64_t seed, float seconds, float amplitude) {
    Sample out;
    const std::size_t n = synth_length(seconds);
    if (!std::isfinite(amplitude)) {
        out.samples.assign(n, 0.0f);
        return out;
    }
    const float twice = 2.0f * amplitude;
    // Catches zero, negative amplitudes and finite ones whose double overflows. They leave no
    // usable noise range and give a constant level instead.
    if (!(std::isfinite(twice) && twice > 0.0f)) {
        out.samples.assign(n, -amplitude);
        return out;
    }
    engine_core::pcg32::Pcg32 rng(seed);
    out.samples.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float u = rng.next_f32();
        const float v = u * twice - amplitude;
        // Keeps the upper bound even if rounding lands just above it.
        out.samples[i] = v > amplitude ? amplitude : v;
    }
    return out;
}

Sample Sample::from_pcm(std::span<const std::int16_t> pcm, std::uint16_t channels, std::uint32_t rate) {
    Sample out;
    if (channels == 1 && rate == kSampleRate) {
        out.samples.reserve(pcm.size());
        for (std::int16_t s : pcm) out.samples.push_back(pcm_value(s));
        return out;
    }
    std::vector<float> mono;
    if (channels == 2) {
        if (pcm.size() < 2) return out;
        mono.reserve(pcm.size() / 2);
        // Testing i + 1 drops a lone last value that has no partner.
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
            mono.push_back((pcm_value(pcm[i]) + pcm_value(pcm[i + 1])) * 0.5f);
        }
    } else {
        if (pcm.empty()) return out;
        mono.reserve(pcm.size());
        for (std::int16_t s : pcm) mono.push_back(pcm_value(s));
    }
    // resample divides by the rate, so 0 has to leave before it.
    if (rate == 0) return out;
    out.samples = resample(mono, rate);
    return out;
}

Pan Pan::from_position(float x) {
    // clamp would pass NaN through, so it is settled first as the middle.
    if (std::isnan(x)) return Pan{1.0f, 1.0f};
    const float c = std::clamp(x, -1.0f, 1.0f);
    // The side turned towards stays at full level and the other falls: x = 0.5 gives left 0.5, and
    // right 1.5 cut to 1.0.
    return Pan{std::min(1.0f - c, 1.0f), std::min(1.0f + c, 1.0f)};
}

// Called on a temporary, this moves the samples along; the const overload below copies them and
// leaves the original untouched.
Voice Voice::on_bus(std::string name) && {
    bus = std::move(name);
    return std::move(*this);
}

Voice Voice::on_bus(std::string name) const& {
    Voice copy = *this;
    copy.bus = std::move(name);
    return copy;
}

void mix(std::vector<Voice>& voices, std::span<float> out) {
    for (float& value : out) {
        float sum = 0.0f;
        for (Voice& voice : voices) {
            if (voice.position < voice.samples.size()) {
                sum += voice.samples[voice.position];
                voice.position += 1;
            }
        }
        value = std::clamp(sum, -1.0f, 1.0f);
    }
    // Runs after the whole buffer, so the vector does not change while it is iterated. An empty
    // buffer still removes voices that had already ended.
    std::erase_if(voices, [](const Voice& voice) { return voice.position >= voice.samples.size(); });
}

}  // namespace engine_audio::wave
