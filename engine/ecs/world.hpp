#pragma once
// The entity-component world: allocator, component registry, archetypes in
// ascending mask order, and the location of every live entity's row.
//
//   World world;
//   world.register_component<Position>();            // ids in registration order
//   EntityId e = world.spawn();
//   world.insert(e, Position{1.0f, 2.0f});            // Result<void>
//   if (const Position* p = world.get<Position>(e)) ...
//   for (auto& [id, pos, vel] : world.collect2<Position, Velocity>()) ...   // copies
//
// Determinism: rows stay sorted by entity index inside each archetype, archetypes
// are visited by ascending mask, and hash maps serve lookups only.
//
// A stored location names the archetype exactly; its row is exact when written and
// only a hint once other rows of that archetype have moved. Rows keep their sorted
// order, so a stale row is found again by a search over the sorted entity list: a
// removal or move costs its own row, not a rewrite of every later one.
//
// What ends pointers and views. A pointer from get / get_mut, a reference from an
// archetype's entity_at / value_at and a view from its column / entities stay valid
// until an operation moves rows of that archetype:
//   - spawn: the empty set's archetype (0);
//   - despawn: the entity's archetype;
//   - insert of a component the entity lacks, remove of one it has: the entity's old
//     and new archetype (insert replacing a value keeps it in place, and a pointer to
//     it then reads the new value);
//   - restore_allocator, abandon_load, place_reconstructed, place_staged, merge_from:
//     every archetype of this world;
//   - Archetype::column_mut: its archetype;
//   - moving or destroying the world: everything.
// References to Archetype objects themselves (archetypes()) also end when an
// operation adds an archetype. get_mut, get through a non-const World and writes
// through their pointers move nothing (the two calls may correct a stored row hint).
// Const operations move no row and write nothing, so pointers outlive any number of
// them, and any number of threads may run const operations on one world at once
// (through a const World&) while no thread changes it.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/lookup.hpp"
#include "engine/core/panic.hpp"
#include "engine/core/result.hpp"
#include "engine/ecs/archetype.hpp"
#include "engine/ecs/column.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/pooled_list.hpp"
#include "engine/ecs/remap.hpp"

namespace engine_ecs::snapshot {
class SnapshotRegistry;
}

namespace engine_ecs::world {

using archetype::Archetype;
using archetype::ColumnPairs;
using component::ComponentId;
using component::ComponentMask;
using entity::EntityId;

/// Where an entity's row is: archetype index and row within it.
struct Location {
    std::uint32_t archetype = 0;
    std::uint32_t row = 0;
    bool operator==(const Location&) const = default;
};

/// What the entity checksum wrote: component values and entities.
struct EntityChecksumCounts {
    std::uint64_t component_values = 0;
    std::uint32_t entities = 0;
    bool operator==(const EntityChecksumCounts&) const = default;
};

class World {
  public:
    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    World(World&&) noexcept = default;
    World& operator=(World&&) noexcept = default;

    // ---- Storage ----
    EntityId spawn();
    /// ENTITY_NOT_FOUND when `id` is not alive; its components are destroyed otherwise.
    engine_core::Result<void> despawn(EntityId id);
    bool is_alive(EntityId id) const { return allocator_.is_live(id); }
    /// The entity's component set, or none when it is not alive (or not placed).
    std::optional<ComponentMask> entity_mask(EntityId id) const;
    engine_core::Result<Location> location_of(EntityId id) const;
    /// The archetype index of `mask`, created from `columns` (any order) when new.
    std::uint32_t ensure_archetype(ComponentMask mask, ColumnPairs columns);

