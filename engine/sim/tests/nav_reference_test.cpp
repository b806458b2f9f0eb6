// Pins the answers of both searches over many queries on varied grids: any change
// to the search internals must give the same paths, fields and cache answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/pcg32.hpp"
#include "engine/sim/nav.hpp"

namespace nav = engine_sim::nav;

namespace {

// Folds a long run of answers into one number by FNV-1a, so that a single constant can pin them
// all. The result depends on order: reordering the loops, grids or draws below changes the digest
// even when each answer stays the same.
struct Digest {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void add(std::uint64_t v) {
        // Shifting takes the lowest byte first whatever the byte order of the machine.
        for (int i = 0; i < 8; ++i) {
            value ^= (v >> (8 * i)) & 0xffu;
            value *= 0x100000001b3ull;
        }
    }
};

struct GridCase {
    std::string name;
    nav::NavGrid grid;
};

// Fills the cells directly, not through set_cost. When stored is smaller than w * h, the last
// cells are missing, not blocked by a stored 0. With max_cost 4, a draw's remainder of 0 to 3
// becomes a cost of 1 to 4, so an open cell never gets the 0 that means a wall.
nav::NavGrid random_grid(std::uint32_t w, std::uint32_t h, std::uint64_t seed,
                         std::uint32_t wall_percent, std::uint8_t max_cost, std::size_t stored) {
    engine_core::pcg32::Pcg32 rng(seed);
    nav::NavGrid grid;
    grid.width = w;
    grid.height = h;
    grid.cells.resize(stored);
    for (auto& c : grid.cells) {
        // A wall takes one draw and an open cell two, so another wall share also shifts the draws
        // for the cells after it.
        const bool wall = rng.next_u32() % 100 < wall_percent;
        c = wall ? 0 : static_cast<std::uint8_t>(1 + rng.next_u32() % max_cost);
    }
    return grid;
}

// Walls stand at x = 2, 6, 10 and so on, each with a gap of two cells, first at the bottom and
// then at the top by turns. A path across must wind the full height again and again. For size 40
// the last wall is at x = 38.
nav::NavGrid maze(std::uint32_t size) {
    nav::NavGrid grid = *nav::NavGrid::filled(size, size, 1);
    bool gap_at_bottom = true;
    for (std::uint32_t x = 2; x + 1 < size; x += 4) {
        for (std::uint32_t y = 0; y < size; ++y) {
            const bool gap = gap_at_bottom ? y >= size - 2 : y < 2;
            if (!gap) grid.set_cost(y * size + x, 0);
        }
        gap_at_bottom = !gap_at_bottom;
    }
    return grid;
}

std::vector<GridCase> grids() {
    std::vector<GridCase> out;
    out.push_back({"open 96", *nav::NavGrid::filled(96, 96, 1)});
    out.push_back({"open 40x17 cost 3", *nav::NavGrid::filled(40, 17, 3)});
    out.push_back({"rough 64x48", random_grid(64, 48, 7, 20, 4, 64 * 48)});
    out.push_back({"dense walls 50x50", random_grid(50, 50, 8, 38, 2, 50 * 50)});
    out.push_back({"extreme costs 30x30", random_grid(30, 30, 9, 10, 255, 30 * 30)});
    // 300 of 400 cells are stored, so rows 15 to 19 are missing.
    out.push_back({"short 20x20", random_grid(20, 20, 10, 10, 3, 300)});
    out.push_back({"strip 37x1", *nav::NavGrid::filled(37, 1, 2)});
    out.push_back({"column 1x23", random_grid(1, 23, 11, 5, 3, 23)});
    out.push_back({"maze 40", maze(40)});
    return out;
}

// Gives 0 to n - 1; n must not be 0.
std::uint32_t below(engine_core::pcg32::Pcg32& rng, std::uint64_t n) {
    return static_cast<std::uint32_t>(rng.next_u32() % n);
}

}  // namespace

