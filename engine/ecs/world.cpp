/*
 * Creates and destroys entities, finds or builds the archetype for a component mask, and stores
 * where each entity's row is. An archetype is known by its index in archetypes_, and edges_,
 * mask_index_ and archetype_order_ all refer to that index, so a new archetype enters all four
 * together. A move to another archetype asks the cached edge first, then the mask index, and
 * builds columns only when both have no answer. A snapshot load calls restore_allocator before it
 * places any entity, and abandon_load takes such a load back.
 */
#include "engine/ecs/world.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace engine_ecs::world {

using engine_core::EngineError;
using engine_core::ErrorCode;

// Archetype 0 has to be the one of the empty mask, because spawn and place_reconstructed put rows
// into index 0 without a lookup.
World::World() {
    archetypes_.emplace_back(ComponentMask{}, std::vector<ComponentId>{},
                             std::vector<std::unique_ptr<archetype::Column>>{});
    mask_index_.insert(0, 0);
    archetype_order_.push_back(0);
    edges_.emplace_back();
}

EngineError component_not_registered(std::string_view name) {
    return EngineError(
               ErrorCode::ComponentNotRegistered,
               fmt::format(
                   "component type {} was never registered in this world; call World::register "
                   "before the first insert or query that uses it",
                   name))
        .with_hint("register every component type once, before it is first used");
}

// The id, the row and the stored location are made in this order, since each step needs the result
// of the one before.
EntityId World::spawn() {
    const EntityId id = allocator_.allocate();
    // The filler must be kUnplaced, because a default Location would name archetype 0. If index 5
    // arrives while the list has 3 slots, it grows to 6, and slots 3 and 4 read as unplaced.
    if (id.index >= locations_.size())
        locations_.resize(std::size_t{id.index} + 1, Location{kUnplaced, 0});
    const std::uint32_t row = archetypes_[0].put_entity(id);
    store_location(id.index, Location{0, row});
    return id;
}

// A dead id returns the error of location_of before anything changes. The id is freed last, after
// its row and location are gone.
engine_core::Result<void> World::despawn(EntityId id) {
    ENGINE_TRY_ASSIGN(const Location loc, location_of(id));
    {
        // The taken values are destroyed at the end of this block.
        auto taken = archetypes_[loc.archetype].take_row(loc.row);
    }
    // locations() resolves every slot, dead ones included, so a slot left pointing at the removed
    // row would be searched for there.
    locations_[id.index] = Location{kUnplaced, 0};
    allocator_.free(id);
    return {};
}

// Reads the stored archetype directly: it is exact even when the stored row is stale, so no row
// search is needed.
std::optional<ComponentMask> World::entity_mask(EntityId id) const {
    if (!allocator_.is_live(id) || id.index >= locations_.size()) return std::nullopt;
    const std::uint32_t archetype = locations_[id.index].archetype;
    if (archetype == kUnplaced) return std::nullopt;
    return archetypes_[archetype].mask();
}

engine_core::Result<Location> World::location_of(EntityId id) const {
    if (!allocator_.is_live(id)) {
        return EngineError(
                   ErrorCode::EntityNotFound,
                   fmt::format(
                       "entity {}:{} is not alive: it was never created, it has been despawned, or "
                       "its slot has been reused since",
                       id.index, id.generation))
            .with_hint("hold on to the id returned by spawn, and check is_alive after a despawn");
    }
    // The bounds check comes first because resolved indexes locations_ without one.
    const std::optional<Location> loc =
        id.index < locations_.size() ? resolved(id.index) : std::nullopt;
    if (!loc) {
        return EngineError(
            ErrorCode::EntityNotFound,
            fmt::format("entity {}:{} is alive but has no stored location; this is a bug in the "
                        "world's bookkeeping, not in the call",
                        id.index, id.generation));
    }
    return *loc;
}

std::vector<std::optional<Location>> World::locations() const {
    std::vector<std::optional<Location>> out(locations_.size());
    for (std::size_t i = 0; i < locations_.size(); ++i)
        out[i] = resolved(static_cast<std::uint32_t>(i));
    return out;
}

