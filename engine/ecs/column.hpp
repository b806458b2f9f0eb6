#pragma once
// A column: the values of one component type, one per row, in one pooled block.
// The column knows its type only through a table of operations made once per
// type; values that may be copied bytewise (most components) move with memcpy
// and memmove and need no call through the table on the hot paths. Standing
// alone (staging a loaded value) it is a plain list; inside an archetype it also
// holds the archetype's gap of empty slots, which only the archetype tracks.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/panic.hpp"
#include "engine/ecs/block_pool.hpp"
#include "engine/ecs/boxed.hpp"
#include "engine/ecs/component.hpp"

namespace engine_ecs::archetype {

/// What a column needs to know of its value type.
struct ColumnOps {
    component::TypeKey type;
    std::size_t size = 0;
    /// Values are moved and dropped as plain bytes.
    bool bytewise = false;
    /// Moves `n` values from `from` to `to` and ends the sources' lives; the ranges
    /// may overlap as for memmove.
    void (*relocate)(void* to, void* from, std::size_t n) = nullptr;
    void (*destroy)(void* at, std::size_t n) = nullptr;
    void (*write_checksum)(const void* at, engine_core::checksum::ChecksumHasher& hasher) = nullptr;
    /// Moves the value at `at` into a box; the moved-from value is left for destroy.
    BoxedValue (*box)(void* at) = nullptr;
    /// Builds a value at `at` from the box's value; false (nothing built) for another type.
    bool (*unbox)(void* at, BoxedValue& value) = nullptr;
};

template <typename T>
inline constexpr ColumnOps kColumnOps{
    component::type_key<T>(),
    sizeof(T),
    std::is_trivially_copyable_v<T>,
    [](void* to, void* from, std::size_t n) {
        T* dst = static_cast<T*>(to);
        T* src = static_cast<T*>(from);
        if (dst < src) {
            for (std::size_t i = 0; i < n; ++i) {
                ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
                src[i].~T();
            }
        } else {
            for (std::size_t i = n; i-- > 0;) {
                ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
                src[i].~T();
            }
        }
    },
    [](void* at, std::size_t n) { std::destroy_n(static_cast<T*>(at), n); },
    [](const void* at, engine_core::checksum::ChecksumHasher& hasher) {
        static_cast<const T*>(at)->write_checksum(hasher);
    },
    [](void* at) { return BoxedValue::of<T>(std::move(*static_cast<T*>(at))); },
    [](void* at, BoxedValue& value) {
        std::optional<T> typed = value.template take<T>();
        if (!typed) return false;
        ::new (at) T(std::move(*typed));
        return true;
    }};

/// Copies one bytewise value; the common sizes become a single load and store
/// instead of a call into the library's memcpy.
inline void copy_value(void* to, const void* from, std::size_t size) {
    switch (size) {
        case 1:
            std::memcpy(to, from, 1);
            return;
        case 2:
            std::memcpy(to, from, 2);
            return;
        case 4:
            std::memcpy(to, from, 4);
            return;
        case 8:
            std::memcpy(to, from, 8);
            return;
        case 12:
            std::memcpy(to, from, 12);
            return;
        case 16:
            std::memcpy(to, from, 16);
            return;
        default:
            std::memcpy(to, from, size);
            return;
    }
}

/// A read view of an archetype's rows of T (the values of one column, or the entity
/// list) in row order. The archetype may hold a gap of empty slots among its rows, so
/// the rows lie in two runs: rows [0, gap_at) from the first slot on, the rest behind
/// the gap. Valid until the archetype next changes.
template <typename T>
class ColumnView {
  public:
    using value_type = T;

    /// Walks the rows in order, stepping over the gap.
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        iterator() = default;
        iterator(const T* at, const T* gap_start, std::size_t gap)
            : at_(at), gap_start_(gap_start), gap_(gap) {}
        const T& operator*() const { return *at_; }
        const T* operator->() const { return at_; }
        iterator& operator++() {
            if (++at_ == gap_start_) at_ += gap_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

      private:
        const T* at_ = nullptr;
        const T* gap_start_ = nullptr;
        std::size_t gap_ = 0;
    };
    using const_iterator = iterator;

