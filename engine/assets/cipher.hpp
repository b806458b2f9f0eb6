#pragma once
// The sealed container of baked images and sounds: magic, version, payload and a
// checksum over those plain bytes, the whole file XOR-ed with a PCG32 keystream
// drawn from the build's seal key. It hides baked files from casual editing and
// detects damage; it is not protection.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::cipher {

using Magic = std::array<std::uint8_t, 4>;

/// Magic, version and checksum take 14 bytes; a sealed file is never shorter.
inline constexpr std::size_t kFrameBytes = 14;

inline constexpr Magic magic_of(const char (&text)[5]) {
    return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
            static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

struct Opened {
    std::uint16_t version = 0;
    std::vector<std::uint8_t> payload;
};

/// XORs the keystream of `key` over `bytes` in place (its own inverse).
void apply_keystream(std::span<std::uint8_t> bytes, std::uint64_t key);

/// The stored form of a payload sealed with the build's key. Cannot fail.
std::vector<std::uint8_t> write_sealed(const Magic& magic, std::uint16_t version,
                                       std::span<const std::uint8_t> payload);

/// Opens a sealed file with the key `key_a ^ key_b`. A wrong magic is reported with
/// `wrong_magic_code`, any other damage as BAKED_ASSET_CORRUPT; the version is not tested.
engine_core::Result<Opened> read_sealed(std::span<const std::uint8_t> bytes, std::uint64_t key_a,
                                        std::uint64_t key_b, const Magic& magic,
                                        engine_core::ErrorCode wrong_magic_code,
                                        std::string_view asset);

/// The error of a damaged baked file (BAKED_ASSET_CORRUPT, the asset, the re-bake hint).
engine_core::EngineError corrupt(std::string_view asset, std::string message);

/// The checksum a sealed or baked file stores over `bytes`: the length, then the bytes.
std::uint64_t framed_checksum(std::span<const std::uint8_t> bytes);

}  // namespace engine_assets::cipher
