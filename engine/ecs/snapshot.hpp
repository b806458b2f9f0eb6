#pragma once
// The snapshot registry: the component types that may leave a world as compact
// binary bytes or enter it from RON text, each under a stable snapshot name, and
// the world snapshot and prefab-value operations built on it.
//
// A type registered for snapshots supplies, besides the component contract:
//   void write_compact(engine_core::compact::Writer& writer) const;
//   static engine_core::Result<T> read_compact(engine_core::compact::Reader& reader);
//       // reads one value from the reader's position; its fault error's message is the
//       // bare fault description (engine_core::compact::fault_error)
//   static engine_core::Result<T> from_ron(std::string_view text);
//       // reads exactly one value from the whole text (only white space and comments may
//       // follow); its error's message is the RON reader's description with its position
//
//   SnapshotRegistry registry;
//   ENGINE_TRY(registry.register_serializable<Position>(world, "sim.position"));
//   ENGINE_TRY_ASSIGN(auto bytes, registry.serialize_world(world));
//   World fresh; /* register the same types in the same order */
//   ENGINE_TRY(registry.deserialize_world(fresh, bytes));

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/compact.hpp"
#include "engine/core/lookup.hpp"
#include "engine/core/result.hpp"
#include "engine/core/text.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/remap.hpp"
#include "engine/ecs/world.hpp"

namespace engine_ecs::snapshot {

using component::ComponentId;
using component::ComponentMask;
using entity::EntityId;
using world::World;

template <typename T>
concept Serializable = component::Component<T> &&
    requires(const T& value, engine_core::compact::Writer& writer,
             engine_core::compact::Reader& reader, std::string_view text) {
    value.write_compact(writer);
    { T::read_compact(reader) } -> std::same_as<engine_core::Result<T>>;
    { T::from_ron(text) } -> std::same_as<engine_core::Result<T>>;
};

using SaveFn = std::function<std::optional<std::vector<std::uint8_t>>(const World&, EntityId)>;
/// Appends the entity's value in compact form to the writer; false (nothing written)
/// when the entity lacks the component.
using WriteFn = std::function<bool(const World&, EntityId, engine_core::compact::Writer&)>;
using LoadFn =
    std::function<engine_core::Result<void>(World&, EntityId, std::span<const std::uint8_t>)>;
using FromRonFn = std::function<engine_core::Result<void>(World&, EntityId, std::string_view)>;
/// Reads one value from the bytes and appends it to the column, a column of the
/// serialiser's own type; the block error when the bytes do not hold one.
using AppendFn =
    std::function<engine_core::Result<void>(archetype::Column&, std::span<const std::uint8_t>)>;
using RemapFn =
    std::function<engine_core::Result<void>(World&, EntityId, const remap::EntityRemap&)>;

struct ComponentSerializer {
    std::string name;
    ComponentId id = 0;
    SaveFn save;
    /// As `save`, into a writer the caller reuses: no list per value.
    WriteFn write;
    LoadFn load;
    /// As `load`, into a staging column: loading places each entity once, with all
    /// its values, instead of moving it through an archetype per component.
    AppendFn append;
    /// A new, empty column of the type.
    std::unique_ptr<archetype::Column> (*make_column)() = nullptr;
    FromRonFn from_ron;
    /// Empty unless registered with one; rewrites the entity ids a value holds after a merge.
    RemapFn remap;
};

struct NamedBlock {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool operator==(const NamedBlock&) const = default;
};

struct EntitySnapshot {
    EntityId id;
    std::vector<NamedBlock> blocks;
    bool operator==(const EntitySnapshot&) const = default;
};

struct WorldSnapshot {
    std::vector<std::string> manifest;
    entity::AllocatorSnapshot allocator;
    std::vector<EntitySnapshot> entities;

    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<WorldSnapshot> read_compact(engine_core::compact::Reader& reader);
    bool operator==(const WorldSnapshot&) const = default;
};

namespace detail {
engine_core::EngineError block_error(std::string_view name, const engine_core::EngineError& fault);
engine_core::EngineError prefab_value_error(std::string_view name,
                                            const engine_core::EngineError& fault);
/// Debug form of a list of texts: ["a", "b"].
std::string debug_names(const std::vector<std::string>& names);
/// A world's registered type names in id order.
std::vector<std::string> manifest_of(const World& world);
/// The union of the bits of every serialiser's component id.
ComponentMask covered_mask(const std::vector<ComponentSerializer>& components);
/// The registered name of `id` in `world`, or "<unknown>".
std::string type_name_of(const World& world, ComponentId id);

/// One named block of an entity record, as views into the snapshot bytes.
struct BlockView {
    std::string_view name;
    std::span<const std::uint8_t> bytes;
};
/// Reads one block (name text, then byte list) with the faults a full decode gives.
/// A name equal to `known` (a registered name, so valid UTF-8) skips the UTF-8 check.
engine_core::Result<BlockView> read_block(engine_core::compact::Reader& reader,
                                          std::string_view known = {});

/// The part of a world snapshot before its entity list: the manifest names (views
/// into the bytes) and the allocator.
struct SnapshotHeader {
    std::vector<std::string_view> manifest;
    entity::AllocatorSnapshot allocator;
};
/// Reads the header exactly as WorldSnapshot::read_compact reads it, with the same faults.
engine_core::Result<SnapshotHeader> read_snapshot_header(engine_core::compact::Reader& reader);
/// Walks `count` entity records from the reader's position, checking their form only.
engine_core::Result<void> walk_entity_records(engine_core::compact::Reader& reader,
                                              std::uint64_t count);
}  // namespace detail

class SnapshotRegistry {
  public:
    SnapshotRegistry() = default;

