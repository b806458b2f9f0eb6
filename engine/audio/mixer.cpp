/*
 * Mixes voices one output frame at a time: render sums what the occupied slots and the music
 * contribute, applies the master gain and clamps the result. While a buffer is being rendered only
 * the cursors and fade counters move; tidy frees slots and promotes a completed crossfade after
 * the last frame. Calls that take a handle go through find, so a stale handle changes nothing.
 * Freed indices wait in free_ for play to reuse, with a new generation.
 */
#include "engine/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/float_cast.hpp"

namespace engine_audio::mixer {
namespace {

// Linear ramps, multiplied when both run. A fade-in of 4 frames gives 0, 0.25, 0.5, 0.75, then 1;
// a fade-out of 4 gives 1, 0.75, 0.5, 0.25, then 0.
float fade_factor(const Voice& v) {
    float f = 1.0f;
    if (v.fade_in != 0 && v.played < v.fade_in) {
        f = static_cast<float>(v.played) / static_cast<float>(v.fade_in);
    }
    if (v.fade_out) {
        const auto& out = *v.fade_out;
        // A zero-length fade-out is silent at once and never reaches the division.
        const float g = (out.length != 0 && out.done < out.length)
                            ? static_cast<float>(out.length - out.done) / static_cast<float>(out.length)
                            : 0.0f;
        f = f * g;
    }
    return f;
}

// Moves the read cursor by pitch, keeping the part below one sample in fraction. From 0 at pitch
// 1.5 the cursor goes to 1 with fraction 0.5, then to 3 with fraction 0. The samples must not be
// empty, or n - 1 and the modulo break; contribution returns early in that case.
void advance(Voice& v) {
    const std::uint64_t n = v.samples.size();
    if (v.pitch == 1.0f) {
        const std::uint64_t old = v.position;
        ++v.position;
        if (v.looping && old >= n - 1) v.position = 0;
        return;
    }
    const float x = v.pitch + v.fraction;
    const float w = std::floor(x);
    const auto step = engine_core::saturating_cast<std::uint64_t>(w);
    // Saturate instead of wrapping, so a huge pitch ends a voice rather than restarting it.
    v.position = step > std::numeric_limits<std::uint64_t>::max() - v.position
                     ? std::numeric_limits<std::uint64_t>::max()
                     : v.position + step;
    v.fraction = x - w;
    // The remainder is what repeated subtraction would leave, without the loop.
    if (v.looping && v.position >= n) v.position %= n;
}

// A completed fade-out ends even a looping voice, so it is tested first. Otherwise a looping voice
// ends only if it has no samples.
bool finished(const Voice& v) {
    if (v.fade_out && v.fade_out->done >= v.fade_out->length) return true;
    if (v.looping) return v.samples.empty();
    return v.position >= v.samples.size();
}

}  // namespace

Frame contribution(Voice& v, const Buses& buses) {
    // Returning before any counter moves freezes position, fade-in and fade-out together until
    // resume.
    if (v.paused) return {};
    const std::uint64_t n = v.samples.size();
    if (v.position >= n) return {};

    float s;
    if (v.pitch == 1.0f) {
        s = v.samples[v.position];
    } else {
        const float a = v.samples[v.position];
        // The last sample has no successor, so it is held instead of reading past the end.
        const float b = v.position + 1 < n ? v.samples[v.position + 1] : a;
        s = b * v.fraction + a * (1.0f - v.fraction);
    }
    const auto bus = buses.find(std::string_view(v.bus));
    const float g = bus == buses.end() ? 1.0f : bus->second;
    // Taken before the counters step, so a fade-in starts at 0 and a fade-out starts at full gain.
    const float f = fade_factor(v);
    ++v.played;
    advance(v);
    if (v.fade_out) ++v.fade_out->done;
    const float value = ((s * v.gain) * f) * g;
    return Frame{v.pan.left * value, v.pan.right * value};
}

VoiceHandle Mixer::play(Voice voice) {
    if (!free_.empty()) {
        const std::uint32_t index = free_.back();
        free_.pop_back();
        slots_[index].voice = std::move(voice);
        return VoiceHandle{index, slots_[index].generation};
    }
    const auto index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(Slot{std::move(voice), 0});
    // Room for every index to come back, so the sweep on the audio thread never allocates.
    free_.reserve(slots_.capacity());
    return VoiceHandle{index, 0};
}

// The pointer goes into slots_, so it must not be kept across a play, which may reallocate the
// vector.
Voice* Mixer::find(VoiceHandle handle) {
    if (handle.index >= slots_.size()) return nullptr;
    Slot& slot = slots_[handle.index];
    if (slot.generation != handle.generation || !slot.voice) return nullptr;
    return &*slot.voice;
}

// The slot must hold a voice: releasing an empty one would list its index twice and let two later
// voices claim the same slot. Raising the generation is what makes handles already given out
// stale.
void Mixer::release(std::uint32_t index) {
    slots_[index].voice.reset();
    ++slots_[index].generation;
    free_.push_back(index);
}

void Mixer::stop(VoiceHandle handle) {
    if (find(handle) != nullptr) release(handle.index);
}

void Mixer::pause(VoiceHandle handle) {
    if (Voice* v = find(handle)) v->paused = true;
}

void Mixer::resume(VoiceHandle handle) {
    if (Voice* v = find(handle)) v->paused = false;
}

// A length of 0 silences the voice from the next frame, and the next tidy removes it.
void Mixer::fade_out(VoiceHandle handle, std::uint64_t frames) {
    if (Voice* v = find(handle)) v->fade_out = wave::FadeOut{frames, 0};
}

void Mixer::set_gain(VoiceHandle handle, float gain) {
    if (Voice* v = find(handle)) v->gain = gain;
}

void Mixer::set_loop(VoiceHandle handle, bool looping) {
    if (Voice* v = find(handle)) v->looping = looping;
}

void Mixer::set_pitch(VoiceHandle handle, float pitch) {
    // Written as a negation so that NaN is refused too.
    if (!(pitch > 0.0f)) return;
    if (Voice* v = find(handle)) v->pitch = pitch;
}

void Mixer::play_music(Voice voice) {
    music_.fade.reset();
    music_.current = std::move(voice);
}

void Mixer::crossfade_music(Voice voice, std::uint64_t frames) {
    // A zero length would make render divide by zero.
    if (frames == 0) {
        play_music(std::move(voice));
        return;
    }
    // With no music playing, this default voice is the silence the new music fades in from.
    Voice outgoing;
    if (music_.fade) {
        // During a running crossfade its incoming voice becomes the outgoing one, at its current
        // position, and the older voice is dropped.
        outgoing = std::move(music_.fade->to);
    } else if (music_.current) {
        outgoing = std::move(*music_.current);
    }
    music_.current.reset();
    music_.fade = Crossfade{std::move(outgoing), std::move(voice), frames, 0};
}

float Mixer::bus_volume(std::string_view name) const {
    const auto it = buses_.find(name);
    return it == buses_.end() ? 1.0f : it->second;
}

void Mixer::set_bus_volume(std::string_view name, float gain) {
    const auto it = buses_.find(name);
    if (it != buses_.end()) {
        it->second = gain;
    } else {
        buses_.emplace(std::string(name), gain);
    }
}

std::size_t Mixer::voice_count() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.voice.has_value(); }));
}

