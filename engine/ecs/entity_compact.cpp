// Compact binary forms of entity ids and allocator snapshots.
#include "engine/ecs/entity.hpp"

namespace engine_ecs::entity {

namespace compact = engine_core::compact;

engine_core::Result<EntityId> EntityId::read_compact(compact::Reader& reader) {
    ENGINE_TRY_ASSIGN(const std::uint32_t index, reader.u32());
    ENGINE_TRY_ASSIGN(const std::uint32_t generation, reader.u32());
    return EntityId{index, generation};
}

void AllocatorSnapshot::write_compact(compact::Writer& writer) const {
    writer.length(generations.size());
    for (std::uint32_t g : generations) writer.u32(g);
    writer.length(alive.size());
    for (bool a : alive) writer.boolean(a);
    writer.length(free.size());
    for (std::uint32_t s : free) writer.u32(s);
    writer.u32(live);
}

namespace {
// A count read from input reserves room only when the rest of the input could hold
// that many elements, and then at most 1 MiB worth; the list grows past that.
template <typename T>
void reserve_for(std::vector<T>& list, std::uint64_t count, const compact::Reader& reader) {
    if (count <= reader.remaining()) list.reserve(compact::reserve_limit<T>(count));
}

engine_core::Result<std::vector<std::uint32_t>> read_u32_list(compact::Reader& reader) {
    ENGINE_TRY_ASSIGN(const std::uint64_t n, reader.length());
    std::vector<std::uint32_t> out;
    reserve_for(out, n, reader);
    for (std::uint64_t i = 0; i < n; ++i) {
        ENGINE_TRY_ASSIGN(const std::uint32_t v, reader.u32());
        out.push_back(v);
    }
    return out;
}
}  // namespace

engine_core::Result<AllocatorSnapshot> AllocatorSnapshot::read_compact(compact::Reader& reader) {
    AllocatorSnapshot out;
    ENGINE_TRY_ASSIGN(out.generations, read_u32_list(reader));
    ENGINE_TRY_ASSIGN(const std::uint64_t n, reader.length());
    if (n <= reader.remaining()) out.alive.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        ENGINE_TRY_ASSIGN(const bool a, reader.boolean());
        out.alive.push_back(a);
    }
    ENGINE_TRY_ASSIGN(out.free, read_u32_list(reader));
    ENGINE_TRY_ASSIGN(out.live, reader.u32());
    return out;
}

}  // namespace engine_ecs::entity
