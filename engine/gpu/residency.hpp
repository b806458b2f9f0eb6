#pragma once
// ResidencyRegister: the bookkeeping of GPU-resident assets. It owns no GPU
// memory; its owner uploads and frees the data and asks the register which
// assets it may evict. An entry, once created, is never removed: eviction only
// marks it not resident, so its references, pin and last use still answer.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine_gpu::residency {

using AssetId = std::uint64_t;

struct Residence {
    std::uint64_t last_use = 0;  // the register's frame at the last pin, touch or acquire
    std::uint32_t refs = 0;      // outstanding acquisitions
    bool pinned = false;         // never evictable while set
    bool resident = true;
};

class ResidencyRegister {
  public:
    /// An empty register at frame 0; an asset may be evicted once `evict_after`
    /// frames have passed since its last use.
    explicit ResidencyRegister(std::uint64_t evict_after) : evict_after_(evict_after) {}

    void pin(AssetId id);
    /// Ids without an entry are ignored.
    void unpin(AssetId id);
    void touch(AssetId id);
    void acquire(AssetId id);
    /// One reference fewer, never below 0; ids without an entry are ignored.
    void release(AssetId id);

    /// Marks every evictable asset not resident and returns their ids in
    /// ascending order; the owner frees the matching GPU data.
    std::vector<AssetId> sweep();

    bool is_resident(AssetId id) const;
    bool is_pinned(AssetId id) const;
    std::uint32_t ref_count(AssetId id) const;
    /// Resident, unreferenced, unpinned and unused for at least `evict_after` frames.
    bool is_evictable(AssetId id) const;
    std::size_t resident_count() const;

    std::uint64_t frame() const { return frame_; }
    /// The owner's clock: one step per drawn frame (it stops at the largest value).
    void advance_frame();

  private:
    Residence& use(AssetId id);
    const Residence* find(AssetId id) const;
    bool evictable(const Residence& r) const;

    std::unordered_map<AssetId, Residence> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t evict_after_;
};

}  // namespace engine_gpu::residency
