#pragma once
// Baked sounds: 16-bit samples with channel count and rate in the sealed container
// ("SND0"), and the narrow subset of RIFF WAVE sources that bakes into them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::sound_bake {

struct BakedSound {
    std::uint16_t format_tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 16;
    std::vector<std::int16_t> samples;  // interleaved, frames x channels

    bool operator==(const BakedSound&) const = default;
};

enum class SourceFormat : std::uint8_t { Pcm8, Pcm16, Pcm24, Float32 };

/// Bytes one sample of `format` takes in the source.
std::uint32_t bytes_per_sample(SourceFormat format);

/// BAKE_REFUSED with the asset name and the hint naming the accepted subset.
engine_core::EngineError refuse(std::string_view asset, std::string message);

/// The encoding named by a "fmt " chunk (its whole bytes) and its bits per sample.
engine_core::Result<SourceFormat> resolve_source_format(std::span<const std::uint8_t> fmt_chunk,
                                                        std::uint16_t bits_per_sample,
                                                        std::string_view asset);

/// One 16-bit sample per source sample, in file order.
engine_core::Result<std::vector<std::int16_t>> decode_samples(std::span<const std::uint8_t> data,
                                                              SourceFormat format,
                                                              std::string_view asset);

/// Decodes a whole WAV file into a sound, refusing anything outside the subset.
engine_core::Result<BakedSound> decode_wav(std::span<const std::uint8_t> wav,
                                           std::string_view asset);

/// The sealed bytes of a sound. Cannot fail.
std::vector<std::uint8_t> write_baked_sound(const BakedSound& sound);

/// Opens sealed baked-sound bytes.
engine_core::Result<BakedSound> read_baked_sound(std::span<const std::uint8_t> bytes,
                                                 std::string_view asset);

/// The baked name with the extension "sound" (a.wav gives a.sound).
std::string baked_sound_relative_name(std::string_view relative);

/// The baked bytes of one WAV source, not yet written.
engine_core::Result<bake::BakedBytes> prepare_sound(const std::filesystem::path& source,
                                                    std::string_view relative);

/// Bakes one WAV source into `out_dir`.
engine_core::Result<bake::BakeResult> bake_sound(const std::filesystem::path& source,
                                                 std::string_view relative,
                                                 const std::filesystem::path& out_dir);

}  // namespace engine_assets::sound_bake
