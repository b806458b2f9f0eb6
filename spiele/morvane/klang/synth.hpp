#pragma once
// The two sound effects the game synthesises itself: the construction chime and
// the credit blip, carried at 16-bit resolution like the voice clips.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/audio/wave.hpp"

namespace morvane::synth {

using engine_audio::wave::Sample;

/// 10,584 samples (0.24 s): partials at 440, 660 and 880 Hz with a fast decay.
Sample built_chime();
/// 8,379 samples (0.19 s): two short notes, 784 Hz then 1047 Hz, each with its octave.
Sample credit_blip();
/// Each value v becomes round(clamp(v * 32767)) as 16 bits, read back as a 44,100 Hz sample.
Sample to_sample(std::span<const float> values);

/// The 16-bit form of `to_sample`.
std::vector<std::int16_t> to_pcm16(std::span<const float> values);

}  // namespace morvane::synth