    /// `rows` values from `data` on, with `gap` empty slots before row `gap_at`.
    ColumnView(const T* data, std::size_t rows, std::size_t gap_at = 0, std::size_t gap = 0)
        : data_(data), rows_(rows), gap_at_(gap_at), gap_(gap_at < rows ? gap : 0) {}
    std::size_t size() const { return rows_; }
    bool empty() const { return rows_ == 0; }
    const T& operator[](std::size_t row) const { return data_[row < gap_at_ ? row : row + gap_]; }
    iterator begin() const {
        return iterator(data_ + (gap_at_ == 0 ? gap_ : 0), data_ + gap_at_, gap_);
    }
    iterator end() const { return iterator(data_ + rows_ + gap_, data_ + gap_at_, gap_); }
    /// The rows before the gap (k = 0) and behind it (k = 1), each contiguous.
    std::span<const T> run(int k) const {
        const std::size_t first = std::min(gap_at_, rows_);
        if (k == 0) return std::span<const T>(data_, first);
        return std::span<const T>(data_ + first + gap_, rows_ - first);
    }

    friend bool operator==(const ColumnView& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    const T* data_;
    std::size_t rows_;
    std::size_t gap_at_;
    std::size_t gap_;
};

class Column;

/// A view of a column together with the type of its values.
struct AnyColumn {
    component::TypeKey type;
    const Column* column;
};
struct AnyColumnMut {
    component::TypeKey type;
    Column* column;
};

/// The column a view presents, or null when it holds another type than T.
template <typename T>
const Column* downcast(AnyColumn view) {
    return view.type == component::type_key<T>() ? view.column : nullptr;
}
template <typename T>
Column* downcast(AnyColumnMut view) {
    return view.type == component::type_key<T>() ? view.column : nullptr;
}

class Column {
  public:
    explicit Column(const ColumnOps& ops)
        : ops_(&ops), value_size_(ops.size), bytewise_(ops.bytewise) {}
    virtual ~Column() {
        clear();
        free_block();
    }
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;

    AnyColumn as_any() const { return AnyColumn{ops_->type, this}; }
    AnyColumnMut as_any_mut() { return AnyColumnMut{ops_->type, this}; }
    const ColumnOps& ops() const { return *ops_; }
    /// A new, empty column of the same component type.
    std::unique_ptr<Column> empty_clone() const { return std::make_unique<Column>(*ops_); }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    /// Room for `n` values without another block.
    void reserve(std::size_t n) {
        if (n > capacity_) regrow(n);
    }

    /// Inserts the box's value at `row` (the length appends); later values move back one row.
    void insert_boxed(std::size_t row, BoxedValue value) {
        if (!value.holds_type(ops_->type)) {
            engine_core::panic(
                "a column only ever receives values of its own component type; anything else is a "
                "bug in the "
                "migration, not in the caller");
        }
        if (row > size_)
            engine_core::panic("a column row inserted lies within the column or at its end");
        void* slot = open_row(row);
        if (!ops_->unbox(slot, value)) engine_core::panic("a checked box unboxes");
        ++size_;
    }
    /// Destroys every value; the block stays for reuse.
    void clear() {
        if (!bytewise_ && size_ != 0) ops_->destroy(data_, size_);
        size_ = 0;
    }
    /// The value at `row` writes itself into the hasher.
    void write_checksum_at(std::size_t row, engine_core::checksum::ChecksumHasher& hasher) const {
        if (row >= size_) engine_core::panic("a column row checksummed lies within the column");
        ops_->write_checksum(at(row), hasher);
    }

    // ---- Typed access: T must be the column's type (the caller has checked) ----
    template <typename T>
    T* values() {
        return static_cast<T*>(data_);
    }
    /// Builds the value at `row` (the length appends); later values move back one row.
    template <typename T>
    void insert_value(std::size_t row, T&& value) {
        if (row > size_)
            engine_core::panic("a column row inserted lies within the column or at its end");
        ::new (open_row(row)) std::remove_cvref_t<T>(std::forward<T>(value));
        ++size_;
    }
    template <typename T>
    void push_back(T&& value) {
        insert_value(size_, std::forward<T>(value));
    }

