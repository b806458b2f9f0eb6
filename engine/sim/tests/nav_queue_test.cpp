// The open list must pop exactly as the binary heap would: by key, then entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/pcg32.hpp"
#include "engine/sim/nav.hpp"

namespace nav = engine_sim::nav;

namespace {

struct Pop {
    std::uint32_t key;
    std::uint64_t entry;
    bool operator==(const Pop&) const = default;
};

std::uint64_t entry_of(std::uint32_t high, std::uint32_t low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

TEST(MonotoneQueue, PopsLikeMinHeap) {
    // Pushes follow the searches' rules: a key at most one step above the key being
    // popped, and an entry pushed at that key a little above the entry just popped.
    // Narrow ranges of high words and cells make entries of one key meet in every
    // way: pushed before and after the key became current, with equal high words.
    struct Case {
        const char* name;
        std::uint64_t seed;
        std::uint32_t key_gap;   // pushed keys lie within this of the key being popped
        std::uint32_t high_gap;  // same-key entries lie this far above the last popped
        std::uint32_t cells;     // low words drawn below this
        std::uint32_t same_key_percent;
        int operations;
    };
    const std::vector<Case> cases{
        {"a* like", 1, 3584, 3570, 9216, 60, 20000},
        {"crowded ties", 2, 3, 2, 5, 50, 20000},
        {"flow-field like", 3, 30, 0, 1000, 0, 20000},
        {"keys around the ring", 4, 4095, 4095, 1 << 20, 30, 40000},
        {"mostly same key", 5, 20, 14, 40, 95, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_core::pcg32::Pcg32 rng(c.seed);
        nav::MonotoneQueue queue;
        nav::MinHeap heap;
        for (int round = 0; round < 3; ++round) {
            // Each round starts on a cleared queue holding leftovers of the last.
            queue.clear();
            heap.clear();
            const std::uint32_t first_key = rng.next_u32() % 100000;
            queue.push(first_key, entry_of(7, 3));
            heap.push({first_key, 7, 3});
            std::uint32_t key = first_key;
            std::uint32_t high = 0;
            bool popped = false;
            for (int op = 0; op < c.operations; ++op) {
                if (rng.next_u32() % 100 < 45) {
                    std::uint32_t k;
                    std::uint64_t e;
                    const bool got = queue.pop(k, e);
                    const auto want = heap.pop();
                    ASSERT_EQ(got, want.has_value()) << op;
                    if (!got) continue;
                    ASSERT_EQ((Pop{k, e}), (Pop{want->f, entry_of(want->g, want->cell)})) << op;
                    key = k;
                    high = static_cast<std::uint32_t>(e >> 32);
                    popped = true;
                    continue;
                }
                const bool same =
                    popped && c.high_gap > 0 && rng.next_u32() % 100 < c.same_key_percent;
                const std::uint32_t push_key = same ? key : key + 1 + rng.next_u32() % c.key_gap;
                const std::uint32_t push_high = same ? high + 1 + rng.next_u32() % c.high_gap
                                                     : rng.next_u32() % (c.high_gap + 8);
                const std::uint32_t cell = rng.next_u32() % c.cells;
                queue.push(push_key, entry_of(push_high, cell));
                heap.push({push_key, push_high, cell});
            }
            EXPECT_EQ(queue.empty(), heap.empty());
        }
        // Drained, both agree to the end.
        std::uint32_t k;
        std::uint64_t e;
        while (auto want = heap.pop()) {
            ASSERT_TRUE(queue.pop(k, e));
            ASSERT_EQ((Pop{k, e}), (Pop{want->f, entry_of(want->g, want->cell)}));
        }
        EXPECT_FALSE(queue.pop(k, e));
        EXPECT_TRUE(queue.empty());
    }
}
