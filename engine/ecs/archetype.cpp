/*
 * Stores entities that share one component set as rows sorted by entity index, with the ids and
 * each component in parallel lists. A movable gap of vacant slots sits in all lists at the same
 * place, so changes close to each other shift few rows. Row numbers skip the gap: below gap_at_ a
 * row is its own slot, from there on it lies gap_ slots further. An insert finds its sorted place,
 * opens a row and fills the returned slot; a removal empties the slot between begin_removal and
 * end_removal. Vacant slots hold no live values, so the gap is closed before columns are cleared
 * or destroyed.
 */
#include "engine/ecs/archetype.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cstring>

namespace engine_ecs::archetype {

// Takes ids and columns as matching lists. Ascending ids matter later: move_row_sorted pairs
// columns in a single walk, and put_row compares position by position. slots_ is the reverse
// lookup from component id to column position: with ids 2, 5 and 9, slots_[5] is 1, and absent ids
// keep kNoSlot.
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

Archetype::~Archetype() {
    // Moves the vacant slots to the end and cuts them off, so the columns are destroyed holding
    // live values only.
    close_gap();
}

// The counters are zeroed in the source, so its destructor finds no gap and does not touch the
// lists it gave away.
Archetype::Archetype(Archetype&& other) noexcept
    : component_ids_(std::move(other.component_ids_)),
      columns_(std::move(other.columns_)),
      entities_(std::move(other.entities_)),
      rows_(std::exchange(other.rows_, 0)),
      gap_at_(std::exchange(other.gap_at_, 0)),
      gap_(std::exchange(other.gap_, 0)),
      renumbered_(std::exchange(other.renumbered_, false)),
      mask_(other.mask_),
      slots_(other.slots_) {}

Archetype& Archetype::operator=(Archetype&& other) noexcept {
    if (this != &other) {
        // The old columns are about to be replaced and must not still contain vacant slots.
        close_gap();
        component_ids_ = std::move(other.component_ids_);
        columns_ = std::move(other.columns_);
        entities_ = std::move(other.entities_);
        rows_ = std::exchange(other.rows_, 0);
        gap_at_ = std::exchange(other.gap_at_, 0);
        gap_ = std::exchange(other.gap_, 0);
        renumbered_ = std::exchange(other.renumbered_, false);
        mask_ = other.mask_;
        slots_ = other.slots_;
    }
    return *this;
}

// Puts the gap in front of row `to`, which may be at most rows_. With a gap of 2 at 5, moving to 3
// copies slots 3 and 4 to 5 and 6; moving to 7 copies slots 7 and 8 to 5 and 6. Without a gap only
// the position is noted.
void Archetype::move_gap(std::uint32_t to) {
    if (gap_ != 0 && to != gap_at_) {
        // Rows between the gap's old and new place cross it, in every list alike.
        const std::size_t from = to < gap_at_ ? to : std::size_t{gap_at_} + gap_;
        const std::size_t dest = to < gap_at_ ? std::size_t{to} + gap_ : gap_at_;
        const std::size_t n = to < gap_at_ ? gap_at_ - to : to - gap_at_;
        // The ranges overlap when more rows cross than the gap is wide, hence memmove.
        std::memmove(entities_.data() + dest, entities_.data() + from, n * sizeof(EntityId));
        for (const std::unique_ptr<Column>& column : columns_) column->shift(dest, from, n);
    }
    gap_at_ = to;
}

void Archetype::close_gap() {
    if (gap_ == 0) return;
    // At rows_ the gap lies behind the last row, where shrinking loses no value.
    move_gap(rows_);
    entities_.shrink(gap_);
    for (const std::unique_ptr<Column>& column : columns_) column->shrink(gap_);
    gap_ = 0;
}

// Makes a vacant slot for a new row and returns it; row may equal rows_ to append. The row is
// counted at once, so the caller must write the entity id and every column value into the slot
// before the row is used.
std::size_t Archetype::open_row_inside(std::uint32_t row) {
    // Rows behind the new one get higher numbers, so row numbers stored elsewhere go stale.
    if (row < rows_) renumbered_ = true;
    if (gap_ == 0) {
        // A new gap at the end, large enough for a few more arrivals nearby.
        const std::uint32_t room = std::clamp<std::uint32_t>(rows_ / 64, 1, 64);
        entities_.resize(entities_.size() + room, EntityId{});
        for (const std::unique_ptr<Column>& column : columns_) column->extend(room);
        gap_at_ = rows_;
        gap_ = room;
    }
    move_gap(row);
    // The new row takes the gap's first slot. All slots before it are occupied, so slot and row
    // number agree.
    ++gap_at_;
    --gap_;
    ++rows_;
    drop_trailing_gap();
    return row;
}

// Returns the slot of the leaving row, which still holds its values and still counts in rows_. The
// caller must move out or destroy each value, then call end_removal.
std::size_t Archetype::begin_removal(std::uint32_t row) {
    if (row + 1 < rows_) renumbered_ = true;
    if (gap_ == 0) {
        // Without a gap the leaving row simply becomes one: nothing moves.
        gap_at_ = row;
        return row;
    }
    move_gap(row);
    // The gap now ends right before the leaving row: for row 4 and a gap of 3, the gap is slots 4
    // to 6 and the row is slot 7. end_removal then widens the gap over it.
    return std::size_t{row} + gap_;
}

void Archetype::end_removal() {
    ++gap_;
    --rows_;
    drop_trailing_gap();
}

// Bisects rows first up to but not including last, and returns the first whose entity index is not
// below the one sought, or last if there is none.
std::size_t Archetype::lower_row(std::uint32_t index, std::size_t first, std::size_t last) const {
    while (first < last) {
        const std::size_t mid = first + (last - first) / 2;
        if (entity_at(static_cast<std::uint32_t>(mid)).index < index) {
            first = mid + 1;
        } else {
            last = mid;
        }
    }
    return first;
}

std::optional<std::uint32_t> Archetype::row_of(EntityId id) const {
    const std::uint32_t r = static_cast<std::uint32_t>(sorted_place(id.index));
    // The end test must come first, as there is no entity at rows_. Comparing the whole id rejects
    // another entity with the same index.
    if (r == rows_ || entity_at(r) != id) return std::nullopt;
    return r;
}

std::uint32_t Archetype::search_row(std::uint32_t index, std::uint32_t hint) const {
    // Rows are sorted and a stale hint is off by the few rows that came or went since,
    // so the search gallops outwards from the hint towards the side the index points
    // to, then bisects the last step.
    const std::size_t n = rows_;
    const std::size_t at = std::min<std::size_t>(hint, n);
    auto index_at = [this](std::size_t r) {
        return entity_at(static_cast<std::uint32_t>(r)).index;
    };
    std::size_t first;
    std::size_t last;
    // A hint at or past the end has no row to read, so the search goes backwards from n.
    if (at == n || index < index_at(at)) {
        // Before the hint: find a row below `index`, doubling the step.
        std::size_t step = 1;
        last = at;
        // The step test keeps the unsigned subtraction from wrapping below row 0.
        while (step <= last && index_at(last - step) > index) {
            last -= step;
            step *= 2;
        }
        first = step <= last ? last - step : 0;
    } else {
        std::size_t step = 1;
        first = at;
        while (first + step < n && index_at(first + step) < index) {
            first += step;
            step *= 2;
        }
        // The row that stopped the loop may be the match, and last is exclusive, hence the extra
        // one. With indices 0, 10, 20 and so on, hint 5 and index 80, the bounds become 6 and 9
        // and bisection finds row 8.
        last = std::min(n, first + step + 1);
    }
    first = lower_row(index, first, last);
    if (first == n || index_at(first) != index)
        engine_core::panic("a stored location names an archetype that holds the entity");
    return static_cast<std::uint32_t>(first);
}

std::uint32_t Archetype::put_entity(EntityId id) {
    if (!columns_.empty())
        engine_core::panic("an entity without values goes only into an archetype without columns");
    const auto r = static_cast<std::uint32_t>(sorted_place(id.index));
    entities_[open_row(r)] = id;
    return r;
}

// All checks run before open_row, because an opened row must be filled. Values go in by slot,
// while the returned number is the logical row.
std::uint32_t Archetype::put_row(EntityId id, RowInTransit&& row) {
    if (row.size() != columns_.size()) {
        engine_core::panic(
            fmt::format("put_row needs exactly this archetype's components, got {} for {}",
                        row.size(), component::debug_ids(component_ids_)));
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].first != component_ids_[i]) {
            engine_core::panic(
                "values must arrive sorted by component id, matching this archetype's columns");
        }
    }
    const auto r = static_cast<std::uint32_t>(sorted_place(id.index));
    const std::size_t slot = open_row(r);
    entities_[slot] = id;
    for (std::size_t i = 0; i < row.size(); ++i)
        columns_[i]->put_boxed(slot, std::move(row[i].second));
    return r;
}

