#pragma once
// The open list of both searches. Their keys (A*'s estimate f, a flow field's cost)
// never fall below the key last popped, because every step costs at least 10 and the
// octile estimate never drops by more than a step costs; nor do they run more than
// one step (at most 14 x 255, plus 14 for the estimate) past it. So the entries wait
// in a ring of buckets, one per key, and only the entries of the smallest key sit in
// a small binary heap ordered by their 64-bit entry (A*: g above the cell; a flow
// field: the cell alone). Pops come out in exactly the order of MinHeap: key, then
// entry.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine_sim::nav {

class MonotoneQueue {
  public:
    /// Larger than any gap between a pushed key and the key being popped.
    static constexpr std::uint32_t kSpan = 4096;

    bool empty() const { return current_.empty() && waiting_ == 0; }

    /// Empties the queue, touching only the buckets that hold entries.
    void clear() {
        current_.clear();
        for (std::uint32_t k = key_; waiting_ != 0; ++k) {
            std::vector<std::uint64_t>& bucket = buckets_[k % kSpan];
            waiting_ -= bucket.size();
            bucket.clear();
        }
        started_ = false;
    }

    /// `key` must not be below the key of the last pop nor kSpan or more above it.
    void push(std::uint32_t key, std::uint64_t entry) {
        if (!started_) {
            // The ring is made at the first push, so an unused queue costs nothing.
            if (buckets_.empty()) buckets_.resize(kSpan);
            started_ = true;
            key_ = key;
        }
        if (key == key_) {
            current_.push_back(entry);
            std::push_heap(current_.begin(), current_.end(), std::greater<>{});
        } else {
            buckets_[key % kSpan].push_back(entry);
            ++waiting_;
        }
    }

    /// The smallest (key, entry) pair, or false when the queue is empty.
    bool pop(std::uint32_t& key, std::uint64_t& entry) {
        if (current_.empty()) {
            if (waiting_ == 0) return false;
            do {
                ++key_;
            } while (buckets_[key_ % kSpan].empty());
            std::vector<std::uint64_t>& bucket = buckets_[key_ % kSpan];
            waiting_ -= bucket.size();
            current_.swap(bucket);
            std::make_heap(current_.begin(), current_.end(), std::greater<>{});
        }
        std::pop_heap(current_.begin(), current_.end(), std::greater<>{});
        key = key_;
        entry = current_.back();
        current_.pop_back();
        return true;
    }

  private:
    std::vector<std::vector<std::uint64_t>> buckets_;
    std::vector<std::uint64_t> current_;
    std::size_t waiting_ = 0;
    std::uint32_t key_ = 0;
    bool started_ = false;
};

}  // namespace engine_sim::nav
