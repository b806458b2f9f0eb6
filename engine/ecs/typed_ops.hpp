/*
 * Turns an entity id and a component type into a value in an archetype's column: the id gives a
 * location, the registry gives the component id, and the archetype gives the column slot. insert
 * and remove then find the archetype of the changed set and hand the row to move_row, while get
 * and get_mut stop at the pointer. The id is checked before the type, so a dead id is reported
 * ahead of an unregistered one.
 */
#pragma once
// The world's typed component operations: insert (adding moves the row to the
// archetype of the grown set; replacing stays in place), remove, get and get_mut.
// Included by world.hpp.

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/ecs/world.hpp"

namespace engine_ecs::world {

template <component::Component T>
engine_core::Result<void> World::insert(EntityId id, T value) {
    // Failure arrives here as kUnplaced, so the error itself is built by location_of only once it
    // is needed.
    const Location loc = placed_or_unplaced(id);
    if (loc.archetype == kUnplaced) return location_of(id).error();
    const ComponentId* found = registry_.find<T>();
    if (found == nullptr) return component_not_registered(T::name);
    const ComponentId cid = *found;
    // Held by value, so it stays usable if adding an archetype relocates the list.
    const ComponentMask mask = archetypes_[loc.archetype].mask();
    if (mask.contains(cid)) {
        Archetype& source = archetypes_[loc.archetype];
        const std::optional<std::size_t> slot = source.column_slot(cid);
        if (!slot) engine_core::panic("a mask that contains a component has a column for it");
        if (loc.row >= source.rows())
            engine_core::panic("a stored location names a row within its archetype");
        source.value_at_mut<T>(*slot, loc.row) = std::move(value);
        return {};
    }
    // edges_ is indexed by source archetype, then by added component. Without an edge the target
    // comes from the grown mask: 0b001 with id 2 gives 0b101. The column factory is passed along
    // because T is known only here.
    std::uint32_t target = edges_[loc.archetype].adding[cid];
    if (target == kNoEdge) {
        target = archetype_adding(loc.archetype, mask.with(cid), cid,
                                  &make_column<archetype::TypedColumn<T>>);
    }
    const std::uint32_t put = move_row(id.index, loc, target);
    // The new component's column is the one the move left a value short.
    Archetype& arch = archetypes_[target];
    // No T lives in that slot yet, so the value must be constructed in place; assigning would act
    // on an object that doesn't exist. Until then the row is incomplete.
    const std::optional<std::size_t> slot = arch.column_slot(cid);
    if (!slot) engine_core::panic("an archetype reached by adding a component has a column for it");
    if (put >= arch.rows()) engine_core::panic("a moved row lies within its new archetype");
    ::new (arch.unfilled_slot<T>(*slot, put)) T(std::move(value));
    return {};
}

template <component::Component T>
engine_core::Result<std::optional<T>> World::remove(EntityId id) {
    ENGINE_TRY_ASSIGN(const Location loc, location_of(id));
    const ComponentId* found = registry_.find<T>();
    // An absent component is an empty success, whether its type is unregistered or the entity just
    // lacks it.
    if (found == nullptr) return std::optional<T>();
    const ComponentId cid = *found;
    const ComponentMask mask = archetypes_[loc.archetype].mask();
    if (!mask.contains(cid)) return std::optional<T>();
    const std::uint32_t target = archetype_removing(loc.archetype, mask.without(cid), cid);
    // Taken after the target exists: creating it may move the archetype list.
    Archetype& source = archetypes_[loc.archetype];
    const std::optional<std::size_t> slot = source.column_slot(cid);
    if (!slot) engine_core::panic("a mask that contains a component has a column for it");
    if (loc.row >= source.rows())
        engine_core::panic("a stored location names a row within its archetype");
    // Must come before move_row, after which loc no longer names this entity's row.
    std::optional<T> out(std::move(source.value_at_mut<T>(*slot, loc.row)));
    move_row(id.index, loc, target);  // destroys the moved-from value left in the source column
    return out;
}

// Returns null for a dead id, an unregistered type or a component not held. The pointer names a
// row in a column, not the entity: a later insert, remove or despawn may shift rows, so fetch it
// again afterwards.
template <component::Component T>
const T* World::get(EntityId id) const {
    if (!allocator_.is_live(id)) return nullptr;
    const ComponentId* found = registry_.find<T>();
    if (found == nullptr) return nullptr;
    if (id.index >= locations_.size()) return nullptr;
    const Location loc = exact(id.index);
    if (loc.archetype == kUnplaced) return nullptr;
    const Archetype& arch = archetypes_[loc.archetype];
    const std::optional<std::size_t> slot = arch.column_slot(*found);
    if (!slot) return nullptr;
    return loc.row < arch.rows() ? &arch.value_at<T>(*slot, loc.row) : nullptr;
}

template <component::Component T>
T* World::get_mut(EntityId id) {
    if (!allocator_.is_live(id)) return nullptr;
    const ComponentId* found = registry_.find<T>();
    if (found == nullptr) return nullptr;
    if (id.index >= locations_.size()) return nullptr;
    // Same checks as get, but the location comes through refreshed, where the const version uses
    // exact.
    const Location loc = refreshed(id.index);
    if (loc.archetype == kUnplaced) return nullptr;
    Archetype& arch = archetypes_[loc.archetype];
    const std::optional<std::size_t> slot = arch.column_slot(*found);
    if (!slot) return nullptr;
    return loc.row < arch.rows() ? &arch.value_at_mut<T>(*slot, loc.row) : nullptr;
}

}  // namespace engine_ecs::world
