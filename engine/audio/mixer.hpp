#pragma once
// The sound engine: sound effects in a table of slots addressed by generation-
// checked handles, one music voice with an optional linear crossfade, named bus
// gains and a master gain, rendered into stereo frames. It knows nothing of
// devices, threads or sample rates: every length here is in frames of the output,
// and its owner serialises every call.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/wave.hpp"

namespace engine_audio::mixer {

using wave::Frame;
using wave::Voice;

/// A playing sound effect: the slot index and the slot's generation when placed.
struct VoiceHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    bool operator==(const VoiceHandle&) const = default;
};

/// Bus name to gain; names are compared byte for byte.
using Buses = std::map<std::string, float, std::less<>>;

struct Slot {
    std::optional<Voice> voice;
    /// Grows (wrapping) each time the slot's voice is removed.
    std::uint32_t generation = 0;
};

struct Crossfade {
    Voice from;
    Voice to;
    /// Never 0.
    std::uint64_t length = 1;
    std::uint64_t done = 0;
};

/// At most one of the two is present.
struct Music {
    std::optional<Voice> current;
    std::optional<Crossfade> fade;
};

/// The frame one voice adds to the current output frame; advances the voice by one frame.
Frame contribution(Voice& voice, const Buses& buses);

class Mixer {
public:
    Mixer() = default;

    /// Places the voice in the most recently freed slot, or in a new one.
    VoiceHandle play(Voice voice);

    // Per-voice operations; a handle whose slot no longer holds its voice is ignored.
    void stop(VoiceHandle handle);
    void pause(VoiceHandle handle);
    void resume(VoiceHandle handle);
    /// Starts (or restarts) a fade-out of `frames` frames.
    void fade_out(VoiceHandle handle, std::uint64_t frames);
    void set_gain(VoiceHandle handle, float gain);
    void set_loop(VoiceHandle handle, bool looping);
    /// Only values greater than 0 are taken.
    void set_pitch(VoiceHandle handle, float pitch);

    /// Replaces the music at once, discarding any crossfade.
    void play_music(Voice voice);
    /// Fades linearly from the playing music (or silence) to `voice` over `frames`;
    /// 0 frames is `play_music`.
    void crossfade_music(Voice voice, std::uint64_t frames);

    /// The bus's gain; 1.0 for a bus never given one.
    float bus_volume(std::string_view name) const;
    void set_bus_volume(std::string_view name, float gain);
    float master() const { return master_; }
    void set_master(float gain) { master_ = gain; }

    /// Slots holding a voice, paused ones included; music not counted.
    std::size_t voice_count() const;
    const Music& music() const { return music_; }

    /// Overwrites every frame of `out`, then frees finished voices and settles the music.
    void render(std::span<Frame> out);

private:
    Voice* find(VoiceHandle handle);
    void release(std::uint32_t index);
    void tidy();

    Music music_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    Buses buses_;
    float master_ = 1.0f;
};

}  // namespace engine_audio::mixer
