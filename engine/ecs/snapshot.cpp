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

namespace {

// Bytes a saved entity is likely to take: its id, block count and, per block, the
// name with its length and a small value. Only sizes the one buffer up front.
std::size_t estimated_snapshot_bytes(const World& world,
                                     const std::vector<ComponentSerializer>& components) {
    std::size_t total = 64;
    for (const ComponentSerializer& s : components) total += s.name.size() + 2;
    for (const archetype::Archetype& arch : world.archetypes()) {
        std::size_t per_row = 8;
        for (const ComponentSerializer& s : components) {
            if (arch.mask().contains(s.id)) per_row += s.name.size() + 2 + 16;
        }
        total += per_row * arch.rows();
    }
    return total;
}

}  // namespace

engine_core::Result<std::vector<std::uint8_t>> SnapshotRegistry::serialize_world(
    const World& world) const {
    const ComponentMask covered = detail::covered_mask(components_);
    const ComponentMask uncovered{~covered.bits};
    const std::vector<EntityId> live = world.live_entities();
    // Refuse before writing anything: a lost component is an error, not a smaller file.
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
    }
    // The same bytes WorldSnapshot::write_compact gives, written straight into one
    // reserved buffer instead of through a list per entity and per value.
    std::vector<std::uint8_t> buffer;
    buffer.reserve(estimated_snapshot_bytes(world, components_));
    compact::Writer writer(std::move(buffer));
    const std::vector<std::string> manifest = detail::manifest_of(world);
    writer.length(manifest.size());
    for (const std::string& name : manifest) writer.text(name);
    world.allocator_snapshot().write_compact(writer);
    writer.length(live.size());
    std::vector<std::uint8_t> value_bytes;
    for (const EntityId e : live) {
        const ComponentMask mask = *world.entity_mask(e);
        e.write_compact(writer);
        writer.length(static_cast<std::uint64_t>(__builtin_popcountll(mask.bits & covered.bits)));
        for (const ComponentSerializer& s : components_) {
            if (!mask.contains(s.id)) continue;
            value_bytes.clear();
            compact::Writer value(std::move(value_bytes));
            if (!s.write(world, e, value)) {
                engine_core::panic("an entity whose mask holds a component has its value");
            }
            value_bytes = std::move(value).take();
            writer.text(s.name);
            writer.byte_list(value_bytes);
        }
    }
    return std::move(writer).take();
}

engine_core::Result<void> SnapshotRegistry::deserialize_world(
    World& world, std::span<const std::uint8_t> bytes) const {
    // First a walk over the whole form, so that a damaged snapshot is refused before
    // the world changes, as a full decode would; it keeps views, never copies.
    engine_core::Result<detail::SnapshotLayout> walked = detail::walk_world_snapshot(bytes);
    if (!walked.ok()) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("a world snapshot is not valid {}: {}", compact::kShortName,
                                       walked.error().message()));
    }
    detail::SnapshotLayout layout = std::move(walked).value();
    const std::vector<std::string> ours = detail::manifest_of(world);
    if (!std::equal(layout.manifest.begin(), layout.manifest.end(), ours.begin(), ours.end())) {
        const std::vector<std::string> theirs(layout.manifest.begin(), layout.manifest.end());
        return EngineError(
                   ErrorCode::SnapshotSchemaMismatch,
                   fmt::format("the snapshot's component manifest {} does not match this world's "
                               "{}; component "
                               "ids come from registration order and reach the checksum",
                               detail::debug_names(theirs), detail::debug_names(ours)))
            .with_hint("register the same component types in the same order before loading");
    }
    ENGINE_TRY_ASSIGN(entity::EntityAllocator allocator,
                      entity::EntityAllocator::from_snapshot(std::move(layout.allocator)));
    ENGINE_TRY(world.restore_allocator(std::move(allocator)));
    // The walk proved every entity record whole: the second pass cannot fault.
    compact::Reader reader(bytes.subspan(layout.entities_at));
    const std::uint64_t count = engine_core::expect(reader.length(), "a walked snapshot rereads");
    // Each record's values are read into one staging column per type, then the entity
    // goes straight into the archetype of its whole set: one placement per entity,
    // with the same rows, order and refusals as inserting its values one by one.
    std::vector<std::unique_ptr<archetype::Column>> staged(component::kMaxComponentTypes);
    for (const ComponentSerializer& s : components_) staged[s.id] = s.make_column();
    std::size_t guess = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const EntityId id =
            engine_core::expect(EntityId::read_compact(reader), "a walked snapshot rereads");
        ENGINE_TRY(world.check_placeable(id));
        ComponentMask mask;
        const std::uint64_t blocks =
            engine_core::expect(reader.length(), "a walked snapshot rereads");
        for (std::uint64_t b = 0; b < blocks; ++b) {
            const detail::BlockView block =
                engine_core::expect(detail::read_block(reader), "a walked snapshot rereads");
            // Saved blocks follow the serialisers' order: the one after the last
            // match is tried first.
            const ComponentSerializer* s =
                guess < components_.size() && components_[guess].name == block.name
                    ? &components_[guess]
                    : find_by_view(block.name);
            if (s == nullptr) {
                return EngineError(
                    ErrorCode::SnapshotSchemaMismatch,
                    fmt::format("the snapshot holds a component named {} that no serialiser covers",
                                engine_core::text::quoted(block.name)));
            }
            ENGINE_TRY(s->append(*staged[s->id], block.bytes));
            mask = mask.with(s->id);
            guess = (static_cast<std::size_t>(s - components_.data()) + 1) % components_.size();
        }
        world.place_staged(id, mask, staged);
    }
    // Every live entity of the restored allocator must have been placed; one left
    // without a row would break the world's bookkeeping later.
    if (world.allocator().live() != count) {
        return EngineError(
            ErrorCode::InvalidArgument,
            fmt::format(
                "a world snapshot's allocator holds {} live entities but its entity list places {}",
                world.allocator().live(), count));
    }
    return {};
}

const ComponentSerializer* SnapshotRegistry::find_by_view(std::string_view name) const {
    // A handful of names, compared in place: no key text is built per block.
    for (const ComponentSerializer& s : components_) {
        if (s.name == name) return &s;
    }
    return nullptr;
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
