/*
 * Feeds one running hasher the entities, then the allocator, the grid and the generator, and takes
 * its value twice along the way.
 */
#include "engine/sim/checksum.hpp"

namespace engine_sim::checksum {

ChecksumReport checksum(const world::World& world) {
    engine_core::checksum::ChecksumHasher hasher;
    ChecksumReport report;
    const auto counts = world.ecs.write_entity_checksum(hasher);
    report.component_values = counts.component_values;
    report.entity_count = counts.entities;
    // Must stay ahead of the allocator write: anything hashed earlier would count toward
    // entity_checksum.
    report.entity_checksum = engine_core::checksum::Checksum{hasher.finish()};
    world.ecs.write_allocator_checksum(hasher);
    world.nav.write_checksum(hasher);
    hasher.write_u64(world.rng_state);
    hasher.write_u64(world.rng_increment);
    report.checksum = engine_core::checksum::Checksum{hasher.finish()};
    report.nan_fields = hasher.nan_count;
    return report;
}

}  // namespace engine_sim::checksum
