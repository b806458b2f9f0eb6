#pragma once
// Helpers shared by the painted-look tests.

#include <cstdint>
#include <span>

#include "engine/core/checksum.hpp"

namespace morvane::look::testing {

inline std::uint64_t bytes_checksum(std::span<const std::uint8_t> bytes) {
    engine_core::checksum::ChecksumHasher hasher;
    hasher.write_bytes(bytes);
    return hasher.finish();
}

}  // namespace morvane::look::testing