// Uses row numbers directly as slots and appends without searching. It therefore relies on the
// caller for a row to move, no gap in either archetype, and an entity that sorts after the
// target's last one.
std::uint32_t Archetype::move_last_row_to_end(Archetype& target) {
    const std::uint32_t row = rows_ - 1;
    const std::uint32_t put = target.rows_;
    target.entities_.push_back(entities_[row]);
    // Each of the target's columns takes its namesake's value or is left one short.
    for (std::size_t j = 0; j < target.columns_.size(); ++j) {
        Column& to = *target.columns_[j];
        const std::uint8_t from = slots_[target.component_ids_[j]];
        if (from != kNoSlot) {
            to.append_moved_from(*columns_[from], row);
        } else {
            // This slot has no value yet; the caller must supply it before the row is used.
            to.extend(1);
        }
    }
    // Values with a namesake have already moved out; the rest must be destroyed here, since shrink
    // only drops slots.
    if (!target.mask_.covers(mask_)) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (!target.mask_.contains(component_ids_[i])) columns_[i]->destroy_value(row);
        }
    }
    // The emptied last slot simply goes.
    for (const std::unique_ptr<Column>& column : columns_) column->shrink(1);
    entities_.pop_back();
    --rows_;
    ++target.rows_;
    return put;
}

