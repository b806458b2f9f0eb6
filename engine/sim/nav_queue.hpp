#pragma once
// The open list of both searches. Their keys (A*'s estimate f, a flow field's cost)
// never fall below the key last popped, because every step costs at least 10 and the
// octile estimate never drops by more than a step costs; nor do they run more than
// one step (at most 14 x 255, plus 14 for the estimate) past it. So the entries wait
// in a ring of buckets, one per key. Within one key the entries pop by their 64-bit
// value (A*: g above the cell; a flow field: the cell alone), which again needs no
// heap: an entry pushed while its key is being popped has a larger g than the entry
// just popped, by at most one step, so those wait in a second ring of buckets, one
// per g. A bucket is sorted once, when its turn comes. Pops come out in exactly the
// order of MinHeap: key, then entry.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine_sim::nav {

/// Buckets of entries numbered by a level; the levels held at any time lie within
/// kSpan of each other, so a bucket is found by its level modulo kSpan. A bitmap of
/// the buckets that hold entries makes finding the next one and emptying all cheap.
class BucketRing {
  public:
    static constexpr std::uint32_t kSpan = 4096;

    bool empty() const { return count_ == 0; }

    void push(std::uint32_t level, std::uint64_t entry) {
        // The buckets are made at the first push, so an unused ring costs nothing.
        if (buckets_.empty()) buckets_.resize(kSpan);
        const std::uint32_t i = level % kSpan;
        std::vector<std::uint64_t>& bucket = buckets_[i];
        if (bucket.empty()) bits_[i / 64] |= std::uint64_t{1} << (i % 64);
        bucket.push_back(entry);
        ++count_;
    }

    /// The first level at or after `from` whose bucket holds entries. The ring must
    /// not be empty, and every level it holds must lie below from + kSpan.
    std::uint32_t next_level(std::uint32_t from) const {
        const std::uint32_t start = from % kSpan;
        std::uint32_t word = start / 64;
        std::uint64_t bits = bits_[word] & (~std::uint64_t{0} << (start % 64));
        while (bits == 0) {
            word = (word + 1) % kWords;
            bits = bits_[word];
        }
        const std::uint32_t found = word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
        return from + (found - start) % kSpan;
    }

    /// Moves the entries of `level` to the end of `into`.
    void take(std::uint32_t level, std::vector<std::uint64_t>& into) {
        const std::uint32_t i = level % kSpan;
        std::vector<std::uint64_t>& bucket = buckets_[i];
        count_ -= bucket.size();
        if (into.empty()) {
            into.swap(bucket);
        } else {
            into.insert(into.end(), bucket.begin(), bucket.end());
            bucket.clear();
        }
        bits_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    }

    /// Empties the ring, touching only the buckets that hold entries.
    void clear() {
        for (std::uint32_t word = 0; word < kWords && count_ != 0; ++word) {
            for (std::uint64_t bits = bits_[word]; bits != 0; bits &= bits - 1) {
                std::vector<std::uint64_t>& bucket =
                    buckets_[word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits))];
                count_ -= bucket.size();
                bucket.clear();
            }
            bits_[word] = 0;
        }
    }

  private:
    static constexpr std::uint32_t kWords = kSpan / 64;

    std::vector<std::vector<std::uint64_t>> buckets_;
    std::array<std::uint64_t, kWords> bits_{};
    std::size_t count_ = 0;
};

class MonotoneQueue {
  public:
    /// Larger than any gap between a pushed key and the key being popped.
    static constexpr std::uint32_t kSpan = BucketRing::kSpan;

    bool empty() const { return ready_.empty() && same_key_.empty() && later_.empty(); }

    /// Empties the queue, touching only the buckets that hold entries.
    void clear() {
        ready_.clear();
        same_key_.clear();
        later_.clear();
        next_same_ = kNone;
        started_ = false;
    }

    /// `key` must not be below the key of the last pop nor kSpan or more above it.
    /// An entry pushed at the key being popped must have a larger high word
    /// (entry >> 32) than the entry last popped, by less than kSpan.
    void push(std::uint32_t key, std::uint64_t entry) {
        if (!started_) {
            // The first entry is the smallest so far; a flow field's ring of entries
            // at the current key then stays unused, and unmade.
            started_ = true;
            key_ = key;
            ready_.push_back(entry);
            return;
        }
        if (key == key_) {
            const auto high = static_cast<std::uint32_t>(entry >> 32);
            same_key_.push(high, entry);
            next_same_ = std::min(next_same_, high);
        } else {
            later_.push(key, entry);
        }
    }

    /// The smallest (key, entry) pair, or false when the queue is empty.
    bool pop(std::uint32_t& key, std::uint64_t& entry) {
        if (!same_key_.empty() && (ready_.empty() || next_same_ <= (ready_.back() >> 32))) {
            take_next_same();
        }
        if (ready_.empty()) {
            if (later_.empty()) return false;
            key_ = later_.next_level(key_ + 1);
            later_.take(key_, ready_);
            sort_descending(ready_.begin(), ready_.end());
        }
        key = key_;
        entry = ready_.back();
        ready_.pop_back();
        return true;
    }

  private:
    static constexpr std::uint32_t kNone = 0xffffffffu;

    using Iterator = std::vector<std::uint64_t>::iterator;

    /// Buckets are mostly a handful of entries, where insertion beats a full sort.
    /// They fill roughly in ascending order (parents pop in order and push their
    /// neighbours in a fixed order), so reversed they are nearly sorted already.
    static void sort_descending(Iterator first, Iterator last) {
        if (last - first > 32) {
            std::sort(first, last, std::greater<>{});
            return;
        }
        std::reverse(first, last);
        for (Iterator i = first; i != last; ++i) {
            const std::uint64_t value = *i;
            Iterator j = i;
            for (; j != first && *(j - 1) < value; --j) *j = *(j - 1);
            *j = value;
        }
    }

    /// Moves the bucket of the smallest waiting g to the end of `ready_`, ordered
    /// with the entries of the same g already there.
    void take_next_same() {
        auto from = ready_.end();
        while (from != ready_.begin() && (*(from - 1) >> 32) == next_same_) --from;
        const auto kept = from - ready_.begin();
        same_key_.take(next_same_, ready_);
        sort_descending(ready_.begin() + kept, ready_.end());
        next_same_ = same_key_.empty() ? kNone : same_key_.next_level(next_same_ + 1);
    }

    /// The entries of the current key still to pop, sorted so the smallest is last.
    std::vector<std::uint64_t> ready_;
    /// Entries pushed at the current key after it became current, by their high word.
    BucketRing same_key_;
    /// Entries of later keys, by key.
    BucketRing later_;
    std::uint32_t next_same_ = kNone;
    std::uint32_t key_ = 0;
    bool started_ = false;
};

}  // namespace engine_sim::nav