    // ---- Slots by position, for an archetype that keeps a gap of empty slots among
    // its rows: the column's size then counts values and gap slots together, and
    // only the archetype knows which slots hold values. ----
    void* slot_at(std::size_t slot) const { return at(slot); }
    /// Adds `n` empty slots at the end; the values move to a larger block if needed.
    /// Every slot must hold a value (no gap) while the column grows.
    void extend(std::size_t n) {
        if (size_ + n > capacity_) regrow(size_ + n);
        size_ += n;
    }
    /// Drops the last `n` slots, which hold no values.
    void shrink(std::size_t n) { size_ -= n; }
    /// Moves the values of `n` slots from `from` to `to`; the ranges may overlap.
    void shift(std::size_t to, std::size_t from, std::size_t n) {
        if (n == 0 || to == from) return;
        if (bytewise_) {
            std::memmove(at(to), at(from), n * value_size_);
        } else {
            ops_->relocate(at(to), at(from), n);
        }
    }
    /// Moves the value in slot `from` into the empty slot `to` of `target`, a column
    /// of the same type; slot `from` is left empty.
    void move_value_to(std::size_t from, Column& target, std::size_t to) {
        if (target.ops_ != ops_ && target.ops_->type != ops_->type)
            engine_core::panic("a row moves only into a column of its own component type");
        if (from >= size_ || to >= target.size_)
            engine_core::panic("a moved column row lies within both columns");
        if (bytewise_) {
            copy_value(target.at(to), at(from), value_size_);
        } else {
            ops_->relocate(target.at(to), at(from), 1);
        }
    }
    /// Moves the value in slot `from` of `source`, a column of the same type, into a new
    /// slot at the end; slot `from` is left empty. Every slot must hold a value (no gap).
    void append_moved_from(Column& source, std::size_t from) {
        if (source.ops_ != ops_ && source.ops_->type != ops_->type)
            engine_core::panic("a row moves only into a column of its own component type");
        if (size_ == capacity_) regrow(size_ + 1);
        if (bytewise_) {
            copy_value(at(size_), source.at(from), value_size_);
        } else {
            ops_->relocate(at(size_), source.at(from), 1);
        }
        ++size_;
    }
    /// Builds the box's value in the empty slot `slot`.
    void put_boxed(std::size_t slot, BoxedValue value) {
        if (!value.holds_type(ops_->type) || !ops_->unbox(at(slot), value)) {
            engine_core::panic(
                "a column only ever receives values of its own component type; anything else is a "
                "bug in the "
                "migration, not in the caller");
        }
    }
    /// Moves the value in slot `slot` into a box; the slot is left empty.
    BoxedValue box_value(std::size_t slot) {
        BoxedValue out = ops_->box(at(slot));
        if (!bytewise_) ops_->destroy(at(slot), 1);
        return out;
    }
    /// Destroys the value in slot `slot`; the slot is left empty.
    void destroy_value(std::size_t slot) {
        if (!bytewise_) ops_->destroy(at(slot), 1);
    }

  private:
    void* at(std::size_t row) const { return static_cast<std::byte*>(data_) + row * value_size_; }

    // Makes room for a value at `row` (at most the length) and returns where it goes;
    // the caller builds it there and counts it.
    void* open_row(std::size_t row) {
        if (size_ == capacity_) regrow(size_ + 1);
        if (row < size_) {
            if (bytewise_) {
                std::memmove(at(row + 1), at(row), (size_ - row) * value_size_);
            } else {
                ops_->relocate(at(row + 1), at(row), size_ - row);
            }
        }
        return at(row);
    }
    void regrow(std::size_t at_least) {
        const std::size_t bytes =
            storage::block_size_for(std::max(at_least, 2 * capacity_) * value_size_);
        void* grown = storage::acquire_block(bytes);
        if (size_ != 0) {
            if (bytewise_) {
                std::memcpy(grown, data_, size_ * value_size_);
            } else {
                ops_->relocate(grown, data_, size_);
            }
        }
        free_block();
        data_ = grown;
        capacity_ = bytes / value_size_;
    }
    void free_block() {
        if (data_ != nullptr)
            storage::release_block(data_, storage::block_size_for(capacity_ * value_size_));
        data_ = nullptr;
        capacity_ = 0;
    }

    const ColumnOps* ops_;
    // Copies of the ops' size and bytewise flag: the hot paths read them without
    // first loading the table.
    std::size_t value_size_;
    bool bytewise_;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

/// The column of component type T.
template <component::Component T>
class TypedColumn final : public Column {
    static_assert(alignof(T) <= storage::kBlockAlign);

  public:
    TypedColumn() : Column(kColumnOps<T>) {}
};

}  // namespace engine_ecs::archetype
