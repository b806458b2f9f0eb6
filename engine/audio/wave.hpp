#pragma once
// Sound data: mono samples at 44,100 Hz made from tones, seeded noise or 16-bit
// PCM, the stereo pan of a voice, the voice record the mixer plays, and a plain
// summing mixer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine_audio::wave {

/// Every sample of the system runs at this rate.
inline constexpr std::uint32_t kSampleRate = 44100;

struct Sample {
    /// One channel, full scale -1.0 to 1.0 (not enforced).
    std::vector<float> samples;

    static Sample sine(float frequency, float seconds, float amplitude);
    /// Starts on the positive level.
    static Sample square(float frequency, float seconds, float amplitude);
    /// Uniform noise in [-amplitude, amplitude] from a generator seeded with `seed`.
    static Sample noise_burst(std::uint64_t seed, float seconds, float amplitude);
    /// Interleaved 16-bit PCM mixed down to one channel and resampled to 44,100 Hz.
    /// A rate of 0 has no time base, so such input gives an empty sample.
    static Sample from_pcm(std::span<const std::int16_t> pcm, std::uint16_t channels, std::uint32_t rate);

    bool operator==(const Sample&) const = default;
};

/// The number of samples of a synthesised sound `seconds` long; 0 for a length
/// that is not positive (or NaN).
std::size_t synth_length(float seconds);

struct Pan {
    float left = 1.0f;
    float right = 1.0f;

    /// -1 is hard left, 0 the middle at full level on both sides, 1 hard right.
    static Pan from_position(float x);

    bool operator==(const Pan&) const = default;
};

struct Frame {
    float left = 0.0f;
    float right = 0.0f;

    bool operator==(const Frame&) const = default;
};

struct FadeOut {
    std::uint64_t length = 0;
    std::uint64_t done = 0;

    bool operator==(const FadeOut&) const = default;
};

struct Voice {
    /// The voice's own copy, already at the output rate.
    std::vector<float> samples;
    std::string bus;
    std::uint64_t position = 0;
    float fraction = 0.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    Pan pan;
    bool looping = false;
    bool paused = false;
    std::uint64_t played = 0;
    std::uint64_t fade_in = 0;
    std::optional<FadeOut> fade_out;

    /// The same voice, on the named bus.
    Voice on_bus(std::string name) &&;
    Voice on_bus(std::string name) const&;

    bool operator==(const Voice&) const = default;
};

/// Sums each voice's next sample into every output value, clamped to [-1, 1],
/// and drops the voices that have run out. Gain, pan, pitch and fades are not applied.
void mix(std::vector<Voice>& voices, std::span<float> out);

}  // namespace engine_audio::wave
