// Merging one world's live entities into another through the snapshot callbacks.
#include <fmt/format.h>

#include "engine/ecs/snapshot.hpp"

namespace engine_ecs::snapshot {

using engine_core::EngineError;
using engine_core::ErrorCode;

// Works in two passes: the first spawns a guest entity for each live source entity and loads its
// components, the second runs the remap callbacks. The callbacks have to wait for the full list of
// pairs, since an entity copied early may refer to one copied late. Nothing is rolled back: an
// error after the first spawn leaves the entities spawned so far in the guest.
engine_core::Result<remap::EntityRemap> SnapshotRegistry::merge_world(World& guest,
                                                                      const World& source) const {
    // Reading the source while spawning into it would copy copies; one world is not
    // two worlds.
    if (&guest == &source) {
        return EngineError(
                   ErrorCode::InvalidArgument,
                   "merge_from needs two distinct worlds; a world cannot be merged into itself")
            .with_hint("merge a separately built world, or copy entities by spawning them");
    }
    const std::vector<std::string> source_names = detail::manifest_of(source);
    const std::vector<std::string> guest_names = detail::manifest_of(guest);
    // The comparison includes order, because the same id must mean the same type in both worlds:
    // bytes saved under id 2 are loaded by the same serializer in the guest.
    if (source_names != guest_names) {
        return EngineError(
                   ErrorCode::InvalidArgument,
                   fmt::format("merge_from needs source and guest registered identically, but "
                               "their component "
                               "manifests differ: source {} vs guest {}; component ids come from "
                               "registration "
                               "order and the mask mapping would be wrong",
                               detail::debug_names(source_names), detail::debug_names(guest_names)))
            .with_hint("register the same component types in the same order in both worlds");
    }
    // The bits of all ids without a serializer. With ids 0 to 2 covered, an entity whose mask is
    // 1010 in binary shares bit 3 with this set and is refused under id 3.
    const ComponentMask uncovered{~detail::covered_mask(components_).bits};
    std::vector<std::pair<EntityId, EntityId>> pairs;
    pairs.reserve(source.allocator().live());
    // live_entities goes by ascending slot, so the order of guest spawns follows the source's
    // slots and not its archetypes.
    for (const EntityId s : source.live_entities()) {
        const std::optional<ComponentMask> mask = source.entity_mask(s);
        if (!mask) engine_core::panic("live_entities only yields live entities, which have a mask");
        const std::uint64_t shared = mask->bits & uncovered.bits;
        if (shared != 0) {
            // The count of trailing zeros is undefined for 0, which the test above rules out. It
            // gives the lowest uncovered id, so the error names one component even if several are
            // uncovered.
            const auto id = static_cast<ComponentId>(__builtin_ctzll(shared));
            return EngineError(
                       ErrorCode::ComponentNotRegistered,
                       fmt::format(
                           "source entity {}:{} holds component id {} ({}), which no serialiser "
                           "covers; merging would lose it silently",
                           s.index, s.generation, id, detail::type_name_of(source, id)))
                .with_hint("register_serializable every component a merged world may hold");
        }
        // Spawned only after the coverage check, so a refused entity leaves no empty counterpart
        // in the guest.
        const EntityId h = guest.spawn();
        for (const ComponentSerializer& serializer : components_) {
            if (!mask->contains(serializer.id)) continue;  // save would find nothing
            std::optional<std::vector<std::uint8_t>> bytes = serializer.save(source, s);
            // A save that yields no bytes is skipped without an error; a failed load ends the
            // merge.
            if (bytes) ENGINE_TRY(serializer.load(guest, h, *bytes));
        }
        pairs.emplace_back(s, h);
    }
    ENGINE_TRY_ASSIGN(remap::EntityRemap remap, remap::EntityRemap::from_pairs(std::move(pairs)));
    for (const auto& [s, h] : remap.pairs()) {
        // The mask is read from the guest, so the callbacks are chosen by what the entity holds
        // there after loading.
        const std::optional<ComponentMask> mask = guest.entity_mask(h);
        if (!mask) engine_core::panic("a just merged guest entity is live and has a mask");
        for (const ComponentSerializer& serializer : components_) {
            // The remap callback is optional; serializers without one are passed over.
            if (!serializer.remap || !mask->contains(serializer.id)) continue;
            ENGINE_TRY(serializer.remap(guest, h, remap));
        }
    }
    return remap;
}

}  // namespace engine_ecs::snapshot

namespace engine_ecs::world {

// The world this is called on is the guest and receives the entities; source is only read.
engine_core::Result<remap::EntityRemap> World::merge_from(
    const World& source, const snapshot::SnapshotRegistry& registry) {
    return registry.merge_world(*this, source);
}

}  // namespace engine_ecs::world
