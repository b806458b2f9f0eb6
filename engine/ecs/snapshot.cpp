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

namespace {
EngineError not_valid_compact(const EngineError& fault) {
    return EngineError(
        ErrorCode::InvalidArgument,
        fmt::format("a world snapshot is not valid {}: {}", compact::kShortName, fault.message()));
}
}  // namespace

engine_core::Result<void> SnapshotRegistry::deserialize_world(
    World& world, std::span<const std::uint8_t> bytes) const {
    // One pass reads and places. A damaged snapshot is still refused as a full decode
    // would refuse it: a fault in the form wins over any other refusal, wherever it
    // lies, so a refusal found on the way is reported only after the rest of the
    // bytes has been walked, and a world the pass changed is put back as it was.
    compact::Reader reader(bytes);
    engine_core::Result<detail::SnapshotHeader> read = detail::read_snapshot_header(reader);
    if (!read.ok()) return not_valid_compact(read.error());
    detail::SnapshotHeader header = std::move(read).value();
    engine_core::Result<std::uint64_t> listed = reader.length();
    if (!listed.ok()) return not_valid_compact(listed.error());
    const std::uint64_t count = listed.value();
    // The bytes from `at` on hold `left` records: whichever refusal the walk over
    // them finds comes first.
    auto refuse = [&](std::size_t at, std::uint64_t left, EngineError why) -> EngineError {
        compact::Reader rest(bytes.subspan(at));
        const engine_core::Result<void> walked = detail::walk_entity_records(rest, left);
        return walked.ok() ? std::move(why) : not_valid_compact(walked.error());
    };
    const std::size_t records_at = reader.position();

    const std::vector<std::string> ours = detail::manifest_of(world);
    if (!std::equal(header.manifest.begin(), header.manifest.end(), ours.begin(), ours.end())) {
        const std::vector<std::string> theirs(header.manifest.begin(), header.manifest.end());
        return refuse(
            records_at, count,
            EngineError(ErrorCode::SnapshotSchemaMismatch,
                        fmt::format("the snapshot's component manifest {} does not match this "
                                    "world's {}; component "
                                    "ids come from registration order and reach the checksum",
                                    detail::debug_names(theirs), detail::debug_names(ours)))
                .with_hint("register the same component types in the same order before loading"));
    }
    engine_core::Result<entity::EntityAllocator> allocator =
        entity::EntityAllocator::from_snapshot(std::move(header.allocator));
    if (!allocator.ok()) return refuse(records_at, count, allocator.error());
    engine_core::Result<entity::EntityAllocator> restored =
        world.restore_allocator(std::move(allocator).value());
    if (!restored.ok()) return refuse(records_at, count, restored.error());
    entity::EntityAllocator previous = std::move(restored).value();

    // Each record's values are read into one staging column per type, then the entity
    // goes straight into the archetype of its whole set: one placement per entity,
    // with the same rows, order and refusals as inserting its values one by one.
    std::vector<std::unique_ptr<archetype::Column>> staged(component::kMaxComponentTypes);
    for (const ComponentSerializer& s : components_) staged[s.id] = s.make_column();
    std::size_t guess = 0;
    std::size_t record_at = records_at;
    std::uint64_t i = 0;
    // A refusal of record i: the world goes back to how it was before the load.
    auto refuse_record = [&](EngineError why) -> EngineError {
        world.abandon_load(std::move(previous));
        return refuse(record_at, count - i, std::move(why));
    };
    auto fault = [&](const EngineError& why) -> EngineError {
        world.abandon_load(std::move(previous));
        return not_valid_compact(why);
    };
    for (; i < count; ++i) {
        record_at = reader.position();
        engine_core::Result<EntityId> read_id = EntityId::read_compact(reader);
        if (!read_id.ok()) return fault(read_id.error());
        const EntityId id = read_id.value();
        // The refusal is built only when there is one: a Result per entity costs more
        // than the question.
        if (!world.is_alive(id) || world.entity_mask(id).has_value())
            return refuse_record(world.check_placeable(id).error());
        engine_core::Result<std::uint64_t> listed_blocks = reader.length();
        if (!listed_blocks.ok()) return fault(listed_blocks.error());
        ComponentMask mask;
        for (std::uint64_t b = 0; b < listed_blocks.value(); ++b) {
            // Saved blocks follow the serialisers' order: the one after the last
            // match is tried first.
            const ComponentSerializer* expected =
                guess < components_.size() ? &components_[guess] : nullptr;
            engine_core::Result<detail::BlockView> read_block =
                detail::read_block(reader, expected != nullptr ? std::string_view(expected->name)
                                                               : std::string_view());
            if (!read_block.ok()) return fault(read_block.error());
            const detail::BlockView block = read_block.value();
            const ComponentSerializer* s = expected != nullptr && expected->name == block.name
                                               ? expected
                                               : find_by_view(block.name);
            if (s == nullptr) {
                return refuse_record(EngineError(
                    ErrorCode::SnapshotSchemaMismatch,
                    fmt::format("the snapshot holds a component named {} that no serialiser covers",
                                engine_core::text::quoted(block.name))));
            }
            if (engine_core::Result<void> appended = s->append(*staged[s->id], block.bytes);
                !appended.ok())
                return refuse_record(appended.error());
            mask = mask.with(s->id);
            guess = (static_cast<std::size_t>(s - components_.data()) + 1) % components_.size();
        }
        world.place_staged(id, mask, staged);
    }
    // Every live entity of the restored allocator must have been placed; one left
    // without a row would break the world's bookkeeping later.
    if (world.allocator().live() != count) {
        const std::uint32_t live = world.allocator().live();
        world.abandon_load(std::move(previous));
        return EngineError(
            ErrorCode::InvalidArgument,
            fmt::format(
                "a world snapshot's allocator holds {} live entities but its entity list places {}",
                live, count));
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
