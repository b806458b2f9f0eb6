/*
 * Hands out entity slots, takes them back, and copies that state to and from a snapshot. The
 * generation and alive lists are indexed by slot and stay the same length, while the free list
 * holds the dead slots that may be used again. Freeing a slot raises its generation, so ids given
 * out earlier stop matching, and a later allocation takes the slot from the end of the free list.
 * Rebuilding from a snapshot checks that these lists agree before any of them is copied into an
 * allocator.
 */
#include "engine/ecs/entity.hpp"

#include <fmt/format.h>

#include "engine/core/panic.hpp"

namespace engine_ecs::entity {

std::string EntityId::to_text() const {
    return fmt::format("{}:{}", index, generation);
}

EntityId EntityAllocator::allocate() {
    if (!free_.empty()) {
        const std::uint32_t s = free_.back();
        free_.pop_back();
        alive_[s] = 1;
        ++live_;
        // The generation was already raised when the slot was freed, so it is used as it stands:
        // after 5:0 is freed, this returns 5:1.
        return EntityId{s, generations_[s]};
    }
    // Indices are 32-bit: a slot past 4,294,967,295 could not be named, and
    // wrapping would hand out the id of a live entity.
    if (generations_.size() > std::size_t{0xffffffffu}) {
        engine_core::panic(
            "the entity allocator holds 4294967296 slots, every index a 32-bit id can name; "
            "no further entity can be created");
    }
    const auto s = static_cast<std::uint32_t>(generations_.size());
    generations_.push_back(0);
    alive_.push_back(1);
    ++live_;
    return EntityId{s, 0};
}

bool EntityAllocator::free(EntityId id) {
    // A stale id or a second free of the same id stops here, which keeps a slot from entering the
    // free list twice.
    if (!is_live(id)) return false;
    const std::uint32_t i = id.index;
    alive_[i] = 0;
    --live_;
    std::uint32_t& g = generations_[i];
    // The guard keeps a generation that is already at the maximum from wrapping to 0, which would
    // make old ids match again. from_snapshot accepts a live slot with that generation.
    if (g != kRetiredGeneration) ++g;
    // Tested again after the raise: a slot freed at generation 4294967294 has just reached
    // 4294967295, so it stays dead and off the list.
    if (g != kRetiredGeneration) free_.push_back(i);
    return true;
}

void EntityAllocator::write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
    hasher.write_u32(static_cast<std::uint32_t>(generations_.size()));
    for (std::uint32_t g : generations_) hasher.write_u32(g);
    // The free list is written in its own order, because that order decides which ids come next.
    hasher.write_u32(static_cast<std::uint32_t>(free_.size()));
    for (std::uint32_t s : free_) hasher.write_u32(s);
}

AllocatorSnapshot EntityAllocator::snapshot() const {
    return AllocatorSnapshot{std::vector<std::uint32_t>(generations_.begin(), generations_.end()),
                             std::vector<bool>(alive_.begin(), alive_.end()), free_, live_};
}

engine_core::EngineError inconsistent(std::string message) {
    return engine_core::EngineError(engine_core::ErrorCode::InvalidArgument, std::move(message))
        .with_hint("an allocator snapshot must come from EntityAllocator::snapshot, unaltered");
}

engine_core::Result<EntityAllocator> EntityAllocator::from_snapshot(AllocatorSnapshot snapshot) {
    const std::size_t slots = snapshot.generations.size();
    // This comes first because the later checks use one slot number to index both lists.
    if (slots != snapshot.alive.size()) {
        return inconsistent(
            fmt::format("an allocator snapshot needs one generation per slot, but it holds {} "
                        "generations and {} "
                        "liveness flags",
                        slots, snapshot.alive.size()));
    }
    std::size_t set = 0;
    for (bool a : snapshot.alive) set += a ? 1 : 0;
    if (set != snapshot.live) {
        return inconsistent(fmt::format(
            "an allocator snapshot says {} slots are live, but {} of its liveness flags are set",
            snapshot.live, set));
    }
    // Marks the slots found on the free list, first to catch repeats and then to find dead slots
    // that the list leaves out.
    std::vector<std::uint8_t> seen(slots, 0);
    for (std::uint32_t s : snapshot.free) {
        // The range test must precede the lookups below, which index by s.
        if (s >= slots) {
            return inconsistent(fmt::format(
                "an allocator snapshot's free list names slot {}, but only {} slots exist", s,
                slots));
        }
        if (seen[s]) {
            return inconsistent(
                fmt::format("an allocator snapshot's free list names slot {} more than once", s));
        }
        seen[s] = 1;
        if (snapshot.alive[s]) {
            return inconsistent(fmt::format(
                "an allocator snapshot's free list names slot {}, which it also marks live", s));
        }
        if (snapshot.generations[s] == kRetiredGeneration) {
            return inconsistent(
                fmt::format("an allocator snapshot's free list names slot {}, whose generation is "
                            "retired and must "
                            "never be handed out again",
                            s));
        }
    }
    for (std::size_t s = 0; s < slots; ++s) {
        // Each slot must be live, retired or on the free list. A dead slot at generation 3 that is
        // not listed is refused here.
        if (!snapshot.alive[s] && snapshot.generations[s] != kRetiredGeneration && !seen[s]) {
            return inconsistent(
                fmt::format("an allocator snapshot leaves slot {} dead and reusable but off the "
                            "free list; a resumed "
                            "run would never hand it out again",
                            s));
        }
    }
    EntityAllocator out;
    out.generations_.assign(snapshot.generations.begin(), snapshot.generations.end());
    out.alive_.reserve(slots);
    for (const bool a : snapshot.alive) out.alive_.push_back(a ? 1 : 0);
    // Moved with its order intact, so the rebuilt allocator hands out the same ids in the same
    // sequence as the one the snapshot describes.
    out.free_ = std::move(snapshot.free);
    out.live_ = snapshot.live;
    return out;
}

}  // namespace engine_ecs::entity