void Mixer::render(std::span<Frame> out) {
    for (Frame& frame : out) {
        Frame sum;
        for (Slot& slot : slots_) {
            if (!slot.voice) continue;
            const Frame c = contribution(*slot.voice, buses_);
            sum.left += c.left;
            sum.right += c.right;
        }
        if (music_.fade) {
            Crossfade& fade = *music_.fade;
            // With length 4, u runs 0, 0.25, 0.5, 0.75. The fade can end in mid-buffer while tidy
            // waits for the buffer's end, so the cap holds u at 1 for the remaining frames.
            const float u = std::min(static_cast<float>(fade.done) / static_cast<float>(fade.length), 1.0f);
            const Frame a = contribution(fade.from, buses_);
            const Frame b = contribution(fade.to, buses_);
            ++fade.done;
            sum.left += a.left * (1.0f - u) + b.left * u;
            sum.right += a.right * (1.0f - u) + b.right * u;
        } else if (music_.current) {
            const Frame c = contribution(*music_.current, buses_);
            sum.left += c.left;
            sum.right += c.right;
        }
        frame.left = std::clamp(master_ * sum.left, -1.0f, 1.0f);
        frame.right = std::clamp(master_ * sum.right, -1.0f, 1.0f);
    }
    tidy();
}

void Mixer::tidy() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].voice && finished(*slots_[i].voice)) release(i);
    }
    if (music_.fade && music_.fade->done >= music_.fade->length) {
        // The promoted voice keeps its position, so the music carries on without a jump. Promotion
        // comes before the end check below, so music that ran out during the fade is dropped in
        // the same pass.
        music_.current = std::move(music_.fade->to);
        music_.fade.reset();
    }
    if (music_.current && music_.current->position >= music_.current->samples.size()) {
        music_.current.reset();
    }
}

}  // namespace engine_audio::mixer
