/*
 * Converts WAV sources into sealed 16-bit PCM sounds and opens them again. prepare_sound reads the
 * source and passes it to decode_wav, which walks the chunks, settles the sample format and
 * converts every sample to 16 bits; write_baked_sound then lays out a 16-byte header with the
 * samples and seals it. read_baked_sound reverses that last step and must agree with it on every
 * offset. bake_sound adds the write to disk. Input outside the accepted subset ends in an error,
 * not in a partial sound.
 */
#include "engine/assets/sound_bake.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "engine/assets/cipher.hpp"
#include "engine/assets/le_bytes.hpp"
#include "engine/assets/seal_key.hpp"
#include "engine/core/float_cast.hpp"

namespace engine_assets::sound_bake {

using engine_core::EngineError;
using engine_core::ErrorCode;
using Bytes = std::span<const std::uint8_t>;

namespace {

constexpr cipher::Magic kMagic = cipher::magic_of("SND0");
// read_baked_sound accepts exactly this version, so raising it makes sounds baked earlier
// unreadable until they are baked again.
constexpr std::uint16_t kVersion = 1;

constexpr std::uint8_t kGuidPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint8_t kGuidFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The length test comes first, so a range reaching past the end gives false instead of reading
// outside the buffer.
bool starts_with(Bytes bytes, std::size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() &&
           std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

std::int16_t float_sample(float v) {
    const float clamped = std::clamp(v, -1.0f, 1.0f);
    // Full scale 1.0 becomes 32768, one more than a 16-bit sample can hold, hence the saturating
    // cast; -1.0 becomes -32768, which fits, and 0.5 becomes 16384.
    const float scaled = std::round(clamped * 32768.0f);
    return engine_core::saturating_cast<std::int16_t>(scaled);
}

}  // namespace

std::uint32_t bytes_per_sample(SourceFormat format) {
    switch (format) {
        case SourceFormat::Pcm8:
            return 1;
        case SourceFormat::Pcm16:
            return 2;
        case SourceFormat::Pcm24:
            return 3;
        case SourceFormat::Float32:
            return 4;
    }
    // Reached only by a value outside the enum. It must not be zero, because callers divide by
    // this width.
    return 1;
}

EngineError refuse(std::string_view asset, std::string message) {
    return EngineError(ErrorCode::BakeRefused, std::move(message))
        .with_asset(std::string(asset))
        .with_hint(
            "the sound backofen accepts PCM in 8, 16 or 24 bit, 32-bit float, and EXTENSIBLE (PCM "
            "or IEEE float), mono or stereo, at any sample rate; a source outside that subset is "
            "refused rather than baked wrong");
}

engine_core::Result<SourceFormat> resolve_source_format(Bytes fmt_chunk, std::uint16_t bits,
                                                        std::string_view asset) {
    // A chunk too short to hold a tag yields 0, which falls through to the last refusal.
    std::uint16_t tag = fmt_chunk.size() >= 2 ? le::get_u16(fmt_chunk, 0) : 0;
    if (tag == 0xFFFE) {
        // The GUID takes 16 bytes from offset 24, so 40 bytes are the least that the comparisons
        // below may touch.
        if (fmt_chunk.size() < 40) {
            return refuse(asset, fmt::format("the fmt chunk carries the EXTENSIBLE tag but is {} "
                                             "bytes, an EXTENSIBLE fmt chunk is 40",
                                             fmt_chunk.size()));
        }
        if (std::memcmp(fmt_chunk.data() + 24, kGuidPcm, 16) == 0) {
            // Replacing the tag sends EXTENSIBLE files through the same bit-depth checks as plain
            // PCM and float ones.
            tag = 1;
        } else if (std::memcmp(fmt_chunk.data() + 24, kGuidFloat, 16) == 0) {
            tag = 3;
        } else {
            return refuse(asset,
                          "the EXTENSIBLE SubFormat GUID is neither KSDATAFORMAT_SUBTYPE_PCM "
                          "nor KSDATAFORMAT_SUBTYPE_IEEE_FLOAT");
        }
    }
    if (tag == 1) {
        if (bits == 8) return SourceFormat::Pcm8;
        if (bits == 16) return SourceFormat::Pcm16;
        if (bits == 24) return SourceFormat::Pcm24;
        return refuse(asset, fmt::format("the PCM WAV is {}-bit, only 8-, 16- and 24-bit PCM is "
                                         "accepted",
                                         bits));
    }
    if (tag == 3) {
        if (bits == 32) return SourceFormat::Float32;
        return refuse(asset,
                      fmt::format("the float WAV is {}-bit, only 32-bit float is accepted", bits));
    }
    return refuse(asset, fmt::format("the WAV format tag is {}; only PCM (1), IEEE float (3) and "
                                     "EXTENSIBLE (0xFFFE) are accepted",
                                     tag));
}

engine_core::Result<std::vector<std::int16_t>> decode_samples(Bytes data, SourceFormat format,
                                                              std::string_view asset) {
    const std::size_t width = bytes_per_sample(format);
    // Rounds down, so a trailing partial sample would be dropped; decode_wav refuses such data
    // before calling. Channels play no part here, and stereo samples stay interleaved.
    const std::size_t count = data.size() / width;
    std::vector<std::int16_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * width;
        switch (format) {
            case SourceFormat::Pcm8:
                // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 127 * 256 = 32512.
                out.push_back(static_cast<std::int16_t>((static_cast<int>(data[at]) - 128) * 256));
                break;
            case SourceFormat::Pcm16:
                out.push_back(static_cast<std::int16_t>(le::get_u16(data, at)));
                break;
            case SourceFormat::Pcm24:
                // Skips the lowest of the three bytes and keeps the upper two, without rounding:
                // the bytes 56 34 12 (hex) give 0x1234.
                out.push_back(static_cast<std::int16_t>(le::get_u16(data, at + 1)));
                break;
            case SourceFormat::Float32: {
                const std::uint32_t bits = le::get_u32(data, at);
                float v;
                // Copies the bit pattern into the float; a pointer cast would break the aliasing
                // rules.
                std::memcpy(&v, &bits, 4);
                // Has to precede float_sample, because clamping does not remove a NaN.
                if (!std::isfinite(v)) {
                    return refuse(asset,
                                  "the float WAV holds a non-finite sample (NaN or infinity); "
                                  "it is refused rather than silently turned to zero");
                }
                out.push_back(float_sample(v));
                break;
            }
        }
    }
    return out;
}

engine_core::Result<BakedSound> decode_wav(Bytes wav, std::string_view asset) {
    if (wav.size() < 12)
        return refuse(asset, "a WAV file is at least twelve bytes: RIFF, a size, WAVE");
    if (!starts_with(wav, 0, "RIFF"))
        return refuse(asset, "the file does not begin with RIFF and is not a WAV");
    if (!starts_with(wav, 8, "WAVE")) return refuse(asset, "the RIFF file is not a WAVE");

    std::optional<Bytes> fmt_chunk;
    std::optional<Bytes> data_chunk;
    std::size_t p = 12;
    // The first test protects the subtraction: the padding of an odd last chunk can put `p` one
    // past the end. Fewer than 8 leftover bytes cannot hold a chunk header and are ignored.
    while (p <= wav.size() && wav.size() - p >= 8) {
        const std::uint32_t size = le::get_u32(wav, p + 4);
        const std::size_t d = p + 8;
        // Comes before `d + size` is formed, since that sum could wrap where size_t has 32 bits
        // and then pass the next test.
        if (size > std::numeric_limits<std::size_t>::max() - d) {
            return refuse(asset, "a chunk size overflows the file");
        }
        if (d + size > wav.size()) {
            return refuse(
                asset, fmt::format("a chunk claims {} bytes but only {} remain in the file", size,
                                   wav.size() - d));
        }
        const Bytes body = wav.subspan(d, size);
        // The chunks may come in either order and unknown ones are skipped. If an id occurs twice,
        // the later chunk replaces the earlier.
        if (starts_with(wav, p, "fmt ")) fmt_chunk = body;
        if (starts_with(wav, p, "data")) data_chunk = body;
        // Chunks start on even offsets, so a body of 5 bytes is followed by one padding byte that
        // its size does not count.
        p = d + size + (size % 2);
    }
    if (!fmt_chunk) return refuse(asset, "the WAV file holds no fmt chunk");
    if (!data_chunk) return refuse(asset, "the WAV file holds no data chunk");
    const Bytes format_bytes = *fmt_chunk;
    // The reads below reach up to offset 15 and the get functions do not check lengths themselves.
    if (format_bytes.size() < 16) {
        return refuse(asset,
                      fmt::format("the fmt chunk is {} bytes, a WAV fmt chunk needs at least 16",
                                  format_bytes.size()));
    }
    const std::uint16_t channels = le::get_u16(format_bytes, 2);
    if (channels != 1 && channels != 2) {
        return refuse(asset,
                      fmt::format("the WAV has {} channels, only mono ({}) or stereo ({}) is "
                                  "accepted",
                                  channels, 1, 2));
    }
    const std::uint32_t rate = le::get_u32(format_bytes, 4);
    const std::uint16_t bits = le::get_u16(format_bytes, 14);
    ENGINE_TRY_ASSIGN(SourceFormat format, resolve_source_format(format_bytes, bits, asset));
    // Computed from the format rather than read from the file. Stereo 24-bit gives 3 * 2 = 6, so
    // 12 data bytes are two frames and 10 are refused.
    const std::size_t frame = static_cast<std::size_t>(bytes_per_sample(format)) * channels;
    if (data_chunk->size() % frame != 0) {
        return refuse(asset, fmt::format("the data chunk holds {} bytes, not a whole number of "
                                         "{}-channel frames of {} bytes",
                                         data_chunk->size(), channels, frame));
    }
    ENGINE_TRY_ASSIGN(auto samples, decode_samples(*data_chunk, format, asset));
    BakedSound sound;
    // Describes the converted samples, not the source: a float file is stored as tag 1 with 16
    // bits too.
    sound.format_tag = 1;
    sound.channels = channels;
    sound.sample_rate = rate;
    sound.bits_per_sample = 16;
    sound.samples = std::move(samples);
    return sound;
}

std::vector<std::uint8_t> write_baked_sound(const BakedSound& sound) {
    std::vector<std::uint8_t> payload;
    payload.reserve(16 + 2 * sound.samples.size());
    le::put_u16(payload, sound.format_tag);
    le::put_u16(payload, sound.channels);
    le::put_u32(payload, sound.sample_rate);
    le::put_u16(payload, sound.bits_per_sample);
    // Fills offsets 10 and 11, which the reader requires to be zero; it also puts the count at 12
    // and the samples at 16.
    le::put_u16(payload, 0);
    // Counts samples over all channels, not frames: 100 stereo frames are stored as 200.
    le::put_u32(payload, static_cast<std::uint32_t>(sound.samples.size()));
    for (std::int16_t s : sound.samples) le::put_u16(payload, static_cast<std::uint16_t>(s));
    return cipher::write_sealed(kMagic, kVersion, payload);
}

engine_core::Result<BakedSound> read_baked_sound(Bytes bytes, std::string_view asset) {
    ENGINE_TRY_ASSIGN(auto opened,
                      cipher::read_sealed(bytes, seal::kSoundPieceA, seal::kSoundPieceB, kMagic,
                                          ErrorCode::AssetDecryptFailed, asset));
    if (opened.version != kVersion) {
        return cipher::corrupt(asset,
                               fmt::format("this file is baked sound format version {}, this "
                                           "engine reads {}",
                                           opened.version, kVersion));
    }
    const Bytes payload = opened.payload;
    // Guards the header reads below, which do not check lengths themselves.
    if (payload.size() < 16) {
        return cipher::corrupt(asset,
                               fmt::format("a baked sound body is at least {} bytes, this one "
                                           "is {}",
                                           16, payload.size()));
    }
    const std::uint16_t reserved = le::get_u16(payload, 10);
    if (reserved != 0) {
        return cipher::corrupt(asset,
                               fmt::format("the reserved field is {} instead of zero", reserved));
    }
    const std::uint32_t n = le::get_u32(payload, 12);
    // Computed in 64 bits because the largest count gives 8589934606, which 32 bits cannot hold.
    // Three samples need 22 bytes. The exact match comes before the resize, so a false count
    // cannot cause a huge allocation or a read past the payload.
    const std::uint64_t expected = 16 + 2 * static_cast<std::uint64_t>(n);
    if (expected != payload.size()) {
        return cipher::corrupt(asset, fmt::format("a {}-sample sound is {} body bytes, this file's "
                                                  "body is {}",
                                                  n, expected, payload.size()));
    }
    BakedSound sound;
    sound.format_tag = le::get_u16(payload, 0);
    sound.channels = le::get_u16(payload, 2);
    sound.sample_rate = le::get_u32(payload, 4);
    sound.bits_per_sample = le::get_u16(payload, 8);
    sound.samples.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        sound.samples[i] =
            static_cast<std::int16_t>(le::get_u16(payload, 16 + 2 * static_cast<std::size_t>(i)));
    }
    return sound;
}

std::string baked_sound_relative_name(std::string_view relative) {
    return bake::replace_extension(relative, "sound");
}

engine_core::Result<bake::BakedBytes> prepare_sound(const std::filesystem::path& source,
                                                    std::string_view relative) {
    ENGINE_TRY_ASSIGN(const std::string wav, bake::read_bytes(source));
    ENGINE_TRY_ASSIGN(
        BakedSound sound,
        decode_wav(std::span(reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size()),
                   relative));
    // The checksum and the size describe the WAV source, not the sealed bytes beside them.
    return bake::BakedBytes{baked_sound_relative_name(relative), bake::BakedKind::Sound,
                            write_baked_sound(sound), bake::bytes_checksum(wav), wav.size()};
}

engine_core::Result<bake::BakeResult> bake_sound(const std::filesystem::path& source,
                                                 std::string_view relative,
                                                 const std::filesystem::path& out_dir) {
    // A source that cannot be read or decoded returns here, before anything is written to
    // `out_dir`.
    ENGINE_TRY_ASSIGN(bake::BakedBytes baked, prepare_sound(source, relative));
    return bake::write_baked(relative, baked, out_dir);
}

}  // namespace engine_assets::sound_bake