    // ---- Typed component operations ----
    template <component::Component T>
    engine_core::Result<ComponentId> register_component() {
        return registry_.register_component<T>();
    }
    /// Adds T (the row moves) or replaces the value T already has (in place).
    template <component::Component T>
    engine_core::Result<void> insert(EntityId id, T value);
    /// Takes T off the entity and returns it; none when it lacks T or T is unregistered.
    template <component::Component T>
    engine_core::Result<std::optional<T>> remove(EntityId id);
    /// The entity's T, null when absent; valid until a row of its archetype moves
    /// (see the top of this header).
    template <component::Component T>
    const T* get(EntityId id) const;
    /// As get, through a world the caller may change: like get_mut, it corrects a stale
    /// stored row it finds on the way, so the next question about the entity is answered
    /// at once. It moves nothing; threads that share a world read it as a const World.
    template <component::Component T>
    const T* get(EntityId id) {
        return get_mut<T>(id);
    }
    template <component::Component T>
    T* get_mut(EntityId id);

    // ---- Queries and checksums (copies, archetype by ascending mask, then entity index) ----
    template <component::CopyableComponent T>
    std::vector<std::tuple<EntityId, T>> collect1() const;
    template <component::CopyableComponent A, component::CopyableComponent B>
    std::vector<std::tuple<EntityId, A, B>> collect2() const;
    template <component::CopyableComponent A, component::CopyableComponent B,
              component::CopyableComponent C>
    std::vector<std::tuple<EntityId, A, B, C>> collect3() const;
    /// Ids of the entities whose set contains `mask`, grouped by archetype in mask order.
    std::vector<EntityId> entities_with(ComponentMask mask) const;
    /// Every live entity once, in id order.
    std::vector<EntityId> live_entities() const;
    EntityChecksumCounts write_entity_checksum(engine_core::checksum::ChecksumHasher& hasher) const;
    void write_allocator_checksum(engine_core::checksum::ChecksumHasher& hasher) const;
    /// The entity checksum, then the allocator checksum; returns the former's counts.
    EntityChecksumCounts write_checksum(engine_core::checksum::ChecksumHasher& hasher) const;
    /// T's id; T must be registered (a fatal failure otherwise).
    template <component::Component T>
    ComponentId component_id_of() const;

    // ---- Snapshot loading and merging ----
    /// Replaces the allocator of a world that holds no live entity; returns the one it
    /// replaced, for abandon_load.
    engine_core::Result<entity::EntityAllocator> restore_allocator(
        entity::EntityAllocator allocator);
    /// Undoes a refused load: drops every row (the world held no live entity before)
    /// and puts back the allocator restore_allocator returned. Archetypes stay.
    void abandon_load(entity::EntityAllocator previous);
    /// Places a restored live entity, without components, into archetype 0.
    engine_core::Result<void> place_reconstructed(EntityId id);
    /// Why `id` cannot be placed: not live in the restored allocator, or placed already.
    engine_core::Result<void> check_placeable(EntityId id) const;
    /// Places a restored live entity straight into the archetype of `mask`, taking each
    /// component's value from the end of `staged[component id]` (see
    /// Archetype::put_staged_row); `id` must have passed check_placeable.
    void place_staged(EntityId id, ComponentMask mask,
                      const std::vector<std::unique_ptr<archetype::Column>>& staged);
    entity::AllocatorSnapshot allocator_snapshot() const { return allocator_.snapshot(); }
    /// Copies every live entity of `source` into this world; see SnapshotRegistry::merge_world.
    engine_core::Result<remap::EntityRemap> merge_from(const World& source,
                                                       const snapshot::SnapshotRegistry& registry);

    // ---- Read access ----
    const entity::EntityAllocator& allocator() const { return allocator_; }
    const component::ComponentRegistry& registry() const { return registry_; }
    const std::vector<Archetype>& archetypes() const { return archetypes_; }
    const std::vector<std::uint32_t>& archetype_order() const { return archetype_order_; }
    /// The exact location of every slot (none where nothing is placed), indexed by
    /// entity index; built on each call.
    std::vector<std::optional<Location>> locations() const;

