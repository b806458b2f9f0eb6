#pragma once
// A growable list of trivially copyable values whose memory comes from the block
// pool: the entity ids of an archetype, the world's locations. Rows move with
// memmove; growth takes a block twice the size and gives the old one back.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/panic.hpp"
#include "engine/ecs/block_pool.hpp"

namespace engine_ecs::storage {

template <typename T>
class PooledList {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= kBlockAlign);

  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    PooledList() = default;
    PooledList(const PooledList& other) { assign(other.begin(), other.end()); }
    PooledList& operator=(const PooledList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    PooledList(PooledList&& other) noexcept { steal(other); }
    PooledList& operator=(PooledList&& other) noexcept {
        if (this != &other) {
            free_block();
            steal(other);
        }
        return *this;
    }
    ~PooledList() { free_block(); }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    void reserve(std::size_t n) {
        if (n > capacity_) regrow(n);
    }
    void push_back(const T& value) {
        if (size_ == capacity_) regrow(size_ + 1);
        data_[size_++] = value;
    }
    void pop_back() { --size_; }
    /// Drops the last `n` values.
    void shrink(std::size_t n) { size_ -= n; }
    void clear() { size_ = 0; }
    /// Inserts at `at` (the length appends); later values move back one place.
    void insert_at(std::size_t at, const T& value) {
        if (size_ == capacity_) regrow(size_ + 1);
        if (at < size_) std::memmove(data_ + at + 1, data_ + at, (size_ - at) * sizeof(T));
        data_[at] = value;
        ++size_;
    }
    /// Removes the value at `at`; later values move one place towards the front.
    void erase_at(std::size_t at) {
        if (at + 1 < size_) std::memmove(data_ + at, data_ + at + 1, (size_ - at - 1) * sizeof(T));
        --size_;
    }
    /// Replaces the values with those of [first, last).
    template <typename It>
    void assign(It first, It last) {
        clear();
        reserve(static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first) data_[size_++] = *first;
    }
    /// Grows to `n` values, new ones set to `fill`.
    void resize(std::size_t n, const T& fill) {
        reserve(n);
        for (std::size_t i = size_; i < n; ++i) data_[i] = fill;
        size_ = n;
    }

    friend bool operator==(const PooledList& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    void regrow(std::size_t at_least) {
        const std::size_t bytes = block_size_for(std::max(at_least, 2 * capacity_) * sizeof(T));
        T* grown = static_cast<T*>(acquire_block(bytes));
        if (size_ != 0) std::memcpy(grown, data_, size_ * sizeof(T));
        free_block();
        data_ = grown;
        capacity_ = bytes / sizeof(T);
    }
    void free_block() {
        if (data_ != nullptr) release_block(data_, block_size_for(capacity_ * sizeof(T)));
        data_ = nullptr;
        capacity_ = 0;
    }
    void steal(PooledList& other) {
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace engine_ecs::storage
