/*
 * Plays the mixer through SDL's default output device. SDL calls data_callback on its own thread,
 * which picks the sample type, renders the shared mixer and writes the result into the device
 * buffer. AudioSink's control calls reach the same mixer through SharedMixer, whose lock is where
 * the two threads meet. Samples are resampled to the device rate before that lock is taken, so the
 * callback does not wait for the conversion.
 */
#include "engine/audio/sink.hpp"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/float_cast.hpp"

namespace engine_audio::sink {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;

EngineError unavailable(std::string message) { return EngineError(ErrorCode::WindowUnavailable, std::move(message)); }

// The names SDL gives its sample formats in its headers.
std::string format_name(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_U8: return "AUDIO_U8";
        case AUDIO_S8: return "AUDIO_S8";
        case AUDIO_U16LSB: return "AUDIO_U16LSB";
        case AUDIO_S16LSB: return "AUDIO_S16LSB";
        case AUDIO_U16MSB: return "AUDIO_U16MSB";
        case AUDIO_S16MSB: return "AUDIO_S16MSB";
        case AUDIO_S32LSB: return "AUDIO_S32LSB";
        case AUDIO_S32MSB: return "AUDIO_S32MSB";
        case AUDIO_F32LSB: return "AUDIO_F32LSB";
        case AUDIO_F32MSB: return "AUDIO_F32MSB";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(format));
            return text;
        }
    }
}

// Accepts only formats in the machine's own byte order, since the callback writes native values.
// 8-bit and byte-swapped formats return false and leave out untouched.
bool device_format(SDL_AudioFormat format, SampleFormat& out) {
    switch (format) {
        case AUDIO_S16SYS: out = SampleFormat::I16; return true;
        case AUDIO_S32SYS: out = SampleFormat::I32; return true;
        case AUDIO_U16SYS: out = SampleFormat::U16; return true;
        case AUDIO_F32SYS: out = SampleFormat::F32; return true;
        default: return false;
    }
}

// Owned by the stream and touched only on the audio thread once the device runs.
struct CallbackState {
    // A reference of its own keeps the mixer alive until the device is closed, even when move
    // assignment replaces the sink's mixer_ before its stream_.
    std::shared_ptr<SharedMixer> mixer;
    // Kept between callbacks so its storage is reused.
    std::vector<Frame> scratch;
    std::uint32_t channels = 1;
    SampleFormat format = SampleFormat::F32;
};

// SDL gives the length in bytes: 4096 bytes of float are 1024 values, or 512 stereo frames.
template <typename T>
void fill_as(CallbackState& state, Uint8* stream, int len) {
    const std::size_t count = static_cast<std::size_t>(len) / sizeof(T);
    fill_buffer<T>(*state.mixer, state.scratch, state.channels, std::span<T>(reinterpret_cast<T*>(stream), count));
}

void data_callback(void* userdata, Uint8* stream, int len) {
    auto& state = *static_cast<CallbackState*>(userdata);
    if (len <= 0) return;
    try {
        switch (state.format) {
            case SampleFormat::I16: fill_as<std::int16_t>(state, stream, len); break;
            case SampleFormat::I32: fill_as<std::int32_t>(state, stream, len); break;
            case SampleFormat::U16: fill_as<std::uint16_t>(state, stream, len); break;
            case SampleFormat::F32: fill_as<float>(state, stream, len); break;
            case SampleFormat::F64: fill_as<double>(state, stream, len); break;
        }
    } catch (...) {
        // Nothing may leave the audio thread; this buffer plays silence.
        if (state.format == SampleFormat::U16) {
            // Unsigned samples rest at the midpoint 32768; zero bytes would be the lowest level,
            // not silence.
            auto* out = reinterpret_cast<std::uint16_t*>(stream);
            std::fill(out, out + static_cast<std::size_t>(len) / 2, std::uint16_t{32768});
        } else {
            std::memset(stream, 0, static_cast<std::size_t>(len));
        }
    }
}

}  // namespace