    /// Registers T in `world` and generates its save, load and RON callbacks under `name`.
    template <Serializable T>
    engine_core::Result<void> register_serializable(World& world, std::string_view name) {
        return register_serializable<T>(world, name, RemapFn());
    }
    /// As above, with a callback that rewrites the entity ids T's value holds after a merge.
    template <Serializable T>
    engine_core::Result<void> register_serializable(World& world, std::string_view name,
                                                    RemapFn remap);

    engine_core::Result<std::vector<std::uint8_t>> serialize_world(const World& world) const;
    /// Loads a snapshot into a world that registered the same types and holds no live entity.
    engine_core::Result<void> deserialize_world(World& world,
                                                std::span<const std::uint8_t> bytes) const;
    /// Inserts one component, given by snapshot name and RON text, into `entity`.
    engine_core::Result<void> insert_from_ron(World& world, EntityId entity, std::string_view name,
                                              std::string_view text) const;
    /// Copies every live entity of `source` into `guest` (World::merge_from forwards here).
    engine_core::Result<remap::EntityRemap> merge_world(World& guest, const World& source) const;

    void rebuild_index();

    /// The serialisers, sorted by component id.
    const std::vector<ComponentSerializer>& components() const { return components_; }
    const ComponentSerializer* find(std::string_view name) const;

  private:
    engine_core::Result<void> add(ComponentSerializer serializer);
    const ComponentSerializer* find_by_view(std::string_view name) const;
    engine_core::Result<void> check_name_free(std::string_view name) const;

    std::vector<ComponentSerializer> components_;
    engine_core::lookup::LookupMap<std::string, std::size_t> index_;
};

template <Serializable T>
engine_core::Result<void> SnapshotRegistry::register_serializable(World& world,
                                                                  std::string_view name,
                                                                  RemapFn remap) {
    ENGINE_TRY(check_name_free(name));
    ENGINE_TRY_ASSIGN(const ComponentId id, world.register_component<T>());
    ComponentSerializer serializer;
    serializer.name = std::string(name);
    serializer.id = id;
    serializer.save = [](const World& w, EntityId e) -> std::optional<std::vector<std::uint8_t>> {
        const T* value = w.get<T>(e);
        if (value == nullptr) return std::nullopt;
        engine_core::compact::Writer writer;
        value->write_compact(writer);
        return std::move(writer).take();
    };
    serializer.write = [](const World& w, EntityId e, engine_core::compact::Writer& writer) {
        const T* value = w.get<T>(e);
        if (value == nullptr) return false;
        value->write_compact(writer);
        return true;
    };
    serializer.load = [owned = std::string(name)](
                          World& w, EntityId e,
                          std::span<const std::uint8_t> bytes) -> engine_core::Result<void> {
        engine_core::compact::Reader reader(bytes);
        engine_core::Result<T> value = T::read_compact(reader);
        if (!value.ok()) return detail::block_error(owned, value.error());
        return w.insert<T>(e, std::move(value).value());
    };
    serializer.append = [owned = std::string(name)](
                            archetype::Column& column,
                            std::span<const std::uint8_t> bytes) -> engine_core::Result<void> {
        archetype::Column* values = archetype::downcast<T>(column.as_any_mut());
        if (values == nullptr)
            engine_core::panic("a staging column holds the type of its serialiser");
        engine_core::compact::Reader reader(bytes);
        engine_core::Result<T> value = T::read_compact(reader);
        if (!value.ok()) return detail::block_error(owned, value.error());
        values->push_back<T>(std::move(value).value());
        return {};
    };
    serializer.make_column = []() -> std::unique_ptr<archetype::Column> {
        return std::make_unique<archetype::TypedColumn<T>>();
    };
    serializer.from_ron = [owned = std::string(name)](
                              World& w, EntityId e,
                              std::string_view text) -> engine_core::Result<void> {
        engine_core::Result<T> value = T::from_ron(text);
        if (!value.ok()) return detail::prefab_value_error(owned, value.error());
        return w.insert<T>(e, std::move(value).value());
    };
    serializer.remap = std::move(remap);
    return add(std::move(serializer));
}

}  // namespace engine_ecs::snapshot
