/*
 * Builds and opens sealed files. The writer lays out the plain frame, appends the checksum over
 * everything before it and enciphers the result last; the reader reverses this on a copy, testing
 * length, magic and checksum before it hands out version and payload. Both sides run the same XOR
 * loop, but the writer starts from a ready-made state and the reader from one seeded with its
 * combined key halves, so a file opens only while those two states are equal.
 */
#include "engine/assets/cipher.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/assets/le_bytes.hpp"
#include "engine/assets/seal_key.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/pcg32.hpp"

namespace engine_assets::cipher {
namespace {

constexpr std::string_view kRebakeHint =
    "run engine bake again; a baked file is never edited by hand";

// The state is a by-value copy, so each call starts the stream afresh. A word covers four bytes,
// lowest byte first; a 6-byte buffer takes the whole first word and the low two bytes of the
// second, and the rest of that word is dropped.
void xor_from_state(std::span<std::uint8_t> bytes, std::uint64_t state) {
    std::size_t at = 0;
    const std::size_t n = bytes.size();
    while (at < n) {
        std::uint32_t word = engine_core::pcg32::next_u32(state);
        for (std::size_t i = 0; i < 4 && at < n; ++i, ++at) {
            bytes[at] ^= static_cast<std::uint8_t>(word >> (8 * i));
        }
    }
}

}  // namespace

void apply_keystream(std::span<std::uint8_t> bytes, std::uint64_t key) {
    xor_from_state(bytes, engine_core::pcg32::seed_state(key));
}

std::uint64_t framed_checksum(std::span<const std::uint8_t> bytes) {
    engine_core::checksum::ChecksumHasher hasher;
    hasher.write_u64(bytes.size());
    hasher.write_bytes(bytes);
    return hasher.finish();
}

engine_core::EngineError corrupt(std::string_view asset, std::string message) {
    return engine_core::EngineError(engine_core::ErrorCode::BakedAssetCorrupt, std::move(message))
        .with_asset(std::string(asset))
        .with_hint(std::string(kRebakeHint));
}

std::vector<std::uint8_t> write_sealed(const Magic& magic, std::uint16_t version,
                                       std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(kFrameBytes + payload.size());
    out.insert(out.end(), magic.begin(), magic.end());
    le::put_u16(out, version);
    out.insert(out.end(), payload.begin(), payload.end());
    // The checksum is computed before anything is appended, so it covers magic, version and
    // payload but not itself.
    le::put_u64(out, framed_checksum(out));
    xor_from_state(out, seal::kWriterState);
    return out;
}

engine_core::Result<Opened> read_sealed(std::span<const std::uint8_t> bytes, std::uint64_t key_a,
                                        std::uint64_t key_b, const Magic& magic,
                                        engine_core::ErrorCode wrong_magic_code,
                                        std::string_view asset) {
    // This test must come first: the magic comparison and the subtraction of 8 below rely on at
    // least 14 bytes.
    if (bytes.size() < kFrameBytes) {
        return corrupt(asset, fmt::format("a baked asset is at least {} bytes, this one is {}",
                                          kFrameBytes, bytes.size()));
    }
    std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
    apply_keystream(plain, key_a ^ key_b);
    if (!std::equal(magic.begin(), magic.end(), plain.begin())) {
        return engine_core::EngineError(
                   wrong_magic_code,
                   "the deciphered bytes do not begin with the expected magic; the key is wrong "
                   "or the file is not this kind of baked asset")
            .with_asset(std::string(asset))
            .with_hint(
                "a baked asset is deciphered with the key baked into engine-assets; a foreign or "
                "damaged file does not decode");
    }
    // The last 8 bytes hold the checksum. For a 20-byte file body is 12, so the payload is bytes 6
    // to 11; a 14-byte file gives an empty payload.
    const std::size_t body = plain.size() - 8;
    const std::uint64_t stated = le::get_u64(plain, body);
    const std::uint64_t actual = framed_checksum(std::span<const std::uint8_t>(plain).first(body));
    if (stated != actual) {
        return corrupt(asset,
                       fmt::format("the file states checksum {:016x} but its bytes give {:016x}",
                                   stated, actual));
    }
    Opened opened;
    opened.version = le::get_u16(plain, 4);
    opened.payload.assign(plain.begin() + 6, plain.begin() + static_cast<std::ptrdiff_t>(body));
    return opened;
}

}  // namespace engine_assets::cipher