// Each output index is mapped back to a source position and blended between its two neighbours.
// Doubling the rate of {0, 1} gives source positions 0, 0.5, 1, 1.5 and the output 0, 0.5, 1, 1.
std::vector<float> prepare_samples(std::span<const float> s, std::uint32_t rate) {
    const std::size_t n = s.size();
    // Leaving early for empty input and rate 0 also protects the code below from n - 1 wrapping
    // and from division by a zero ratio.
    if (n == 0 || rate == wave::kSampleRate || rate == 0) return std::vector<float>(s.begin(), s.end());
    const double ratio = static_cast<double>(rate) / static_cast<double>(wave::kSampleRate);
    const auto count = engine_core::saturating_cast<std::size_t>(std::round(static_cast<double>(n) * ratio));
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i) / ratio;
        // Rounding the count up can put the last positions at or beyond the final sample, so both
        // indices are capped.
        const std::size_t k = std::min(engine_core::saturating_cast<std::size_t>(std::floor(x)), n - 1);
        const std::size_t k1 = std::min(k + 1, n - 1);
        const auto t = static_cast<float>(x - static_cast<double>(k));
        out[i] = (s[k1] - s[k]) * t + s[k];
    }
    return out;
}

// Half a second at 48000 Hz is 24000 frames. A result of 0 makes the mixer switch the music at
// once.
std::uint64_t crossfade_frames(std::uint32_t rate, float seconds) {
    const float frames = std::round(static_cast<float>(rate) * seconds);
    if (!(frames > 0.0f)) return 0;
    return engine_core::saturating_cast<std::uint64_t>(frames);
}

// Scaling by 32768 maps -1 exactly to the minimum and 0.5 to 16384; 1 would give 32768, one too
// many, and is clamped to 32767.
std::int16_t to_i16(float v) {
    return engine_core::saturating_cast<std::int16_t>(std::clamp(v * 32768.0f, -32768.0f, 32767.0f));
}

// Shifts the signed range up by half: -1 becomes 0, silence 32768 and full scale 65535.
std::uint16_t to_u16(float v) {
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(to_i16(v)) + 32768);
}

// Full scale gives 2147483648, one above the largest int32. A float cannot hold 2147483647, so the
// limit is left to the saturating cast rather than a float clamp.
std::int32_t to_i32(float v) { return engine_core::saturating_cast<std::int32_t>(v * 2147483648.0f); }

// ---- the device ------------------------------------------------------------------

struct AudioSink::Stream {
    // 0 means no device was opened, which is also what SDL returns on failure.
    SDL_AudioDeviceID device = 0;
    std::unique_ptr<CallbackState> state;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        // Closing waits for a running callback, so the state outlives its last use.
        if (device != 0) SDL_CloseAudioDevice(device);
        // Balances the SDL_InitSubSystem in open. SDL counts these references, so other users of
        // the audio subsystem keep it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

// Each early return after the stream object exists relies on its destructor to close whatever was
// opened so far.
engine_core::Result<AudioSink> AudioSink::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return unavailable("no default audio output device");
    // From here on the stream object owns the subsystem reference and any device.
    auto stream = std::make_unique<Stream>();

    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    char* device_name = nullptr;
    if (SDL_GetDefaultAudioInfo(&device_name, &wanted, 0) != 0) {
        // Some drivers cannot name their default format; ask for a common one and let
        // the device settle rate and channels.
        SDL_zero(wanted);
        wanted.freq = 48000;
        wanted.channels = 2;
        wanted.format = AUDIO_F32SYS;
    }
    // SDL allocates the name for the caller to free. It is not needed, because the device is
    // opened by null name, meaning the default.
    SDL_free(device_name);
    // A successful query may still leave these fields unset.
    if (wanted.freq <= 0) wanted.freq = 48000;
    if (wanted.channels == 0) wanted.channels = 2;

    SampleFormat format{};
    if (!device_format(wanted.format, format)) {
        return unavailable("unsupported audio sample format: " + format_name(wanted.format));
    }

    auto mixer = std::make_shared<SharedMixer>();
    stream->state = std::make_unique<CallbackState>();
    stream->state->mixer = mixer;
    stream->state->format = format;

    wanted.samples = 0;  // the driver's default buffer size
    wanted.callback = &data_callback;
    // The state lives on the heap, so this raw pointer stays valid when the sink is moved.
    wanted.userdata = stream->state.get();
    SDL_AudioSpec obtained;
    SDL_zero(obtained);
    // The sample type stays as asked (SDL converts if it must); rate and channels are the device's.
    stream->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                         SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                             SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (stream->device == 0) return unavailable(std::string("cannot build audio output stream: ") + SDL_GetError());
    if (obtained.freq <= 0) return unavailable("cannot build audio output stream: the device reports no sample rate");