// Moves shared values, destroys those the target lacks and leaves columns only the target has
// unfilled for the caller. From ids 1, 4, 7 to 1, 7, 8, values 1 and 7 move, 4 is destroyed and 8
// stays open.
std::uint32_t Archetype::move_row_sorted(std::uint32_t row, Archetype& target) {
    if (&target == this) engine_core::panic("a row moves between two different archetypes");
    if (row >= rows_) engine_core::panic("a row moved out of an archetype lies within it");
    const EntityId id = entity_at(row);
    const auto put = static_cast<std::uint32_t>(target.sorted_place(id.index));
    const std::size_t to = target.open_row(put);
    target.entities_[to] = id;
    const std::size_t from = begin_removal(row);
    // Both id lists ascend: one walk pairs every column with its namesake.
    std::size_t j = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const ComponentId cid = component_ids_[i];
        while (j < target.component_ids_.size() && target.component_ids_[j] < cid) ++j;
        if (j < target.component_ids_.size() && target.component_ids_[j] == cid) {
            columns_[i]->move_value_to(from, *target.columns_[j], to);
        } else {
            columns_[i]->destroy_value(from);
        }
    }
    end_removal();
    return put;
}

// staged is indexed by component id, not by column position. The staged columns used here end up
// empty, ready for the next row.
std::uint32_t Archetype::put_staged_row(EntityId id,
                                        const std::vector<std::unique_ptr<Column>>& staged) {
    for (const ComponentId cid : component_ids_) {
        if (cid >= staged.size() || !staged[cid] || staged[cid]->size() == 0)
            engine_core::panic("a staged row holds a value for every column of its archetype");
    }
    const auto put = static_cast<std::uint32_t>(sorted_place(id.index));
    const std::size_t slot = open_row(put);
    entities_[slot] = id;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& from = *staged[component_ids_[i]];
        // A repeated value: the last one stays, as a second insert would replace the first.
        from.move_value_to(from.size() - 1, *columns_[i], slot);
        // The moved-out last slot goes first, so clear meets only the earlier repeats, which are
        // still live.
        from.shrink(1);
        from.clear();
    }
    return put;
}

std::pair<EntityId, RowInTransit> Archetype::take_row(std::uint32_t row) {
    RowInTransit values;
    values.reserve(columns_.size() + 1);  // room for the component an insert adds
    const EntityId id = take_row_into(row, values);
    return {id, std::move(values)};
}

// Boxes the values in ascending id order, the order put_row expects. Earlier contents of `into`
// are discarded, but its storage can be reused.
EntityId Archetype::take_row_into(std::uint32_t row, RowInTransit& into) {
    if (row >= rows_) engine_core::panic("a row taken out of an archetype lies within it");
    const std::size_t slot = begin_removal(row);
    const EntityId id = entities_[slot];
    into.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        into.emplace_back(component_ids_[i], columns_[i]->box_value(slot));
    }
    end_removal();
    return id;
}

void Archetype::clear_rows() {
    // Clearing a column with the gap still inside would treat vacant slots as values.
    close_gap();
    for (const std::unique_ptr<Column>& column : columns_) column->clear();
    entities_.clear();
    rows_ = 0;
    renumbered_ = false;
}

ColumnPairs Archetype::empty_columns() const {
    ColumnPairs out;
    out.reserve(columns_.size() + 1);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        out.emplace_back(component_ids_[i], columns_[i]->empty_clone());
    return out;
}

// Feeds the column count, then each component id with its value, in ascending id order. The slot
// is looked up first, so the gap's position does not affect the checksum; the entity id is not
// included.
std::size_t Archetype::write_row_checksum(std::uint32_t row,
                                          engine_core::checksum::ChecksumHasher& hasher) const {
    if (row >= rows_) engine_core::panic("a row checksummed lies within its archetype");
    const std::size_t slot = physical(row);
    hasher.write_u16(static_cast<std::uint16_t>(columns_.size()));
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        hasher.write_u16(component_ids_[i]);
        columns_[i]->write_checksum_at(slot, hasher);
    }
    return columns_.size();
}

// Here slot is a position in the column list, not a component id or a row's slot.
const Column& Archetype::column_at(std::size_t slot) const {
    if (slot >= columns_.size()) engine_core::panic("a column slot lies within its archetype");
    return *columns_[slot];
}

std::string Archetype::debug() const {
    return fmt::format("Archetype {{ mask: {}, component_ids: {}, rows: {} }}", mask_.bits,
                       component::debug_ids(component_ids_), rows_);
}

}  // namespace engine_ecs::archetype
