#pragma once
// Generational entity ids and the allocator that hands them out: the most
// recently freed slot comes back first, with its generation raised, and a slot
// whose generation reaches 4,294,967,295 is retired for good.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/compact.hpp"
#include "engine/core/result.hpp"
#include "engine/ecs/pooled_list.hpp"

namespace engine_ecs::entity {

/// The generation that marks a retired slot.
inline constexpr std::uint32_t kRetiredGeneration = 0xffffffffu;

struct EntityId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    /// `write_u32` of the index, then of the generation.
    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
        hasher.write_u32(index);
        hasher.write_u32(generation);
    }
    /// "index:generation", the form of ids in messages.
    std::string to_text() const;

    /// Compact binary form: the index, then the generation, each a 32-bit varint.
    void write_compact(engine_core::compact::Writer& writer) const {
        writer.u32(index);
        writer.u32(generation);
    }
    static engine_core::Result<EntityId> read_compact(engine_core::compact::Reader& reader);

    // Ordered by index, then generation.
    constexpr bool operator==(const EntityId&) const = default;
    constexpr auto operator<=>(const EntityId&) const = default;
};

/// The allocator's state as a plain value; the allocator's part of a world snapshot.
struct AllocatorSnapshot {
    std::vector<std::uint32_t> generations;
    std::vector<bool> alive;
    std::vector<std::uint32_t> free;
    std::uint32_t live = 0;

    /// Compact binary form: the three lists (count, then elements), then `live`.
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<AllocatorSnapshot> read_compact(
        engine_core::compact::Reader& reader);

    bool operator==(const AllocatorSnapshot&) const = default;
};

class EntityAllocator {
  public:
    EntityAllocator() = default;

    /// A fresh live id: the last freed slot, else a new slot with generation 0.
    EntityId allocate();
    /// True when `id` was live and is now dead; false, with nothing changed, otherwise.
    bool free(EntityId id);
    /// True when `id` names a live entity (slot exists, live, same generation).
    bool is_live(EntityId id) const {
        return id.index < generations_.size() && alive_[id.index] &&
               generations_[id.index] == id.generation;
    }

    /// Slot count and generations, then free-list length and entries, all `write_u32`.
    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const;

    AllocatorSnapshot snapshot() const;
    /// Rebuilds an allocator, refusing any snapshot that breaks the allocator's invariants.
    static engine_core::Result<EntityAllocator> from_snapshot(AllocatorSnapshot snapshot);

    const storage::PooledList<std::uint32_t>& generations() const { return generations_; }
    /// 1 for each live slot, 0 for the others.
    const storage::PooledList<std::uint8_t>& alive() const { return alive_; }
    const std::vector<std::uint32_t>& free_list() const { return free_; }
    std::uint32_t live() const { return live_; }
    std::size_t slot_count() const { return generations_.size(); }

  private:
    // Pooled like the columns: a world rebuilt from scratch reuses this memory too.
    storage::PooledList<std::uint32_t> generations_;
    storage::PooledList<std::uint8_t> alive_;
    std::vector<std::uint32_t> free_;
    std::uint32_t live_ = 0;
};

/// The INVALID_ARGUMENT error `from_snapshot` returns for `message`.
engine_core::EngineError inconsistent(std::string message);

}  // namespace engine_ecs::entity
