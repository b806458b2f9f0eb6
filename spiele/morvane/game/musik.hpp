#pragma once
// The game's two 16-second music loops, calm and battle: 120 beats per minute,
// eight bars over a four-chord progression played twice, with a pad, a bass line
// and noise percussion. Synthesised once when the game object is built.

#include <vector>

#include "engine/audio/wave.hpp"

namespace morvane::musik {

using engine_audio::wave::Sample;

/// Samples in one loop: 16 s at 44,100 per second.
inline constexpr std::size_t kLoopSamples = 705600;

/// The calm loop.
Sample ruhe_track();
/// The battle loop.
Sample kampf_track();
/// Fades both ends over 40 ms (when the buffer is long enough), then 16-bit rounding.
Sample to_loop_sample(std::vector<float> buffer);

}  // namespace morvane::musik
