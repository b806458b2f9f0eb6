/*
 * Pins down how entity ids are handed out, retired, ordered, saved and reloaded. The allocator
 * tests drive allocate and free, then read the outcome through slot and live counts, the free list
 * and a checksum. Snapshots take that same state through plain data, and from_snapshot must either
 * rebuild an allocator that continues identically or name the first broken rule. The compact tests
 * fix the exact bytes of ids and snapshots in both directions, so a change of encoding shows up
 * here as a byte difference.
 */
#include "engine/ecs/entity.hpp"

#include <gtest/gtest.h>

#include <vector>

using engine_core::ErrorCode;
using engine_core::checksum::ChecksumHasher;
using engine_ecs::entity::AllocatorSnapshot;
using engine_ecs::entity::EntityAllocator;
using engine_ecs::entity::EntityId;
namespace compact = engine_core::compact;

namespace {
using Bytes = std::vector<std::uint8_t>;

std::uint64_t allocator_checksum(const EntityAllocator& a) {
    ChecksumHasher h;
    a.write_checksum(h);
    return h.finish();
}
}  // namespace

// The free list is a stack: freeing 1 and then 2 makes 2 come back first. A reused slot returns
// under the next generation, so 2:0 becomes 2:1 and the old id no longer matches. slot_count stays
// at 3 because reuse opens no new slot.
TEST(EntityAllocator, HandsOutNewSlotsThenLastFreedFirst) {
    EntityAllocator a;
    EXPECT_EQ(a.allocate(), (EntityId{0, 0}));
    EXPECT_EQ(a.allocate(), (EntityId{1, 0}));
    EXPECT_EQ(a.allocate(), (EntityId{2, 0}));
    EXPECT_EQ(a.live(), 3u);
    EXPECT_TRUE(a.free({1, 0}));
    EXPECT_TRUE(a.free({2, 0}));
    EXPECT_EQ(a.allocate(), (EntityId{2, 1}));
    EXPECT_EQ(a.allocate(), (EntityId{1, 1}));
    EXPECT_TRUE(a.free({0, 0}));
    EXPECT_EQ(a.allocate(), (EntityId{0, 1}));
    EXPECT_EQ(a.slot_count(), 3u);
    EXPECT_EQ(a.live(), 3u);
}

TEST(EntityAllocator, RefusesIdsThatAreNotLive) {
    EntityAllocator a;
    a.allocate();
    a.allocate();
    a.allocate();
    EXPECT_TRUE(a.free({0, 0}));
    EXPECT_FALSE(a.free({0, 0}));  // twice
    EXPECT_EQ(a.allocate(), (EntityId{0, 1}));
    // Slot 0 is live again here, but as 0:1. Freeing by index alone would destroy the new holder,
    // so the generation has to match as well.
    EXPECT_FALSE(a.free({0, 0}));  // stale generation
    EXPECT_TRUE(a.is_live({0, 1}));
    EXPECT_FALSE(a.free({5, 0}));  // never existed
    EXPECT_EQ(a.live(), 3u);
}

TEST(EntityAllocator, RetiresASlotAtTheLastGeneration) {
    // The slot starts one generation below the u32 maximum. Freeing it raises the generation to
    // 4294967295, which marks it retired: it stays off the free list and the next allocate opens
    // slot 1 instead of wrapping back to an old id.
    auto a = EntityAllocator::from_snapshot(AllocatorSnapshot{{4294967294u}, {true}, {}, 1});
    ASSERT_TRUE(a.ok());
    EXPECT_TRUE(a->free({0, 4294967294u}));
    EXPECT_TRUE(a->free_list().empty());
    EXPECT_EQ(a->generations()[0], 4294967295u);
    EXPECT_EQ(a->allocate(), (EntityId{1, 0}));
}

TEST(EntityAllocator, ChecksumWritesSlotsThenFreeList) {
    EntityAllocator a;
    ChecksumHasher fresh;
    // An empty allocator still writes two counts, zero slots and zero free entries.
    fresh.write_u32(0);
    fresh.write_u32(0);
    EXPECT_EQ(allocator_checksum(a), fresh.finish());

    a.allocate();
    a.allocate();
    a.free({0, 0});
    ChecksumHasher h;
    // Two slots with generations 1 and 0, then one free entry naming slot 0. The liveness flags
    // and the live count are not part of this sequence.
    for (std::uint32_t v : {2u, 1u, 0u, 1u, 0u}) h.write_u32(v);
    EXPECT_EQ(allocator_checksum(a), h.finish());
}

TEST(EntityAllocator, SnapshotRebuildsTheSameAllocator) {
    EntityAllocator a;
    for (int i = 0; i < 5; ++i) a.allocate();
    a.free({3, 0});
    a.free({1, 0});
    auto b = EntityAllocator::from_snapshot(a.snapshot());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(allocator_checksum(*b), allocator_checksum(a));
    // Slots 1 and 3 were freed, with 1 freed last, so both sides yield 1:1, 3:1 and then the new
    // slot 5:0. Three calls cover the free-list order as well as the step to new slots.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b->allocate(), a.allocate());
}

