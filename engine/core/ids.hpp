#pragma once

#include <cstdint>

namespace engine_core::ids {

/// The number of a player, 0 to 255.
using PlayerId = std::uint8_t;

}  // namespace engine_core::ids
