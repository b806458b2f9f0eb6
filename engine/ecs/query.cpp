// The untyped queries and the world checksums.
#include "engine/ecs/world.hpp"

namespace engine_ecs::world {

std::vector<EntityId> World::entities_with(ComponentMask mask) const {
    std::vector<EntityId> out;
    for (const std::uint32_t index : archetype_order_) {
        const Archetype& arch = archetypes_[index];
        if (!arch.mask().covers(mask)) continue;
        const archetype::ColumnView<EntityId> rows = arch.entities();
        for (int run = 0; run < 2; ++run)
            out.insert(out.end(), rows.run(run).begin(), rows.run(run).end());
    }
    return out;
}

// Every live, placed entity has exactly one row and its slot's location names it,
// so walking the location list by slot gives the rows in id order without a sort:
// live ids have distinct indices.
std::vector<EntityId> World::live_entities() const {
    std::vector<EntityId> out;
    out.reserve(allocator_.live());
    for (std::uint32_t i = 0; i < locations_.size(); ++i) {
        if (const std::optional<Location> loc = resolved(i))
            out.push_back(archetypes_[loc->archetype].entity_at(loc->row));
    }
    return out;
}

EntityChecksumCounts World::write_entity_checksum(
    engine_core::checksum::ChecksumHasher& hasher) const {
    std::size_t n = 0;
    for (const Archetype& arch : archetypes_) n += arch.rows();
    hasher.write_u32(static_cast<std::uint32_t>(n));
    EntityChecksumCounts counts;
    counts.entities = static_cast<std::uint32_t>(n);
    for (std::uint32_t i = 0; i < locations_.size(); ++i) {
        const std::optional<Location> loc = resolved(i);
        if (!loc) continue;
        const Archetype& arch = archetypes_[loc->archetype];
        arch.entity_at(loc->row).write_checksum(hasher);
        counts.component_values += arch.write_row_checksum(loc->row, hasher);
    }
    return counts;
}

void World::write_allocator_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
    allocator_.write_checksum(hasher);
}

EntityChecksumCounts World::write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
    const EntityChecksumCounts counts = write_entity_checksum(hasher);
    write_allocator_checksum(hasher);
    return counts;
}

}  // namespace engine_ecs::world
