#include "engine/ecs/archetype.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace engine_ecs::archetype {

Archetype::Archetype(ComponentMask mask, std::vector<ComponentId> ids,
                     std::vector<std::unique_ptr<Column>> columns) {
    if (ids.size() != columns.size())
        engine_core::panic("an archetype needs exactly one column per component id");
    for (std::size_t i = 1; i < ids.size(); ++i) {
        if (!(ids[i - 1] < ids[i])) {
            engine_core::panic(fmt::format("component ids must be ascending and unique, got {}",
                                           component::debug_ids(ids)));
        }
    }
    if (static_cast<std::size_t>(mask.count()) != ids.size()) {
        engine_core::panic("the mask and the component id list must describe the same set");
    }
    component_ids_ = std::move(ids);
    columns_ = std::move(columns);
    mask_ = mask;
    slots_.fill(kNoSlot);
    for (std::size_t i = 0; i < component_ids_.size(); ++i) {
        if (component_ids_[i] >= slots_.size())
            engine_core::panic("a component id lies below the most component types a world holds");
        slots_[component_ids_[i]] = static_cast<std::uint8_t>(i);
    }
}

namespace {
const EntityId* lower_by_index(const storage::PooledList<EntityId>& entities, std::uint32_t index) {
    return std::lower_bound(entities.begin(), entities.end(), index,
                            [](const EntityId& e, std::uint32_t i) { return e.index < i; });
}
}  // namespace

std::optional<std::uint32_t> Archetype::row_of(EntityId id) const {
    auto it = lower_by_index(entities_, id.index);
    if (it == entities_.end() || it->index != id.index || it->generation != id.generation)
        return std::nullopt;
    return static_cast<std::uint32_t>(it - entities_.begin());
}

std::uint32_t Archetype::search_row(std::uint32_t index, std::uint32_t hint) const {
    // Rows are sorted and a stale hint is off by the few rows that came or went since,
    // so the search gallops outwards from the hint towards the side the index points
    // to, then bisects the last step.
    const std::size_t n = entities_.size();
    const std::size_t at = std::min<std::size_t>(hint, n);
    std::size_t first;
    std::size_t last;
    if (at == n || index < entities_[at].index) {
        // Before the hint: find a row below `index`, doubling the step.
        std::size_t step = 1;
        last = at;
        while (step <= last && entities_[last - step].index > index) {
            last -= step;
            step *= 2;
        }
        first = step <= last ? last - step : 0;
    } else {
        std::size_t step = 1;
        first = at;
        while (first + step < n && entities_[first + step].index < index) {
            first += step;
            step *= 2;
        }
        last = std::min(n, first + step + 1);
    }
    const auto begin = entities_.begin();
    const auto it = std::lower_bound(
        begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(last),
        index, [](const EntityId& e, std::uint32_t i) { return e.index < i; });
    if (it == entities_.end() || it->index != index)
        engine_core::panic("a stored location names an archetype that holds the entity");
    return static_cast<std::uint32_t>(it - begin);
}

std::uint32_t Archetype::put_row(EntityId id, RowInTransit&& row) {
    if (row.size() != columns_.size()) {
        engine_core::panic(
            fmt::format("put_row needs exactly this archetype's components, got {} for {}",
                        row.size(), component::debug_ids(component_ids_)));
    }
    const std::size_t r = sorted_place(id.index);
    entities_.insert_at(r, id);
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].first != component_ids_[i]) {
            engine_core::panic(
                "values must arrive sorted by component id, matching this archetype's columns");
        }
        columns_[i]->insert_boxed(r, std::move(row[i].second));
    }
    return static_cast<std::uint32_t>(r);
}

std::size_t Archetype::sorted_place(std::uint32_t index) const {
    // The common case is an entity with a higher index than every row: append.
    if (entities_.empty() || entities_.back().index < index) return entities_.size();
    return static_cast<std::size_t>(lower_by_index(entities_, index) - entities_.begin());
}

std::uint32_t Archetype::move_row_to(std::uint32_t row, Archetype& target) {
    if (&target == this) engine_core::panic("a row moves between two different archetypes");
    if (row >= entities_.size())
        engine_core::panic("a row moved out of an archetype lies within it");
    const EntityId id = entities_[row];
    const std::size_t put = target.sorted_place(id.index);
    target.entities_.insert_at(put, id);
    // Both id lists ascend: one walk pairs every column with its namesake.
    std::size_t j = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const ComponentId cid = component_ids_[i];
        while (j < target.component_ids_.size() && target.component_ids_[j] < cid) ++j;
        if (j < target.component_ids_.size() && target.component_ids_[j] == cid) {
            columns_[i]->move_row_to(row, *target.columns_[j], put);
        } else {
            columns_[i]->erase_row(row);
        }
    }
    entities_.erase_at(row);
    return static_cast<std::uint32_t>(put);
}

std::uint32_t Archetype::put_staged_row(EntityId id,
                                        const std::vector<std::unique_ptr<Column>>& staged) {
    const std::size_t put = sorted_place(id.index);
    entities_.insert_at(put, id);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const ComponentId cid = component_ids_[i];
        if (cid >= staged.size() || !staged[cid] || staged[cid]->size() == 0)
            engine_core::panic("a staged row holds a value for every column of its archetype");
        Column& from = *staged[cid];
        // A repeated value: the last one stays, as a second insert would replace the first.
        from.move_row_to(from.size() - 1, *columns_[i], put);
        from.clear();
    }
    return static_cast<std::uint32_t>(put);
}

std::pair<EntityId, RowInTransit> Archetype::take_row(std::uint32_t row) {
    RowInTransit values;
    values.reserve(columns_.size() + 1);  // room for the component an insert adds
    const EntityId id = take_row_into(row, values);
    return {id, std::move(values)};
}

EntityId Archetype::take_row_into(std::uint32_t row, RowInTransit& into) {
    if (row >= entities_.size())
        engine_core::panic("a row taken out of an archetype lies within it");
    const EntityId id = entities_[row];
    entities_.erase_at(row);
    into.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        into.emplace_back(component_ids_[i], columns_[i]->take_row(row));
    }
    return id;
}

void Archetype::clear_rows() {
    for (const std::unique_ptr<Column>& column : columns_) column->clear();
    entities_.clear();
}

ColumnPairs Archetype::empty_columns() const {
    ColumnPairs out;
    out.reserve(columns_.size() + 1);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        out.emplace_back(component_ids_[i], columns_[i]->empty_clone());
    return out;
}

std::size_t Archetype::write_row_checksum(std::uint32_t row,
                                          engine_core::checksum::ChecksumHasher& hasher) const {
    hasher.write_u16(static_cast<std::uint16_t>(columns_.size()));
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        hasher.write_u16(component_ids_[i]);
        columns_[i]->write_checksum_at(row, hasher);
    }
    return columns_.size();
}

const Column& Archetype::column_at(std::size_t slot) const {
    if (slot >= columns_.size()) engine_core::panic("a column slot lies within its archetype");
    return *columns_[slot];
}

std::string Archetype::debug() const {
    return fmt::format("Archetype {{ mask: {}, component_ids: {}, rows: {} }}", mask_.bits,
                       component::debug_ids(component_ids_), entities_.size());
}

}  // namespace engine_ecs::archetype
