/*
 * Keeps one entry per asset id and decides from it which assets may be evicted. Pin, touch and
 * acquire all go through use, which creates or revives the entry and stamps it with the current
 * frame; unpin and release change existing entries only. The owner advances the frame, then calls
 * sweep and frees what it returns.
 */
#include "engine/gpu/residency.hpp"

#include <algorithm>
#include <limits>

namespace engine_gpu::residency {

Residence& ResidencyRegister::use(AssetId id) {
    // try_emplace leaves an existing entry alone, so its references and pin survive an eviction.
    Residence& r = entries_.try_emplace(id, Residence{frame_, 0, false, true}).first->second;
    r.resident = true;
    r.last_use = frame_;
    return r;
}

const Residence* ResidencyRegister::find(AssetId id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

bool ResidencyRegister::evictable(const Residence& r) const {
    // With evict_after_ 3 and a last use in frame 10, the asset stays in frame 12 (idle 2) and may
    // go in frame 13 (idle 3).
    const std::uint64_t idle = frame_ >= r.last_use ? frame_ - r.last_use : 0;
    return r.resident && r.refs == 0 && !r.pinned && idle >= evict_after_;
}

void ResidencyRegister::pin(AssetId id) {
    use(id).pinned = true;
}

void ResidencyRegister::unpin(AssetId id) {
    const auto it = entries_.find(id);
    // The last use is not renewed, so an asset pinned long ago can go at the next sweep.
    if (it != entries_.end()) it->second.pinned = false;
}

void ResidencyRegister::touch(AssetId id) {
    use(id);
}

void ResidencyRegister::acquire(AssetId id) {
    Residence& r = use(id);
    // A count that wrapped to 0 would let a held asset be evicted.
    if (r.refs < std::numeric_limits<std::uint32_t>::max()) ++r.refs;
}

void ResidencyRegister::release(AssetId id) {
    const auto it = entries_.find(id);
    if (it != entries_.end() && it->second.refs > 0) --it->second.refs;
}

std::vector<AssetId> ResidencyRegister::sweep() {
    std::vector<AssetId> evicted;
    for (const auto& [id, r] : entries_) {
        if (evictable(r)) evicted.push_back(id);
    }
    // The map's iteration order is unspecified; sorting makes the result repeatable.
    std::sort(evicted.begin(), evicted.end());
    for (AssetId id : evicted) entries_.at(id).resident = false;
    return evicted;
}

bool ResidencyRegister::is_resident(AssetId id) const {
    const Residence* r = find(id);
    return r != nullptr && r->resident;
}

bool ResidencyRegister::is_pinned(AssetId id) const {
    const Residence* r = find(id);
    return r != nullptr && r->pinned;
}

std::uint32_t ResidencyRegister::ref_count(AssetId id) const {
    const Residence* r = find(id);
    return r == nullptr ? 0 : r->refs;
}

bool ResidencyRegister::is_evictable(AssetId id) const {
    const Residence* r = find(id);
    return r != nullptr && evictable(*r);
}

std::size_t ResidencyRegister::resident_count() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const auto& e) { return e.second.resident; }));
}

void ResidencyRegister::advance_frame() {
    if (frame_ < std::numeric_limits<std::uint64_t>::max()) ++frame_;
}

}  // namespace engine_gpu::residency
