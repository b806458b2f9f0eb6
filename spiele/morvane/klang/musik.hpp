#pragma once
// The game's two 16-second music loops, calm and battle: 120 beats per minute,
// eight bars over a four-chord progression played twice, with a pad, a bass line
// and noise percussion. Synthesised when something first plays or asks for one,
// so help, usage errors and silent headless tools never pay for them.

#include <optional>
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
/// One loop, synthesised by `make` on its first use and kept from then on.
class MusicLoop {
public:
    explicit MusicLoop(Sample (*make)()) : make_(make) {}

    /// The loop's samples; the first call synthesises them.
    const Sample& get() {
        if (!sample_) sample_.emplace(make_());
        return *sample_;
    }
    /// True once the loop has been synthesised.
    bool ready() const { return sample_.has_value(); }

private:
    Sample (*make_)();
    std::optional<Sample> sample_;
};

/// Fades both ends over 40 ms (when the buffer is long enough), then 16-bit rounding.
Sample to_loop_sample(std::vector<float> buffer);

}  // namespace morvane::musik
