// The compact binary form of a world snapshot record.
#include "engine/ecs/snapshot.hpp"

namespace engine_ecs::snapshot {

namespace compact = engine_core::compact;

// The format has no field tags or end marks: each list is a count followed by its elements, and
// the allocator state sits between the manifest and the entity list. read_compact,
// read_snapshot_header and walk_entity_records rely on this order, so a change here must be made
// in all of them.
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
    // The count comes from the input and may be far larger than the data behind it. With count
    // 1000 and 10 bytes remaining nothing is reserved; the list then grows by push_back until the
    // reader reports a fault.
    if (count <= reader.remaining()) list.reserve(compact::reserve_limit<T>(count));
}
}  // namespace

// Fills a local record and hands it out only at the end, so a fault at any step returns the error
// and no half-filled snapshot. Bytes after the last entity stay in the reader for the caller.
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

namespace detail {

namespace {
// A text as a view into the input: the faults and checks of Reader::text. A text
// equal to `known`, a valid UTF-8 text, needs no check of its own.
engine_core::Result<std::string_view> text_view(compact::Reader& reader,
                                                std::string_view known = {}) {
    ENGINE_TRY_ASSIGN(const std::uint64_t n, reader.length());
    // Compared as 64-bit numbers before the cast to size_t below, so a huge length cannot be cut
    // down to a small one that seems to fit.
    if (n > reader.remaining()) return compact::fault_error(compact::Fault::UnexpectedEnd);
    ENGINE_TRY_ASSIGN(const std::span<const std::uint8_t> raw,
                      reader.raw(static_cast<std::size_t>(n)));
    const std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
    // With no `known` given, the text goes through the UTF-8 check; with one given, a differing
    // text is still accepted if it is valid UTF-8.
    if ((known.empty() || text != known) && !engine_core::text::is_valid_utf8(text)) {
        return compact::fault_error(compact::Fault::InvalidUtf8);
    }
    return text;
}
}  // namespace

// Reads one block as write_compact lays it out: name, byte count, bytes. `known` only spares a
// check; a block with another name is no fault here, so the caller has to compare names itself.
engine_core::Result<BlockView> read_block(compact::Reader& reader, std::string_view known) {
    BlockView block;
    ENGINE_TRY_ASSIGN(block.name, text_view(reader, known));
    ENGINE_TRY_ASSIGN(const std::uint64_t n, reader.length());
    if (n > reader.remaining()) return compact::fault_error(compact::Fault::UnexpectedEnd);
    ENGINE_TRY_ASSIGN(block.bytes, reader.raw(static_cast<std::size_t>(n)));
    return block;
}

// Stops right after the allocator state, which leaves the reader at the entity count. That count
// has to be read before walk_entity_records, which expects to start at the first entity id.
engine_core::Result<SnapshotHeader> read_snapshot_header(compact::Reader& reader) {
    SnapshotHeader out;
    ENGINE_TRY_ASSIGN(const std::uint64_t names, reader.length());
    reserve_for(out.manifest, names, reader);
    for (std::uint64_t i = 0; i < names; ++i) {
        ENGINE_TRY_ASSIGN(std::string_view name, text_view(reader));
        out.manifest.push_back(name);
    }
    ENGINE_TRY_ASSIGN(out.allocator, entity::AllocatorSnapshot::read_compact(reader));
    return out;
}

// Moves the reader past `count` entity records and keeps nothing, so it needs no reservation. The
// first fault in an id, a count or a block ends the walk with that error.
engine_core::Result<void> walk_entity_records(compact::Reader& reader, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        ENGINE_TRY(EntityId::read_compact(reader));
        ENGINE_TRY_ASSIGN(const std::uint64_t blocks, reader.length());
        for (std::uint64_t b = 0; b < blocks; ++b) ENGINE_TRY(read_block(reader));
    }
    return {};
}

}  // namespace detail

}  // namespace engine_ecs::snapshot
