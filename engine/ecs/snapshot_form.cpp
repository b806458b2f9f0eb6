// The compact binary form of a world snapshot record.
#include "engine/ecs/snapshot.hpp"

namespace engine_ecs::snapshot {

namespace compact = engine_core::compact;

void WorldSnapshot::write_compact(compact::Writer& writer) const {
    writer.length(manifest.size());
    for (const std::string& name : manifest) writer.text(name);
    allocator.write_compact(writer);
    writer.length(entities.size());
    for (const EntitySnapshot& entity : entities) {
        entity.id.write_compact(writer);
        writer.length(entity.blocks.size());
        for (const NamedBlock& block : entity.blocks) {
            writer.text(block.name);
            writer.byte_list(block.bytes);
        }
    }
}

namespace {
// Reserves for a count only when the rest of the input could hold that many
// elements of at least one byte each, and then at most 1 MiB worth.
template <typename T>
void reserve_for(std::vector<T>& list, std::uint64_t count, const compact::Reader& reader) {
    if (count <= reader.remaining()) list.reserve(compact::reserve_limit<T>(count));
}
}  // namespace

engine_core::Result<WorldSnapshot> WorldSnapshot::read_compact(compact::Reader& reader) {
    WorldSnapshot out;
    ENGINE_TRY_ASSIGN(const std::uint64_t names, reader.length());
    reserve_for(out.manifest, names, reader);
    for (std::uint64_t i = 0; i < names; ++i) {
        ENGINE_TRY_ASSIGN(std::string name, reader.text());
        out.manifest.push_back(std::move(name));
    }
    ENGINE_TRY_ASSIGN(out.allocator, entity::AllocatorSnapshot::read_compact(reader));
    ENGINE_TRY_ASSIGN(const std::uint64_t count, reader.length());
    reserve_for(out.entities, count, reader);
    for (std::uint64_t i = 0; i < count; ++i) {
        EntitySnapshot entity;
        ENGINE_TRY_ASSIGN(entity.id, EntityId::read_compact(reader));
        ENGINE_TRY_ASSIGN(const std::uint64_t blocks, reader.length());
        reserve_for(entity.blocks, blocks, reader);
        for (std::uint64_t b = 0; b < blocks; ++b) {
            NamedBlock block;
            ENGINE_TRY_ASSIGN(block.name, reader.text());
            ENGINE_TRY_ASSIGN(block.bytes, reader.byte_list());
            entity.blocks.push_back(std::move(block));
        }
        out.entities.push_back(std::move(entity));
    }
    return out;
}

}  // namespace engine_ecs::snapshot
