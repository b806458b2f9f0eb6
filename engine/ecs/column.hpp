#pragma once
// The column contract: a type-erased list of the values of one component type,
// and its one implementation, a plain growable list of T.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/panic.hpp"
#include "engine/ecs/boxed.hpp"
#include "engine/ecs/component.hpp"

namespace engine_ecs::archetype {

/// A read view of a column that knows the type of its values; `values` is the
/// column's `std::vector<T>`.
struct AnyColumn {
    component::TypeKey type;
    const void* values;
};
struct AnyColumnMut {
    component::TypeKey type;
    void* values;
};

/// The list of T a view presents, or null when the column holds another type.
template <typename T>
const std::vector<T>* downcast(AnyColumn view) {
    return view.type == component::type_key<T>() ? static_cast<const std::vector<T>*>(view.values)
                                                 : nullptr;
}
template <typename T>
std::vector<T>* downcast(AnyColumnMut view) {
    return view.type == component::type_key<T>() ? static_cast<std::vector<T>*>(view.values)
                                                 : nullptr;
}

class Column {
  public:
    virtual ~Column() = default;
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;
    // Views without a virtual call: the hot paths ask for one on every insert and get.
    AnyColumn as_any() const { return AnyColumn{type_, values_}; }
    AnyColumnMut as_any_mut() { return AnyColumnMut{type_, values_}; }
    /// A new, empty column of the same component type.
    virtual std::unique_ptr<Column> empty_clone() const = 0;
    /// Removes the value at `row`; later values move one row towards the front.
    virtual BoxedValue take_row(std::size_t row) = 0;
    /// Inserts the value at `row` (the length appends); later values move back one row.
    virtual void insert_boxed(std::size_t row, BoxedValue value) = 0;
    /// Moves the value at `row` to `target_row` of `target`, a column of the same
    /// component type: one move per value, no boxing. Later rows close up here and
    /// move back one row there.
    virtual void move_row_to(std::size_t row, Column& target, std::size_t target_row) = 0;
    /// Destroys the value at `row`; later values move one row towards the front.
    virtual void erase_row(std::size_t row) = 0;
    /// Destroys every value.
    virtual void clear() = 0;
    /// The value at `row` writes itself into the hasher.
    virtual void write_checksum_at(std::size_t row,
                                   engine_core::checksum::ChecksumHasher& hasher) const = 0;
    virtual std::size_t size() const = 0;

  protected:
    // `values` is the implementation's own list, which lives as long as the column.
    Column(component::TypeKey type, void* values) : type_(type), values_(values) {}

  private:
    component::TypeKey type_;
    void* values_;
};

template <component::Component T>
class TypedColumn final : public Column {
  public:
    // The base keeps only the list's address, taken before the list is built.
    TypedColumn() : Column(component::type_key<T>(), &values_) {}
    std::unique_ptr<Column> empty_clone() const override {
        return std::make_unique<TypedColumn<T>>();
    }

    BoxedValue take_row(std::size_t row) override {
        if (row >= values_.size())
            engine_core::panic("a column row taken out lies within the column");
        BoxedValue out = BoxedValue::of<T>(std::move(values_[row]));
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(row));
        return out;
    }

    void insert_boxed(std::size_t row, BoxedValue value) override {
        std::optional<T> typed = value.template take<T>();
        if (!typed) {
            engine_core::panic(
                "a column only ever receives values of its own component type; anything else is a "
                "bug in the "
                "migration, not in the caller");
        }
        if (row > values_.size())
            engine_core::panic("a column row inserted lies within the column or at its end");
        values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(row), std::move(*typed));
    }

    void move_row_to(std::size_t row, Column& target, std::size_t target_row) override {
        std::vector<T>* to = downcast<T>(target.as_any_mut());
        if (to == nullptr)
            engine_core::panic("a row moves only into a column of its own component type");
        if (row >= values_.size() || target_row > to->size())
            engine_core::panic("a moved column row lies within both columns");
        // Rows usually leave from the end and arrive at the end (spawning, loading):
        // then the move is one append and one pop, nothing shifts.
        if (target_row == to->size()) {
            to->push_back(std::move(values_[row]));
        } else {
            to->insert(to->begin() + static_cast<std::ptrdiff_t>(target_row),
                       std::move(values_[row]));
        }
        remove_at(row);
    }

    void erase_row(std::size_t row) override {
        if (row >= values_.size()) engine_core::panic("a column row erased lies within the column");
        remove_at(row);
    }

    void clear() override { values_.clear(); }

    void write_checksum_at(std::size_t row,
                           engine_core::checksum::ChecksumHasher& hasher) const override {
        if (row >= values_.size())
            engine_core::panic("a column row checksummed lies within the column");
        values_[row].write_checksum(hasher);
    }

    std::size_t size() const override { return values_.size(); }

    std::vector<T>& values() { return values_; }
    const std::vector<T>& values() const { return values_; }

  private:
    void remove_at(std::size_t row) {
        if (row + 1 == values_.size()) {
            values_.pop_back();
        } else {
            values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(row));
        }
    }

    std::vector<T> values_;
};

}  // namespace engine_ecs::archetype
