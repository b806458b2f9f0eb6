#pragma once
// An archetype: every entity with exactly one component set, one column per
// component id (ascending) and one row per entity, rows sorted by entity index.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/panic.hpp"
#include "engine/ecs/boxed.hpp"
#include "engine/ecs/column.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/pooled_list.hpp"

namespace engine_ecs::archetype {

using component::ComponentId;
using component::ComponentMask;
using entity::EntityId;

/// A row on its way between archetypes: (component id, boxed value) pairs, ascending by id.
using RowInTransit = std::vector<std::pair<ComponentId, BoxedValue>>;
/// Columns for a new archetype, each paired with its component id.
using ColumnPairs = std::vector<std::pair<ComponentId, std::unique_ptr<Column>>>;

class Archetype {
  public:
    /// Checks that ids and columns pair up, ids ascend and the mask names the same set.
    Archetype(ComponentMask mask, std::vector<ComponentId> ids,
              std::vector<std::unique_ptr<Column>> columns);

    Archetype(Archetype&&) noexcept = default;
    Archetype& operator=(Archetype&&) noexcept = default;

    /// Position of `id`'s column, or none when the archetype lacks the type.
    std::optional<std::size_t> column_slot(ComponentId id) const {
        if (id >= slots_.size() || slots_[id] == kNoSlot) return std::nullopt;
        return std::size_t{slots_[id]};
    }
    /// The row holding exactly `id` (index and generation), or none.
    std::optional<std::uint32_t> row_of(EntityId id) const;
    /// The row of the entity with index `index`, which this archetype must hold;
    /// `hint` is where it was last seen. Rows before or after it may have come or
    /// gone since, so a stale hint only bounds the search.
    std::uint32_t row_of_index(std::uint32_t index, std::uint32_t hint) const {
        const std::size_t n = entities_.size();
        if (hint < n && entities_[hint].index == index) return hint;
        return search_row(index, hint);
    }
    /// Inserts the entity at its sorted place; returns that row.
    /// The values are moved out of `row`; its storage stays with the caller for reuse.
    std::uint32_t put_row(EntityId id, RowInTransit&& row);
    /// Removes row `row`; returns its id and values in column order.
    std::pair<EntityId, RowInTransit> take_row(std::uint32_t row);
    /// As take_row, filling `into` (cleared first) so its storage can be reused.
    EntityId take_row_into(std::uint32_t row, RowInTransit& into);
    /// Moves row `row` into `target` at the place that keeps its rows sorted and returns
    /// that row. Values of the components both archetypes hold move column to column;
    /// values `target` lacks are destroyed; columns only `target` has are left one value
    /// short at the returned row, for the caller to fill before anything reads them.
    std::uint32_t move_row_to(std::uint32_t row, Archetype& target);
    /// Inserts the entity at its sorted place with, for each column, the last value of
    /// `staged[component id]` (a column of the same type holding at least one value);
    /// every staged column of this archetype is left empty. Returns the row.
    std::uint32_t put_staged_row(EntityId id, const std::vector<std::unique_ptr<Column>>& staged);
    /// Drops every row.
    void clear_rows();
    /// One (id, empty column of the same type) pair per column, in column order.
    ColumnPairs empty_columns() const;
    /// `write_u16` column count, then per column `write_u16` id and the value; returns the column
    /// count.
    std::size_t write_row_checksum(std::uint32_t row,
                                   engine_core::checksum::ChecksumHasher& hasher) const;

    /// Column `slot` as a view of its T values, valid until the archetype next changes.
    template <component::Component T>
    ColumnView<T> column(std::size_t slot) const {
        if (slot >= columns_.size()) engine_core::panic("a column slot lies within its archetype");
        const Column* values = downcast<T>(columns_[slot]->as_any());
        if (values == nullptr)
            engine_core::panic(
                "a column slot is only ever read as the component type stored in it");
        return values->template view<T>();
    }
    template <component::Component T>
    std::span<T> column_mut(std::size_t slot) {
        if (slot >= columns_.size()) engine_core::panic("a column slot lies within its archetype");
        Column* values = downcast<T>(columns_[slot]->as_any_mut());
        if (values == nullptr)
            engine_core::panic(
                "a column slot is only ever written as the component type stored in it");
        return std::span<T>(values->template values<T>(), values->size());
    }
    /// Column `slot` itself, for a caller that writes a value the last move left short.
    Column& column_storage(std::size_t slot) { return *columns_[slot]; }

    const std::vector<ComponentId>& component_ids() const { return component_ids_; }
    /// The entity of each row, ascending by index.
    const storage::PooledList<EntityId>& entities() const { return entities_; }
    ComponentMask mask() const { return mask_; }
    std::uint32_t rows() const { return static_cast<std::uint32_t>(entities_.size()); }
    /// Type-erased access to column `slot`.
    const Column& column_at(std::size_t slot) const;

    /// "Archetype { mask: 5, component_ids: [ComponentId(0), ComponentId(2)], rows: 3 }".
    std::string debug() const;

  private:
    std::uint32_t search_row(std::uint32_t index, std::uint32_t hint) const;
    // The row at which an entity of this index keeps the rows sorted.
    std::size_t sorted_place(std::uint32_t index) const;

    std::vector<ComponentId> component_ids_;
    std::vector<std::unique_ptr<Column>> columns_;
    storage::PooledList<EntityId> entities_;
    ComponentMask mask_;
    // Column position of each component id, kNoSlot where the archetype lacks it.
    static constexpr std::uint8_t kNoSlot = 0xff;
    std::array<std::uint8_t, component::kMaxComponentTypes> slots_;
};

}  // namespace engine_ecs::archetype