// An existing archetype wins, and the columns passed in are then dropped unused. Otherwise the
// pairs are sorted by component id and split into two parallel lists, so that ids[i] names the
// component held in cols[i].
std::uint32_t World::ensure_archetype(ComponentMask mask, ColumnPairs columns) {
    if (const std::uint32_t* found = mask_index_.find(mask.bits)) return *found;
    std::sort(columns.begin(), columns.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ComponentId> ids;
    std::vector<std::unique_ptr<archetype::Column>> cols;
    ids.reserve(columns.size());
    cols.reserve(columns.size());
    for (auto& [id, column] : columns) {
        ids.push_back(id);
        cols.push_back(std::move(column));
    }
    Archetype arch(mask, std::move(ids), std::move(cols));
    // The size before the push is the index the new archetype gets.
    const auto index = static_cast<std::uint32_t>(archetypes_.size());
    archetypes_.push_back(std::move(arch));
    edges_.emplace_back();
    mask_index_.insert(mask.bits, index);
    // Inserts by mask to keep the visiting order ascending. If the order is [0, 2, 1] and the mask
    // of new archetype 3 lies between those of 2 and 1, it becomes [0, 2, 3, 1].
    auto pos = std::lower_bound(
        archetype_order_.begin(), archetype_order_.end(), mask,
        [&](std::uint32_t a, ComponentMask m) { return archetypes_[a].mask() < m; });
    archetype_order_.insert(pos, index);
    return index;
}

// One move teaches both directions. Linking 0 to 3 with id 2 sets edges_[0].adding[2] to 3 and
// edges_[3].removing[2] to 0.
void World::link(std::uint32_t from, std::uint32_t to, ComponentId id) {
    edges_[from].adding[id] = to;
    edges_[to].removing[id] = from;
}

// The edge is keyed by source and id alone, so target_mask must be the mask of source plus id; a
// cached answer never looks at it.
std::uint32_t World::archetype_adding(std::uint32_t source, ComponentMask target_mask,
                                      ComponentId id,
                                      std::unique_ptr<archetype::Column> (*make)()) {
    if (const std::uint32_t known = edges_[source].adding[id]; known != kNoEdge) return known;
    std::uint32_t target;
    if (const std::uint32_t* found = mask_index_.find(target_mask.bits)) {
        target = *found;
    } else {
        // Only a new archetype is built from prepared columns.
        ColumnPairs columns = archetypes_[source].empty_columns();
        columns.emplace_back(id, make());
        target = ensure_archetype(target_mask, std::move(columns));
    }
    // Works with indices, as ensure_archetype may have grown archetypes_ and edges_ and ended
    // references into them.
    link(source, target, id);
    return target;
}

std::uint32_t World::archetype_removing(std::uint32_t source, ComponentMask target_mask,
                                        ComponentId id) {
    if (const std::uint32_t known = edges_[source].removing[id]; known != kNoEdge) return known;
    std::uint32_t target;
    if (const std::uint32_t* found = mask_index_.find(target_mask.bits)) {
        target = *found;
    } else {
        ColumnPairs columns = archetypes_[source].empty_columns();
        std::erase_if(columns, [&](const auto& pair) { return pair.first == id; });
        target = ensure_archetype(target_mask, std::move(columns));
    }
    // The arguments are swapped compared with archetype_adding: here target is the smaller set,
    // and adding id to it leads back to source.
    link(target, source, id);
    return target;
}

engine_core::Result<entity::EntityAllocator> World::restore_allocator(
    entity::EntityAllocator allocator) {
    if (allocator_.live() != 0) {
        return EngineError(ErrorCode::InvalidArgument,
                           "a world snapshot loads into a fresh world; this one already holds live "
                           "entities")
            .with_hint("build a new World, register the same components, then load into it");
    }
    entity::EntityAllocator previous = std::exchange(allocator_, std::move(allocator));
    // The placing calls still extend the list themselves.
    locations_.reserve(allocator_.slot_count());
    return previous;
}

// Rows and locations are reset together, or slots would name rows that no longer exist. Archetypes
// the load created keep their indices, so edges and order stay valid.
void World::abandon_load(entity::EntityAllocator previous) {
    for (Archetype& arch : archetypes_) arch.clear_rows();
    for (Location& loc : locations_) loc = Location{kUnplaced, 0};
    allocator_ = std::move(previous);
}

engine_core::Result<void> World::place_reconstructed(EntityId id) {
    ENGINE_TRY(check_placeable(id));
    if (locations_.size() < std::size_t{id.index} + 1)
        locations_.resize(std::size_t{id.index} + 1, Location{kUnplaced, 0});
    if (archetypes_.empty() || !archetypes_[0].mask().empty()) {
        engine_core::panic("every world holds archetype 0, the archetype of the empty mask");
    }
    const std::uint32_t row = archetypes_[0].put_entity(id);
    store_location(id.index, Location{0, row});
    return {};
}

// Reports nothing to the caller: a component without a staging column panics.
void World::place_staged(EntityId id, ComponentMask mask,
                         const std::vector<std::unique_ptr<archetype::Column>>& staged) {
    std::uint32_t target;
    if (const std::uint32_t* found = mask_index_.find(mask.bits)) {
        target = *found;
    } else {
        ColumnPairs columns;
        for (const ComponentId cid : mask.ids()) {
            if (cid >= staged.size() || !staged[cid])
                engine_core::panic("every component of a staged row has a staging column");
            // The clone only supplies a column of the right type for the new archetype; the value
            // itself is taken by put_staged_row.
            columns.emplace_back(cid, staged[cid]->empty_clone());
        }
        target = ensure_archetype(mask, std::move(columns));
    }
    if (locations_.size() < std::size_t{id.index} + 1)
        locations_.resize(std::size_t{id.index} + 1, Location{kUnplaced, 0});
    const std::uint32_t row = archetypes_[target].put_staged_row(id, staged);
    store_location(id.index, Location{target, row});
}

engine_core::Result<void> World::check_placeable(EntityId id) const {
    if (!allocator_.is_live(id)) {
        return EngineError(
                   ErrorCode::InvalidArgument,
                   fmt::format(
                       "cannot place entity {}:{}: the restored allocator does not hold it as live",
                       id.index, id.generation))
            .with_hint("restore the allocator before placing the entities it accounts for");
    }
    // A slot beyond the end of the list has never been placed, so it passes.
    if (id.index < locations_.size() && locations_[id.index].archetype != kUnplaced) {
        return EngineError(
            ErrorCode::InvalidArgument,
            fmt::format("entity {}:{} already has a location; a snapshot must not place it twice",
                        id.index, id.generation));
    }
    return {};
}

}  // namespace engine_ecs::world