TEST(EntityAllocator, FromSnapshotChecksInOrder) {
    const std::uint32_t kRetired = 4294967295u;
    struct Case {
        AllocatorSnapshot snapshot;
        const char* message;  // nullptr: accepted
    };
    // The fields are generations, liveness flags, free list and live count. A retired slot that is
    // dead must be off the free list, while any other dead slot must be on it exactly once; the
    // two accepted cases at the end show one of each.
    const std::vector<Case> cases = {
        {{{0, 0}, {true}, {}, 1},
         "an allocator snapshot needs one generation per slot, but it holds 2 generations and 1 "
         "liveness flags"},
        // A wrong live count is reported before any free-list problem.
        {{{1}, {false}, {5}, 1},
         "an allocator snapshot says 1 slots are live, but 0 of its liveness flags are set"},
        {{{1, 1}, {false, false}, {3}, 0},
         "an allocator snapshot's free list names slot 3, but only 2 slots exist"},
        {{{1}, {false}, {0, 0}, 0},
         "an allocator snapshot's free list names slot 0 more than once"},
        {{{1}, {true}, {0, 0}, 1},
         "an allocator snapshot's free list names slot 0, which it also marks live"},
        {{{kRetired}, {false}, {0}, 0},
         "an allocator snapshot's free list names slot 0, whose generation is retired and must "
         "never be handed out "
         "again"},
        {{{1}, {false}, {}, 0},
         "an allocator snapshot leaves slot 0 dead and reusable but off the free list; a resumed "
         "run would never "
         "hand it out again"},
        {{{kRetired}, {false}, {}, 0}, nullptr},
        {{{1, 0}, {false, true}, {0}, 1}, nullptr},
    };
    for (const Case& c : cases) {
        auto result = EntityAllocator::from_snapshot(c.snapshot);
        if (c.message == nullptr) {
            EXPECT_TRUE(result.ok());
            continue;
        }
        // The assertion leaves the test on failure, so error() is not asked of a successful result
        // below.
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.error().code(), ErrorCode::InvalidArgument);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(result.error().hint(),
                  "an allocator snapshot must come from EntityAllocator::snapshot, unaltered");
        EXPECT_FALSE(result.error().file().has_value());
    }
}

TEST(EntityCompact, IdAndAllocatorExamples) {
    struct Case {
        EntityId id;
        Bytes bytes;
    };
    // Each number is a varint with seven bits per byte, lowest first. 300 is 2 * 128 + 44, so it
    // becomes 0xAC (44 with the continue bit) and 0x02. The largest u32 needs five bytes, the last
    // holding the remaining four bits, 0x0F.
    for (const Case& c :
         std::vector<Case>{{{300, 1}, {0xAC, 0x02, 0x01}},
                           {{0, 0}, {0x00, 0x00}},
                           {{4294967295u, 4294967295u},
                            {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}}) {
        compact::Writer w;
        c.id.write_compact(w);
        EXPECT_EQ(w.bytes(), c.bytes);
        compact::Reader r(c.bytes);
        auto back = EntityId::read_compact(r);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, c.id);
    }

    EntityAllocator a;
    a.allocate();
    a.allocate();
    a.free({0, 0});
    const AllocatorSnapshot snap = a.snapshot();
    EXPECT_EQ(snap, (AllocatorSnapshot{{1, 0}, {false, true}, {0}, 1}));
    compact::Writer w;
    snap.write_compact(w);
    // Two generations (1, 0), two flags (0, 1), one free entry (slot 0) and the live count 1.
    // Every list is preceded by its length.
    const Bytes nine = {0x02, 0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x00, 0x01};
    EXPECT_EQ(w.bytes(), nine);
    compact::Reader r(nine);
    auto back = AllocatorSnapshot::read_compact(r);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, snap);
}

TEST(EntityCompact, ReaderRefusals) {
    struct Case {
        Bytes bytes;
        const char* fault;  // nullptr: accepted
    };
    // Four bytes carry 28 bits, so a fifth byte may add only four more; 0x10 would set bit 32 and
    // is refused. In the last case the index 5 reads well and the generation is missing.
    const std::vector<Case> cases = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x00},
         "Found a varint that didn't terminate. Is the usize too big for this platform?"},
        {{0x80, 0x00, 0x00}, nullptr},  // a longer form of 0
        {{0x05}, "Hit the end of buffer, expected more data"},
    };
    for (const Case& c : cases) {
        compact::Reader r(c.bytes);
        auto id = EntityId::read_compact(r);
        if (c.fault == nullptr) {
            ASSERT_TRUE(id.ok());
            EXPECT_EQ(*id, (EntityId{0, 0}));
        } else {
            ASSERT_FALSE(id.ok());
            EXPECT_EQ(id.error().message(), c.fault);
        }
    }
    // One generation (0), then one flag whose byte is 2.
    const Bytes bad_alive = {0x01, 0x00, 0x01, 0x02, 0x00, 0x00};
    compact::Reader r(bad_alive);
    auto snap = AllocatorSnapshot::read_compact(r);
    ASSERT_FALSE(snap.ok());
    EXPECT_EQ(snap.error().message(), "Found a bool that wasn't 0 or 1");
    // A hostile count ends in the end-of-input fault, not in a huge reservation.
    const Bytes hostile = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00};
    compact::Reader h(hostile);
    auto big = AllocatorSnapshot::read_compact(h);
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().message(), "Hit the end of buffer, expected more data");
}

TEST(EntityId, TextAndOrder) {
    EXPECT_EQ((EntityId{7, 2}).to_text(), "7:2");
    // The index decides first and the generation only breaks ties, so 1:9 sorts before 2:0.
    EXPECT_LT((EntityId{1, 9}), (EntityId{2, 0}));
    EXPECT_LT((EntityId{2, 0}), (EntityId{2, 1}));
}
