#pragma once
// An archetype: every entity with exactly one component set, one column per
// component id (ascending) and one row per entity, rows sorted by entity index.
//
// Rows that leave or arrive in the middle would shift every later row of every
// column. Instead the archetype keeps one gap of empty slots among its rows: a row
// leaving becomes part of the gap, a row arriving takes a slot of it, and the gap
// travels to where the next change is. Systems walk entities in index order, so a
// sweep of changes moves the gap once across the archetype instead of shifting the
// tail once per change.
//
// Only the operations that place, take or move rows (put_row, put_entity,
// put_staged_row, take_row, take_row_into, move_row_to, clear_rows) and column_mut
// move rows, and only this archetype's and, for move_row_to, the target's. Const
// operations move nothing and write nothing: the views they hand out walk the two
// runs of rows around the gap, references from entity_at / value_at and the views
// stay valid until one of those operations, and any number of threads may read one
// archetype at once while none changes it.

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

    ~Archetype();
    Archetype(Archetype&& other) noexcept;
    Archetype& operator=(Archetype&& other) noexcept;

    /// Position of `id`'s column, or none when the archetype lacks the type.
    std::optional<std::size_t> column_slot(ComponentId id) const {
        if (id >= slots_.size() || slots_[id] == kNoSlot) return std::nullopt;
        return std::size_t{slots_[id]};
    }
    /// The row holding exactly `id` (index and generation), or none.
    std::optional<std::uint32_t> row_of(EntityId id) const;
    /// The row of the entity with index `index`, which this archetype must hold;
    /// `hint` is where it was last seen. Rows before or after it may have come or
    /// gone since, so a stale hint only bounds the search; an archetype whose rows have
    /// only ever come and gone at the end takes the hint as it is.
    std::uint32_t row_of_index(std::uint32_t index, std::uint32_t hint) const {
        if (!renumbered_ || (hint < rows_ && entity_at(hint).index == index)) return hint;
        return search_row(index, hint);
    }
    /// The entity of row `row` (below rows()).
    const EntityId& entity_at(std::uint32_t row) const { return entities_[physical(row)]; }
    /// Inserts the entity at its sorted place; returns that row.
    /// The values are moved out of `row`; its storage stays with the caller for reuse.
    std::uint32_t put_row(EntityId id, RowInTransit&& row);
    /// put_row for an archetype without columns (the empty set's): only the entity.
    std::uint32_t put_entity(EntityId id);
    /// Removes row `row`; returns its id and values in column order.
    std::pair<EntityId, RowInTransit> take_row(std::uint32_t row);
    /// As take_row, filling `into` (cleared first) so its storage can be reused.
    EntityId take_row_into(std::uint32_t row, RowInTransit& into);
    /// Moves row `row` into `target` at the place that keeps its rows sorted and returns
    /// that row. Values of the components both archetypes hold move column to column;
    /// values `target` lacks are destroyed; columns only `target` has are left one value
    /// short at the returned row, for the caller to fill before anything reads them.
    std::uint32_t move_row_to(std::uint32_t row, Archetype& target) {
        // The common case, an entity gaining or losing components right after it arrived:
        // it leaves as the last row of a gap-free archetype and sorts behind every row of
        // `target`, so nothing needs searching or shifting on either side. (A row never
        // sorts behind itself, so `target` is another archetype here.)
        if (row < rows_ && row + 1 == rows_ && gap_ == 0 && target.sorts_last(entities_[row].index))
            return move_last_row_to_end(target);
        return move_row_sorted(row, target);
    }
    /// Where column `slot`, of type T, takes the value a move left it short of at row `row`.
    template <component::Component T>
    void* unfilled_slot(std::size_t slot, std::uint32_t row) {
        return typed_column_mut<T>(slot).slot_at(physical(row));
    }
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

    /// Column `slot` as a view of its T values in row order, valid until rows next move.
    template <component::Component T>
    ColumnView<T> column(std::size_t slot) const {
        return rows_view(static_cast<const T*>(typed_column<T>(slot).slot_at(0)));
    }
    /// Column `slot` as one writable run of T values. Closes the gap first, so it moves
    /// rows: earlier references and views into this archetype end here.
    template <component::Component T>
    std::span<T> column_mut(std::size_t slot) {
        Column& values = typed_column_mut<T>(slot);
        close_gap();
        return std::span<T>(values.template values<T>(), values.size());
    }
    /// The T value of row `row` (below rows()) in column `slot`.
    template <component::Component T>
    const T& value_at(std::size_t slot, std::uint32_t row) const {
        return *static_cast<const T*>(typed_column<T>(slot).slot_at(physical(row)));
    }
    template <component::Component T>
    T& value_at_mut(std::size_t slot, std::uint32_t row) {
        return *static_cast<T*>(typed_column_mut<T>(slot).slot_at(physical(row)));
    }

    const std::vector<ComponentId>& component_ids() const { return component_ids_; }
    /// The entity of each row, ascending by index, valid until rows next move.
    ColumnView<EntityId> entities() const { return rows_view(entities_.data()); }
    ComponentMask mask() const { return mask_; }
    std::uint32_t rows() const { return rows_; }
    /// Type-erased access to column `slot`, for its type and operations. Its slots are
    /// storage positions, the gap's empty ones among them: read values by row through
    /// column or value_at.
    const Column& column_at(std::size_t slot) const;

    /// "Archetype { mask: 5, component_ids: [ComponentId(0), ComponentId(2)], rows: 3 }".
    std::string debug() const;

  private:
    template <component::Component T>
    const Column& typed_column(std::size_t slot) const {
        if (slot >= columns_.size()) engine_core::panic("a column slot lies within its archetype");
        const Column* values = downcast<T>(columns_[slot]->as_any());
        if (values == nullptr)
            engine_core::panic(
                "a column slot is only ever read as the component type stored in it");
        return *values;
    }
    template <component::Component T>
    Column& typed_column_mut(std::size_t slot) {
        if (slot >= columns_.size()) engine_core::panic("a column slot lies within its archetype");
        Column* values = downcast<T>(columns_[slot]->as_any_mut());
        if (values == nullptr)
            engine_core::panic(
                "a column slot is only ever written as the component type stored in it");
        return *values;
    }
    // A view of the rows of one list laid out as this archetype's slots.
    template <typename T>
    ColumnView<T> rows_view(const T* slots) const {
        return ColumnView<T>(slots, rows_, gap_at_, gap_);
    }
    // The slot of row `row`: rows from the gap on sit behind it.
    std::size_t physical(std::uint32_t row) const {
        return row < gap_at_ ? std::size_t{row} : std::size_t{row} + gap_;
    }
    // Moves the gap to start before row `to`, shifting the rows in between across it.
    void move_gap(std::uint32_t to);
    // Moves the gap behind the last row and drops it.
    void close_gap();
    // A gap behind the last row is only spare room at the end: dropping it moves
    // nothing, and a later change near the front then need not carry it across
    // every row.
    void drop_trailing_gap() {
        if (gap_at_ == rows_) close_gap();
    }
    // Makes a slot for a new row `row` (at most rows()) in the entity list and every
    // column, counts the row and returns the slot; the caller fills it.
    std::size_t open_row(std::uint32_t row) {
        if (gap_ == 0 && row == rows_) {
            // Appending: one more slot at the end, nothing moves.
            entities_.push_back(EntityId{});
            for (const std::unique_ptr<Column>& column : columns_) column->extend(1);
            ++rows_;
            return row;
        }
        return open_row_inside(row);
    }
    std::size_t open_row_inside(std::uint32_t row);
    // True when an entity of this index appended as the last row keeps the rows sorted
    // and the archetype holds no gap.
    bool sorts_last(std::uint32_t index) const {
        return gap_ == 0 && (rows_ == 0 || entities_[rows_ - 1].index < index);
    }
    // move_row_to for the last row of a gap-free archetype into a `target` it sorts last in.
    std::uint32_t move_last_row_to_end(Archetype& target);
    // move_row_to for any row: a sorted place in `target`, the gap taking the row's place.
    std::uint32_t move_row_sorted(std::uint32_t row, Archetype& target);
    // Brings the gap to row `row` and returns the row's slot; the caller empties it
    // (moves or destroys every value) and then calls end_removal.
    std::size_t begin_removal(std::uint32_t row);
    void end_removal();
    std::uint32_t search_row(std::uint32_t index, std::uint32_t hint) const;
    // The first row in [first, last) whose entity index is not below `index`.
    std::size_t lower_row(std::uint32_t index, std::size_t first, std::size_t last) const;
    // The row at which an entity of this index keeps the rows sorted.
    std::size_t sorted_place(std::uint32_t index) const {
        // The common case is an entity with a higher index than every row: append.
        if (rows_ == 0 || entity_at(rows_ - 1).index < index) return rows_;
        return lower_row(index, 0, rows_);
    }

    std::vector<ComponentId> component_ids_;
    std::vector<std::unique_ptr<Column>> columns_;
    // The entity list and the columns hold rows_ rows and, from row gap_at_ on, gap_
    // empty slots before the remaining rows.
    storage::PooledList<EntityId> entities_;
    std::uint32_t rows_ = 0;
    std::uint32_t gap_at_ = 0;
    std::uint32_t gap_ = 0;
    // Set once a row arrives before, or leaves from before, another row: until then
    // rows only come and go at the end, every row keeps its number and a stored row
    // needs no checking.
    bool renumbered_ = false;
    ComponentMask mask_;
    // Column position of each component id, kNoSlot where the archetype lacks it.
    static constexpr std::uint8_t kNoSlot = 0xff;
    std::array<std::uint8_t, component::kMaxComponentTypes> slots_;
};

}  // namespace engine_ecs::archetype