TEST(NavReference, PathsOverManyPairs) {
    nav::PathScratch scratch;  // shared: sizes change from grid to grid
    engine_core::pcg32::Pcg32 rng(42);
    std::vector<std::uint32_t> path;
    Digest all;
    for (const GridCase& c : grids()) {
        Digest one;
        const std::uint64_t n = c.grid.cell_count();
        for (int q = 0; q < 250; ++q) {
            // The range reaches two past the last counted cell, so refused ends are part of the
            // digest too.
            const std::uint32_t start = below(rng, n + 2);
            const std::uint32_t goal = below(rng, n + 2);
            one.add(nav::a_star(c.grid, scratch, start, goal, path) ? 1 : 0);
            // The length goes in before the cells, which marks where one path ends and the next
            // begins. A failed search adds 0 twice.
            one.add(path.size());
            for (std::uint32_t cell : path) one.add(cell);
        }
        all.add(one.value);
    }
    EXPECT_EQ(all.value, 2088514842686107178ull);
}

TEST(NavReference, FieldsAndCacheAnswers) {
    nav::PathScratch scratch;
    engine_core::pcg32::Pcg32 rng(43);
    Digest fields;
    Digest answers;
    for (GridCase& c : grids()) {
        const std::uint64_t n = c.grid.cell_count();
        // One field serves five goals in turn, so anything left over from the goal before would
        // show in the digest.
        nav::FlowField field;
        for (int g = 0; g < 5; ++g) {
            field.rebuild(c.grid, scratch, below(rng, n));
            for (std::uint32_t v : field.cost) fields.add(v);
            for (std::uint8_t d : field.dir) fields.add(d);
        }
        nav::FlowFieldCache cache;
        std::vector<std::uint32_t> goals;
        // Up to eleven different goals compete for the cache's eight fields, which forces
        // replacements.
        for (int g = 0; g < 11; ++g) goals.push_back(below(rng, n + 1));
        for (int q = 0; q < 600; ++q) {
            // True at q = 96, 193, 290, 387, 484 and 581. The new cost is 0, 1 or 2; if it differs
            // from the old one, the fields built before it are out of date.
            if (q % 97 == 96) {
                c.grid.set_cost(below(rng, n), static_cast<std::uint8_t>(below(rng, 3)));
            }
            // Mostly a few goals at a time, so fields are hit, missed and replaced.
            const std::uint32_t goal = goals[(q / 40 + below(rng, 3 + q % 9)) % goals.size()];
            const auto next = cache.next_cell(c.grid, scratch, goal, below(rng, n + 1));
            // The marker for no answer lies far above any cell number of these grids.
            answers.add(next ? *next : 0xfffffffeu);
        }
        answers.add(cache.uses);
        answers.add(cache.hits);
        answers.add(cache.misses);
        // The goals in slot order pin which field each miss replaced, which the counters alone
        // would not show.
        for (const nav::FlowField& f : cache.fields) answers.add(f.goal);
    }
    EXPECT_EQ(fields.value, 17308469757886656050ull);
    EXPECT_EQ(answers.value, 17368378162361592081ull);
}

TEST(NavReference, PartialFieldsAnswerLikeWholeOnes) {
    // The cache searches only as far as each question needs; asked in a scattered
    // order, every answer must still be the step of the whole field.
    for (GridCase& c : grids()) {
        nav::PathScratch scratch;
        engine_core::pcg32::Pcg32 rng(44);
        const std::uint64_t n = c.grid.cell_count();
        for (int g = 0; g < 3; ++g) {
            const std::uint32_t goal = below(rng, n);
            nav::FlowField whole;
            whole.rebuild(c.grid, scratch, goal);
            nav::FlowFieldCache cache;
            for (std::uint64_t k = 0; k < n; ++k) {
                // 7919 is prime and divides none of these cell counts, so each start comes up
                // exactly once. With n = 9216 the first three are 13, 7932 and 6635.
                const auto from = static_cast<std::uint32_t>((k * 7919u + 13u) % n);
                const auto next = cache.next_cell(c.grid, scratch, goal, from);
                const bool has_step =
                    from < whole.dir.size() && whole.dir[from] != nav::kNoDirection;
                ASSERT_EQ(next.has_value(), has_step) << c.name << " from " << from;
                if (!has_step) continue;
                const nav::Step step = nav::NEIGHBOURS[whole.dir[from]];
                // A step may lead up or left, so the sum is formed in signed 64 bits: from cell 50
                // in a grid 40 wide, dy -1 and dx 0 give 10.
                EXPECT_EQ(*next, from + step.dy * static_cast<std::int64_t>(c.grid.width) + step.dx)
                    << c.name << " from " << from;
            }
        }
    }
}
