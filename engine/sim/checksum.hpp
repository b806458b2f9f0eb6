#pragma once
// The world checksum: one pass over a simulation world that yields the checksum of
// its entities alone and of the whole simulation state.

#include <cstdint>

#include "engine/core/checksum.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::checksum {

struct ChecksumReport {
    /// The whole simulation state: entities, allocator, grid, generator.
    engine_core::checksum::Checksum checksum;
    /// The entities and their components alone.
    engine_core::checksum::Checksum entity_checksum;
    std::uint64_t component_values = 0;
    std::uint32_t entity_count = 0;
    std::uint32_t nan_fields = 0;

    bool operator==(const ChecksumReport&) const = default;
};

/// Leaves out the tick, seed and rate, the grid's revision, the path scratch and the
/// flow-field cache: equal states at different ticks have equal checksums.
ChecksumReport checksum(const world::World& world);

}  // namespace engine_sim::checksum