  private:
    static constexpr std::uint32_t kUnplaced = 0xffffffffu;
    // The exact location of a live, placed entity; archetype kUnplaced for none. A
    // plain value rather than an optional: the insert path reads it at once.
    Location placed_or_unplaced(EntityId id) {
        if (!allocator_.is_live(id) || id.index >= locations_.size()) return Location{kUnplaced, 0};
        return refreshed(id.index);
    }
    // The exact location stored for slot `index`, or none when nothing is placed there.
    std::optional<Location> resolved(std::uint32_t index) const {
        const Location loc = exact(index);
        if (loc.archetype == kUnplaced) return std::nullopt;
        return loc;
    }
    // As resolved, with archetype kUnplaced for none. A const read only searches from
    // a stale row and writes nothing back, so readers never share a write. Always
    // inlined: every insert, get and remove starts here, and a call costs more than it does.
    [[gnu::always_inline]] Location exact(std::uint32_t index) const {
        const Location hint = locations_[index];
        if (hint.archetype == kUnplaced) return hint;
        return Location{hint.archetype, archetypes_[hint.archetype].row_of_index(index, hint.row)};
    }
    // As exact, for the non-const paths: a stale row is corrected where it is stored,
    // so the next question about the entity is answered at once. Written only when it
    // changed.
    [[gnu::always_inline]] Location refreshed(std::uint32_t index) {
        const Location hint = locations_[index];
        if (hint.archetype == kUnplaced) return hint;
        const std::uint32_t row = archetypes_[hint.archetype].row_of_index(index, hint.row);
        if (row != hint.row) locations_[index].row = row;
        return Location{hint.archetype, row};
    }
    template <typename C>
    static std::unique_ptr<archetype::Column> make_column() {
        return std::make_unique<C>();
    }
    // The archetype of `target_mask`; a new one gets the source's columns plus `make()`.
    // Each answer is kept as an edge of `source`, so later moves skip the search.
    std::uint32_t archetype_adding(std::uint32_t source, ComponentMask target_mask, ComponentId id,
                                   std::unique_ptr<archetype::Column> (*make)());
    std::uint32_t archetype_removing(std::uint32_t source, ComponentMask target_mask,
                                     ComponentId id);
    // Moves the row of the entity with index `index` into `target` (one move per shared
    // column) and stores its new location; returns the row it took there. A column only
    // `target` has is left one value short at that row for the caller to fill.
    std::uint32_t move_row(std::uint32_t index, Location from, std::uint32_t target) {
        const std::uint32_t put =
            archetypes_[from.archetype].move_row_to(from.row, archetypes_[target]);
        store_location(index, Location{target, put});
        return put;
    }
    // Writes a location as one 8-byte word. The next operation on the entity reads it
    // back whole at once, and a read spanning two narrower writes still on their way to
    // the cache cannot take its value from them: it would wait for both to land.
    void store_location(std::uint32_t index, Location loc) {
        const auto word = std::bit_cast<std::uint64_t>(loc);
        std::memcpy(static_cast<void*>(&locations_[index]), &word, sizeof(word));
    }
    // Remembers that adding `id` to `from` leads to `to` and removing it leads back.
    void link(std::uint32_t from, std::uint32_t to, ComponentId id);

    template <typename... Ts>
    std::vector<std::tuple<EntityId, Ts...>> collect(std::string_view missing_column) const;

    entity::EntityAllocator allocator_;
    component::ComponentRegistry registry_;
    std::vector<Archetype> archetypes_;
    engine_core::lookup::LookupMap<std::uint64_t, std::uint32_t> mask_index_;
    std::vector<std::uint32_t> archetype_order_;
    // Per entity index: archetype and row hint; archetype kUnplaced where nothing is placed.
    storage::PooledList<Location> locations_;
    // Per archetype: the archetype reached by adding, and by removing, each component
    // id; kNoEdge where no move has asked yet.
    static constexpr std::uint32_t kNoEdge = 0xffffffffu;
    struct Edges {
        Edges() {
            adding.fill(kNoEdge);
            removing.fill(kNoEdge);
        }
        std::array<std::uint32_t, component::kMaxComponentTypes> adding;
        std::array<std::uint32_t, component::kMaxComponentTypes> removing;
    };
    std::vector<Edges> edges_;
};

/// COMPONENT_NOT_REGISTERED for the component type named `name`.
engine_core::EngineError component_not_registered(std::string_view name);

}  // namespace engine_ecs::world

#include "engine/ecs/query.hpp"
#include "engine/ecs/typed_ops.hpp"