    // SDL opens a device paused, so the channel count and scratch space can be set here before the
    // first callback reads them.
    stream->state->channels = std::max<std::uint32_t>(obtained.channels, 1);
    // One callback normally asks for this many frames, so reserving them now spares the audio
    // thread an allocation.
    stream->state->scratch.reserve(obtained.samples);

    SDL_PauseAudioDevice(stream->device, 0);
    if (SDL_GetAudioDeviceStatus(stream->device) != SDL_AUDIO_PLAYING) {
        return unavailable(std::string("cannot start audio output stream: ") + SDL_GetError());
    }
    const auto rate = static_cast<std::uint32_t>(obtained.freq);
    return AudioSink(std::move(mixer), std::move(stream), rate);
}

AudioSink::AudioSink(std::shared_ptr<SharedMixer> mixer, std::unique_ptr<Stream> stream, std::uint32_t rate)
    : mixer_(std::move(mixer)), stream_(std::move(stream)), rate_(rate) {}

// Defaulted here, where Stream is complete, because unique_ptr needs the full type to destroy it.
AudioSink::AudioSink(AudioSink&&) noexcept = default;
AudioSink& AudioSink::operator=(AudioSink&&) noexcept = default;
AudioSink::~AudioSink() = default;

// Voices hold data at the device rate, so pitch 1 plays at the sample's natural speed and one
// mixer frame is one device frame.
std::vector<float> AudioSink::prepare(const Sample& sample) const { return prepare_samples(sample.samples, rate_); }

// On a poisoned mixer the voice still takes a slot and gets a real handle, but nothing is heard.
VoiceHandle AudioSink::play_voice(Voice voice) {
    // A handle that no slot can match, should even placing the voice fail.
    VoiceHandle handle{UINT32_MAX, UINT32_MAX};
    mixer_->run_even_if_poisoned([&](Mixer& m) { handle = m.play(std::move(voice)); });
    return handle;
}

VoiceHandle AudioSink::play(const Sample& sample) {
    Voice voice;
    voice.samples = prepare(sample);
    return play_voice(std::move(voice));
}

VoiceHandle AudioSink::play_on(const Sample& sample, Pan pan, std::string bus) {
    Voice voice;
    voice.samples = prepare(sample);
    voice.pan = pan;
    voice.bus = std::move(bus);
    return play_voice(std::move(voice));
}

// The length is converted with the device rate because the mixer counts output frames. On a
// poisoned mixer the request is dropped.
void AudioSink::crossfade_music(const Sample& sample, std::string bus, float seconds) {
    Voice voice;
    voice.samples = prepare(sample);
    voice.bus = std::move(bus);
    const std::uint64_t frames = crossfade_frames(rate_, seconds);
    mixer_->run([&](Mixer& m) { m.crossfade_music(std::move(voice), frames); });
}

// Like the setters below, this ignores the result of run, so on a poisoned mixer the call has no
// effect.
void AudioSink::stop(VoiceHandle h) {
    mixer_->run([h](Mixer& m) { m.stop(h); });
}
void AudioSink::pause(VoiceHandle h) {
    mixer_->run([h](Mixer& m) { m.pause(h); });
}
void AudioSink::resume(VoiceHandle h) {
    mixer_->run([h](Mixer& m) { m.resume(h); });
}
// The length is in device frames: one second is rate() frames.
void AudioSink::fade_out(VoiceHandle h, std::uint64_t frames) {
    mixer_->run([h, frames](Mixer& m) { m.fade_out(h, frames); });
}
void AudioSink::set_voice_gain(VoiceHandle h, float gain) {
    mixer_->run([h, gain](Mixer& m) { m.set_gain(h, gain); });
}
void AudioSink::set_voice_loop(VoiceHandle h, bool looping) {
    mixer_->run([h, looping](Mixer& m) { m.set_loop(h, looping); });
}
void AudioSink::set_bus_volume(std::string_view bus, float gain) {
    // The view can be captured without a copy because run calls the lambda before it returns.
    mixer_->run([bus, gain](Mixer& m) { m.set_bus_volume(bus, gain); });
}
void AudioSink::set_master(float gain) {
    mixer_->run([gain](Mixer& m) { m.set_master(gain); });
}

}  // namespace engine_audio::sink
