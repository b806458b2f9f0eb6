// The residency register: plain bookkeeping, checked as a table of short
// histories, each followed by one sweep.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gpu/residency.hpp"

namespace {

using engine_gpu::residency::AssetId;
using engine_gpu::residency::ResidencyRegister;

// One row: the history runs on a new register built with evict_after, and swept is compared
// element by element, so it fixes the order as well as the ids.
struct Case {
    std::string name;
    std::uint64_t evict_after;
    std::function<void(ResidencyRegister&)> history;
    std::vector<AssetId> swept;
};

TEST(ResidencyRegister, SweepsExactlyTheEvictableAssets) {
    const std::vector<Case> cases = {
        {"touched asset goes at once with no grace",
         0,
         [](ResidencyRegister& r) { r.touch(7); },
         {7}},
        {"frame never advanced keeps everything", 1, [](ResidencyRegister& r) { r.touch(7); }, {}},
        {"old enough after one frame",
         1,
         [](ResidencyRegister& r) {
             // Touched at frame 0 and swept at frame 1, the asset has age 1, which is enough for
             // evict_after 1.
             r.touch(7);
             r.advance_frame();
         },
         {7}},
        {"a held asset stays", 0, [](ResidencyRegister& r) { r.acquire(7); }, {}},
        {"released twice stays at zero and goes",
         0,
         [](ResidencyRegister& r) {
             r.acquire(7);
             r.acquire(7);
             // Two acquisitions meet three releases. The extra one must leave the count at zero,
             // since a count that wrapped round would look like a held asset.
             r.release(7);
             r.release(7);
             r.release(7);
         },
         {7}},
        {"a pinned asset stays", 0, [](ResidencyRegister& r) { r.pin(7); }, {}},
        {"unpinned but still held stays",
         0,
         [](ResidencyRegister& r) {
             // Pin and count block eviction separately: unpinning leaves the count of 1, which
             // still keeps the asset.
             r.pin(7);
             r.acquire(7);
             r.unpin(7);
         },
         {}},
        {"unpinned but too recent stays",
         2,
         [](ResidencyRegister& r) {
             // Pinned at frame 0 and swept at frame 1: age 1 is below evict_after 2.
             r.pin(7);
             r.advance_frame();
             r.unpin(7);
         },
         {}},
        {"unpinned, free and old goes",
         2,
         [](ResidencyRegister& r) {
             r.pin(7);
             r.advance_frame();
             r.advance_frame();
             // Unpinning is not a use. If it were, the age would restart at 0 here and the asset
             // would stay; counted from the pin at frame 0 it is 2.
             r.unpin(7);
         },
         {7}},
        {"a touch renews the last use",
         2,
         [](ResidencyRegister& r) {
             r.touch(7);
             r.advance_frame();
             r.advance_frame();
             // Without this second touch the age would be 2 and the asset would go; with it the
             // age is 0.
             r.touch(7);
         },
         {}},
        {"unknown ids are ignored",
         0,
         [](ResidencyRegister& r) {
             // With evict_after 0, an entry created by either call would be free and old enough,
             // and would show up in the sweep.
             r.release(3);
             r.unpin(3);
         },
         {}},
        {"ascending order whatever the history",
         0,
         [](ResidencyRegister& r) {
             r.touch(9);
             r.acquire(2);
             r.release(2);
             r.pin(5);
             r.unpin(5);
         },
         {2, 5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResidencyRegister reg(c.evict_after);
        c.history(reg);
        EXPECT_EQ(reg.sweep(), c.swept);
        EXPECT_TRUE(reg.sweep().empty()) << "an evicted asset is not evicted twice";
    }
}

TEST(ResidencyRegister, EvictionKeepsTheEntry) {
    ResidencyRegister reg(0);
    // Eviction order is tested again with ids entered as 9, 2, 5. Asset 4 is acquired later, so it
    // alone survives the sweep.
    for (AssetId id : {9u, 2u, 5u}) reg.touch(id);
    reg.pin(5);
    reg.unpin(5);
    reg.acquire(4);
    EXPECT_EQ(reg.resident_count(), 4u);
    EXPECT_TRUE(reg.is_evictable(2));
    EXPECT_FALSE(reg.is_evictable(4));
    EXPECT_EQ(reg.sweep(), (std::vector<AssetId>{2, 5, 9}));
    EXPECT_EQ(reg.resident_count(), 1u);
    EXPECT_FALSE(reg.is_resident(2));
    EXPECT_FALSE(reg.is_evictable(2));
    EXPECT_EQ(reg.ref_count(4), 1u);
    EXPECT_FALSE(reg.is_pinned(5));

    // A touch after eviction brings the asset back at the current frame.
    reg.advance_frame();
    // Eviction left asset 2 non-resident; the touch makes it count again, next to the held asset
    // 4.
    reg.touch(2);
    EXPECT_TRUE(reg.is_resident(2));
    EXPECT_EQ(reg.resident_count(), 2u);

    // Ids never seen answer with the empty values.
    EXPECT_FALSE(reg.is_resident(77));
    EXPECT_FALSE(reg.is_pinned(77));
    EXPECT_EQ(reg.ref_count(77), 0u);
    EXPECT_FALSE(reg.is_evictable(77));
}

}  // namespace
