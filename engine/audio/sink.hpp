#pragma once
// The sound output: one mixer shared between the game thread and the audio
// device's thread behind one lock, a stream on the default output device in its
// own format, and the adaptation of samples (44,100 Hz) and mixed frames to the
// device's rate, channel count and sample type.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/audio/mixer.hpp"
#include "engine/audio/wave.hpp"
#include "engine/core/result.hpp"

namespace engine_audio::sink {

using mixer::Mixer;
using mixer::VoiceHandle;
using wave::Frame;
using wave::Pan;
using wave::Sample;
using wave::Voice;

/// Sample types a device may take.
enum class SampleFormat : std::uint8_t { I16, I32, U16, F32, F64 };

/// The mixer behind its lock. An exception escaping a mixer call under the lock
/// marks it broken for good ("poisoned"): from then on the output is silent and
/// only `run_even_if_poisoned` still reaches the mixer.
class SharedMixer {
public:
    /// Runs `f(mixer)` under the lock; false (and nothing run) when poisoned.
    template <typename F>
    bool run(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (poisoned_) return false;
        return guarded(f);
    }

    /// Runs `f(mixer)` under the lock even when poisoned; false if it threw.
    template <typename F>
    bool run_even_if_poisoned(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return guarded(f);
    }

    bool poisoned() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return poisoned_;
    }

private:
    template <typename F>
    bool guarded(F& f) {
        try {
            f(mixer_);
            return true;
        } catch (...) {
            poisoned_ = true;
            return false;
        }
    }

    mutable std::mutex mutex_;
    bool poisoned_ = false;
    Mixer mixer_;
};

/// The samples resampled from 44,100 Hz to `rate` by linear interpolation that
/// holds the last sample; a copy when empty or when `rate` is 44,100 or 0.
std::vector<float> prepare_samples(std::span<const float> samples, std::uint32_t rate);

/// Device frames of a crossfade `seconds` long: rate * seconds rounded, 0 below 0 or NaN.
std::uint64_t crossfade_frames(std::uint32_t rate, float seconds);

std::int16_t to_i16(float v);
std::uint16_t to_u16(float v);
std::int32_t to_i32(float v);

/// Writes frames to an interleaved device buffer: even channels take `left`, odd
/// ones `right`; samples of a trailing partial frame are set to silence.
template <typename T>
void write_frames(std::span<const Frame> frames, std::uint32_t channels, std::span<T> out);

/// One device buffer: renders `out.size() / channels` frames under the lock into
/// `scratch` (silence when poisoned) and writes them in the device's type.
template <typename T>
void fill_buffer(SharedMixer& shared, std::vector<Frame>& scratch, std::uint32_t channels, std::span<T> out);

class AudioSink {
public:
    /// Opens the default output device and starts its stream. Every failure is
    /// WINDOW_UNAVAILABLE; nothing stays open after one.
    static engine_core::Result<AudioSink> open();

    AudioSink(AudioSink&&) noexcept;
    AudioSink& operator=(AudioSink&&) noexcept;
    ~AudioSink();

    /// The device's sample rate in Hz.
    std::uint32_t rate() const { return rate_; }
    /// The sample's data at the device rate; takes no lock.
    std::vector<float> prepare(const Sample& sample) const;

    /// Places the voice, even when the mixer is poisoned, so a handle always comes back.
    VoiceHandle play_voice(Voice voice);
    VoiceHandle play(const Sample& sample);
    VoiceHandle play_on(const Sample& sample, Pan pan, std::string bus);
    /// Crossfades the music to the sample (on `bus`, not looping) over `seconds`.
    void crossfade_music(const Sample& sample, std::string bus, float seconds);

    void stop(VoiceHandle handle);
    void pause(VoiceHandle handle);
    void resume(VoiceHandle handle);
    void fade_out(VoiceHandle handle, std::uint64_t frames);
    void set_voice_gain(VoiceHandle handle, float gain);
    void set_voice_loop(VoiceHandle handle, bool looping);
    void set_bus_volume(std::string_view bus, float gain);
    void set_master(float gain);

private:
    struct Stream;
    AudioSink(std::shared_ptr<SharedMixer> mixer, std::unique_ptr<Stream> stream, std::uint32_t rate);

    std::shared_ptr<SharedMixer> mixer_;
    std::unique_ptr<Stream> stream_;
    std::uint32_t rate_ = 0;
};

// ---- templates -------------------------------------------------------------------

namespace detail {
template <typename T>
T convert(float v) {
    if constexpr (std::is_same_v<T, float>) return v;
    else if constexpr (std::is_same_v<T, double>) return static_cast<double>(v);
    else if constexpr (std::is_same_v<T, std::int16_t>) return to_i16(v);
    else if constexpr (std::is_same_v<T, std::uint16_t>) return to_u16(v);
    else {
        static_assert(std::is_same_v<T, std::int32_t>, "unsupported device sample type");
        return to_i32(v);
    }
}
}  // namespace detail

template <typename T>
void write_frames(std::span<const Frame> frames, std::uint32_t channels, std::span<T> out) {
    const std::size_t c = channels == 0 ? 1 : channels;
    std::size_t i = 0;
    for (const Frame& frame : frames) {
        if (i + c > out.size()) break;
        for (std::size_t ch = 0; ch < c; ++ch) {
            out[i++] = detail::convert<T>(ch % 2 == 0 ? frame.left : frame.right);
        }
    }
    // The device buffer is not cleared for us; leftovers would be played as noise.
    for (; i < out.size(); ++i) out[i] = detail::convert<T>(0.0f);
}

template <typename T>
void fill_buffer(SharedMixer& shared, std::vector<Frame>& scratch, std::uint32_t channels, std::span<T> out) {
    const std::size_t c = channels == 0 ? 1 : channels;
    scratch.assign(out.size() / c, Frame{});
    if (!shared.run([&scratch](Mixer& m) { m.render(scratch); })) {
        std::fill(scratch.begin(), scratch.end(), Frame{});
    }
    write_frames<T>(scratch, channels, out);
}

}  // namespace engine_audio::sink
