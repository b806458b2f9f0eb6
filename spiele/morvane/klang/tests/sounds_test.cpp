/*
 * Guards the synthesised audio against unintended change: each sound is compared with a stored
 * length, end samples and hash, then rounding and fading are checked on small buffers. A
 * deliberate change to a formula, or to the order of its float additions, can alter a hash, and
 * the stored values then have to follow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/checksum.hpp"
#include "spiele/morvane/klang/musik.hpp"
#include "spiele/morvane/klang/synth.hpp"

namespace morvane {
namespace {

using engine_audio::wave::Sample;

/// The sample back at 16 bits, as it was made.
std::int32_t pcm(const Sample& s, std::size_t i) { return static_cast<std::int32_t>(s.samples.at(i) * 32768.0f); }

// Hashes the samples in order, so a change in the middle shows up even where length and ends still
// agree.
std::string digest(const Sample& s) {
    engine_core::checksum::ChecksumHasher hasher;
    for (float v : s.samples) hasher.write_f32(v);
    return engine_core::checksum::to_hex64(hasher.finish());
}

struct Pinned {
    const char* name;
    Sample sample;
    std::size_t length;
    std::int32_t first;
    std::int32_t last;
    const char* digest;
};

TEST(Sounds, SynthesisedSoundsArePinned) {
    const Pinned pinned[] = {
        {"built_chime", synth::built_chime(), 10584, 0, 0, "0x08b83a1b501601ca"},
        {"credit_blip", synth::credit_blip(), 8379, 0, 4, "0x83239c8caf5f0f69"},
        {"ruhe_track", musik::ruhe_track(), musik::kLoopSamples, 0, 0, "0x4fb66df9ac9b6f26"},
        {"kampf_track", musik::kampf_track(), musik::kLoopSamples, 0, 0, "0x3f9bc1cbdcb9aa19"},
    };
    for (const Pinned& p : pinned) {
        // Asserted before the rest because p.length - 1 serves as an index below, where at() would
        // throw on a shorter sample.
        ASSERT_EQ(p.sample.samples.size(), p.length) << p.name;
        EXPECT_EQ(pcm(p.sample, 0), p.first) << p.name;
        EXPECT_EQ(pcm(p.sample, p.length - 1), p.last) << p.name;
        EXPECT_EQ(digest(p.sample), p.digest) << p.name;
    }
}

TEST(Sounds, SixteenBitRounding) {
    const std::vector<float> values{0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.25f, -0.25f};
    // 0.25 * 32767 is 8191.75 and rounds to 8192; -32768 is reached only by input beyond -1.
    EXPECT_EQ(synth::to_pcm16(values), (std::vector<std::int16_t>{0, 32767, -32767, 32767, -32768, 8192, -8192}));
    // Short buffers keep their ends; long ones fade in and out over 40 ms.
    EXPECT_EQ(musik::to_loop_sample(std::vector<float>(10, 0.5f)).samples.front(), 16384.0f / 32768.0f);
    const Sample faded = musik::to_loop_sample(std::vector<float>(4000, 0.5f));
    EXPECT_EQ(faded.samples.front(), 0.0f);
    EXPECT_EQ(faded.samples.back(), 0.0f);
    // Index 2000 lies between the ramps, which cover 0 to 1763 and 2236 to 3999, so 0.5 arrives
    // unfaded.
    EXPECT_EQ(faded.samples[2000], 16384.0f / 32768.0f);
}

}  // namespace
}  // namespace morvane
