#include "engine/ecs/snapshot.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace engine_ecs::snapshot {

using engine_core::EngineError;
using engine_core::ErrorCode;
namespace compact = engine_core::compact;

namespace detail {

EngineError block_error(std::string_view name, const EngineError& fault) {
    return EngineError(
        ErrorCode::InvalidArgument,
        fmt::format("a snapshot block for {} is not valid {}: {}", engine_core::text::quoted(name),
                    compact::kShortName, fault.message()));
}

EngineError prefab_value_error(std::string_view name, const EngineError& fault) {
    return EngineError(ErrorCode::InvalidArgument,
                       fmt::format("a prefab value for {} is not valid RON: {}",
                                   engine_core::text::quoted(name), fault.message()))
        .with_hint("write the component's value as RON matching its type");
}

std::string debug_names(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += engine_core::text::quoted(names[i]);
    }
    return out + "]";
}

std::vector<std::string> manifest_of(const World& world) {
    const auto& names = world.registry().names();
    return std::vector<std::string>(names.begin(), names.end());
}

ComponentMask covered_mask(const std::vector<ComponentSerializer>& components) {
    ComponentMask covered;
    for (const ComponentSerializer& s : components) covered = covered.with(s.id);
    return covered;
}

std::string type_name_of(const World& world, ComponentId id) {
    const auto& names = world.registry().names();
    return id < names.size() ? std::string(names[id]) : std::string("<unknown>");
}

}  // namespace detail

engine_core::Result<void> SnapshotRegistry::check_name_free(std::string_view name) const {
    if (index_.contains(std::string(name))) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("the snapshot name {} is already registered",
                                       engine_core::text::quoted(name)))
            .with_hint("give every serialisable component one stable, unique name");
    }
    return {};
}

engine_core::Result<void> SnapshotRegistry::add(ComponentSerializer serializer) {
    for (const ComponentSerializer& s : components_) {
        if (s.id == serializer.id) {
            return EngineError(
                ErrorCode::InvalidArgument,
                fmt::format(
                    "component id {} is already registered for snapshots under another name; "
                    "{} would be a second serialiser for the same type",
                    serializer.id, engine_core::text::quoted(serializer.name)));
        }
    }
    components_.push_back(std::move(serializer));
    std::stable_sort(
        components_.begin(), components_.end(),
        [](const ComponentSerializer& a, const ComponentSerializer& b) { return a.id < b.id; });
    rebuild_index();
    return {};
}

void SnapshotRegistry::rebuild_index() {
    index_.clear();
    for (std::size_t i = 0; i < components_.size(); ++i) index_.insert(components_[i].name, i);
}

const ComponentSerializer* SnapshotRegistry::find(std::string_view name) const {
    const std::size_t* at = index_.find(std::string(name));
    return at == nullptr ? nullptr : &components_[*at];
}

engine_core::Result<std::vector<std::uint8_t>> SnapshotRegistry::serialize_world(
    const World& world) const {
    const ComponentMask uncovered{~detail::covered_mask(components_).bits};
    WorldSnapshot snap;
    const std::vector<EntityId> live = world.live_entities();
    snap.entities.reserve(world.allocator().live());
    for (const EntityId e : live) {
        const std::optional<ComponentMask> mask = world.entity_mask(e);
        if (!mask) engine_core::panic("live_entities only yields live entities, which have a mask");
        const std::uint64_t shared = mask->bits & uncovered.bits;
        if (shared != 0) {
            const auto id = static_cast<ComponentId>(__builtin_ctzll(shared));
            return EngineError(
                       ErrorCode::ComponentNotRegistered,
                       fmt::format(
                           "entity {}:{} holds component id {} ({}), which no serialiser covers; "
                           "serialising would lose it silently",
                           e.index, e.generation, id, detail::type_name_of(world, id)))
                .with_hint("call register_serializable for every component a saved world may hold");
        }
        EntitySnapshot record{e, {}};
        record.blocks.reserve(static_cast<std::size_t>(mask->count()));
        for (const ComponentSerializer& s : components_) {
            if (!mask->contains(s.id)) continue;  // save would find nothing
            std::optional<std::vector<std::uint8_t>> bytes = s.save(world, e);
            if (bytes) record.blocks.push_back(NamedBlock{s.name, std::move(*bytes)});
        }
        snap.entities.push_back(std::move(record));
    }
    snap.manifest = detail::manifest_of(world);
    snap.allocator = world.allocator_snapshot();
    compact::Writer writer;
    snap.write_compact(writer);
    return std::move(writer).take();
}

engine_core::Result<void> SnapshotRegistry::deserialize_world(
    World& world, std::span<const std::uint8_t> bytes) const {
    compact::Reader reader(bytes);
    engine_core::Result<WorldSnapshot> decoded = WorldSnapshot::read_compact(reader);
    if (!decoded.ok()) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("a world snapshot is not valid {}: {}", compact::kShortName,
                                       decoded.error().message()));
    }
    WorldSnapshot snap = std::move(decoded).value();
    std::vector<std::string> ours = detail::manifest_of(world);
    if (snap.manifest != ours) {
        return EngineError(
                   ErrorCode::SnapshotSchemaMismatch,
                   fmt::format("the snapshot's component manifest {} does not match this world's "
                               "{}; component "
                               "ids come from registration order and reach the checksum",
                               detail::debug_names(snap.manifest), detail::debug_names(ours)))
            .with_hint("register the same component types in the same order before loading");
    }
    ENGINE_TRY_ASSIGN(entity::EntityAllocator allocator,
                      entity::EntityAllocator::from_snapshot(std::move(snap.allocator)));
    ENGINE_TRY(world.restore_allocator(std::move(allocator)));
    for (const EntitySnapshot& record : snap.entities) {
        ENGINE_TRY(world.place_reconstructed(record.id));
        for (const NamedBlock& block : record.blocks) {
            const ComponentSerializer* s = find(block.name);
            if (s == nullptr) {
                return EngineError(
                    ErrorCode::SnapshotSchemaMismatch,
                    fmt::format("the snapshot holds a component named {} that no serialiser covers",
                                engine_core::text::quoted(block.name)));
            }
            ENGINE_TRY(s->load(world, record.id, block.bytes));
        }
    }
    // Every live entity of the restored allocator must have been placed; one left
    // without a row would break the world's bookkeeping later.
    if (world.allocator().live() != snap.entities.size()) {
        return EngineError(
            ErrorCode::InvalidArgument,
            fmt::format(
                "a world snapshot's allocator holds {} live entities but its entity list places {}",
                world.allocator().live(), snap.entities.size()));
    }
    return {};
}

engine_core::Result<void> SnapshotRegistry::insert_from_ron(World& world, EntityId entity,
                                                            std::string_view name,
                                                            std::string_view text) const {
    const ComponentSerializer* s = find(name);
    if (s == nullptr) {
        return EngineError(ErrorCode::ComponentNotRegistered,
                           fmt::format("a prefab names a component {} that no serialiser covers",
                                       engine_core::text::quoted(name)))
            .with_hint("register_serializable every component a prefab may name");
    }
    return s->from_ron(world, entity, text);
}

}  // namespace engine_ecs::snapshot
