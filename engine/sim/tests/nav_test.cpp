/*
 * Checks the grid, the heap, the A* search, flow fields and their cache on grids small enough to
 * work out by hand. A cell's number is y * width + x, a cost of 0 blocks it, and entering a cell
 * costs 10 times its cost straight or 14 times diagonally. Searches leave their working arrays in
 * a PathScratch, and a generation number tells current entries from old ones. A flow field holds
 * the cost and the first step to one goal from the cells around it; the cache looks fields up by
 * goal and grid revision.
 */
#include "engine/sim/nav.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nav = engine_sim::nav;

namespace {

// Skips the checks that filled makes, so the list may hold zeros and may be shorter than width *
// height.
nav::NavGrid grid_of(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> cells) {
    nav::NavGrid grid;
    grid.width = width;
    grid.height = height;
    grid.cells = std::move(cells);
    return grid;
}

std::vector<std::uint32_t> path_of(const nav::NavGrid& grid, std::uint32_t start,
                                   std::uint32_t goal, bool expect_found = true) {
    nav::PathScratch scratch;
    // The stale entry shows whether a_star clears the path: a failed search must return it empty,
    // not with 99 in it.
    std::vector<std::uint32_t> path{99};
    EXPECT_EQ(nav::a_star(grid, scratch, start, goal, path), expect_found);
    return path;
}

}  // namespace

TEST(NavGrid, Filled) {
    EXPECT_FALSE(nav::NavGrid::filled(0, 3, 1));
    EXPECT_FALSE(nav::NavGrid::filled(3, 0, 1));
    EXPECT_FALSE(nav::NavGrid::filled(3, 3, 0));
    auto grid = nav::NavGrid::filled(2, 3, 7);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cells, std::vector<std::uint8_t>(6, 7));
    EXPECT_EQ(grid->revision, 0u);
}

TEST(NavGrid, SetCostCountsOnlyChanges) {
    auto grid = *nav::NavGrid::filled(2, 2, 1);
    // Writing the cost already there must not raise the revision, since a new revision makes the
    // cache build its fields again.
    grid.set_cost(1, 1);
    EXPECT_EQ(grid.revision, 0u);
    grid.set_cost(1, 0);
    EXPECT_EQ(grid.revision, 1u);
    EXPECT_EQ(grid.cells[1], 0);
    // Index 4 is the first one past a 2x2 grid. Such writes are ignored and never grow the cell
    // list.
    grid.set_cost(4, 9);
    grid.set_cost(0xffffffffu, 9);
    EXPECT_EQ(grid.revision, 1u);
    EXPECT_EQ(grid.cells.size(), 4u);
}

TEST(NavGrid, ChecksumIgnoresRevision) {
    auto a = *nav::NavGrid::filled(3, 2, 4);
    auto b = a;
    b.revision = 17;
    engine_core::checksum::ChecksumHasher ha, hb, manual;
    a.write_checksum(ha);
    b.write_checksum(hb);
    EXPECT_EQ(ha.finish(), hb.finish());
    // Spells out what write_checksum feeds in: width, height, the number of cells and then their
    // costs, four writes in all.
    manual.write_u32(3);
    manual.write_u32(2);
    manual.write_u32(6);
    manual.write_bytes(std::span<const std::uint8_t>(a.cells.data(), a.cells.size()));
    EXPECT_EQ(ha.finish(), manual.finish());
    EXPECT_EQ(ha.writes(), 4u);
}

TEST(MinHeap, PopsInTotalOrder) {
    nav::MinHeap heap;
    // Three candidates share the key 5 and two share 2, so the later members must settle the
    // order: {5, 0, 4} comes before {5, 0, 9}, and both before {5, 1, 3}.
    const std::vector<nav::Candidate> in{{5, 1, 3}, {5, 0, 9}, {2, 2, 2}, {5, 0, 4}, {9, 0, 0}, {2, 2, 1}};
    for (auto c : in) heap.push(c);
    std::vector<nav::Candidate> out;
    while (auto c = heap.pop()) out.push_back(*c);
    const std::vector<nav::Candidate> want{{2, 2, 1}, {2, 2, 2}, {5, 0, 4}, {5, 0, 9}, {5, 1, 3}, {9, 0, 0}};
    EXPECT_EQ(out, want);
    EXPECT_FALSE(heap.pop());
}

TEST(AStar, Examples) {
    struct Case {
        const char* name;
        nav::NavGrid grid;
        std::uint32_t start, goal;
        bool found;
        std::vector<std::uint32_t> path;
    };
    // In the detour case the straight way costs 10 * 9 + 10 = 100 and the two diagonals 14 + 14 =
    // 28. The corners case shows that a diagonal may not squeeze between two blocked cells. With
    // the huge dimensions, work sized by width * height could not finish, so the stored cells must
    // set the limit.
    const std::vector<Case> cases{
        {"open 3x3 diagonal", *nav::NavGrid::filled(3, 3, 1), 0, 8, true, {0, 4, 8}},
        {"3x2 detour around cost 9", grid_of(3, 2, {1, 9, 1, 1, 1, 1}), 0, 2, true, {0, 4, 2}},
        {"blocked corners", grid_of(2, 2, {1, 0, 0, 1}), 0, 3, false, {}},
        {"start is goal", *nav::NavGrid::filled(3, 3, 1), 4, 4, true, {4}},
        {"blocked start", grid_of(2, 1, {0, 1}), 0, 1, false, {}},
        {"blocked goal", grid_of(2, 1, {1, 0}), 0, 1, false, {}},
        {"goal outside", *nav::NavGrid::filled(2, 2, 1), 0, 4, false, {}},
        {"walled off", grid_of(3, 1, {1, 0, 1}), 0, 2, false, {}},
        // Fewer cells stored than width x height: the missing ones are blocked.
        {"short grid", grid_of(3, 3, {1, 1, 1, 1}), 0, 3, true, {0, 3}},
        {"short grid goal missing", grid_of(3, 3, {1, 1, 1, 1}), 0, 8, false, {}},
        {"huge dimensions, few cells", grid_of(0xffffffffu, 0xffffffffu, {1, 1, 1}), 0, 2, true, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(path_of(c.grid, c.start, c.goal, c.found), c.path);
    }
}

TEST(AStar, RefusedEndsLeaveScratchAlone) {
    auto grid = grid_of(2, 1, {0, 1});
    nav::PathScratch scratch;
    std::vector<std::uint32_t> path;
    // The blocked start is refused before the scratch is sized or its generation moves, so
    // searches counts only those that really ran.
    EXPECT_FALSE(nav::a_star(grid, scratch, 0, 1, path));
    EXPECT_EQ(scratch.searches, 0u);
    EXPECT_EQ(scratch.generation, 0u);
    EXPECT_TRUE(scratch.g_cost.empty());
}

TEST(AStar, ScratchReuseGivesSameAnswers) {
    auto grid = *nav::NavGrid::filled(8, 8, 1);
    // The wall at x = 4 leaves just rows 0 and 7 open, so the way from cell 8 to cell 15, both in
    // row 1, has to go round it.
    for (std::uint32_t y = 1; y < 7; ++y) grid.set_cost(y * 8 + 4, 0);
    nav::PathScratch scratch;
    std::vector<std::uint32_t> first, again;
    ASSERT_TRUE(nav::a_star(grid, scratch, 8, 15, first));
    // This unrelated search fills the scratch with other costs and stamps, which the next one must
    // treat as old.
    ASSERT_TRUE(nav::a_star(grid, scratch, 63, 0, again));
    ASSERT_TRUE(nav::a_star(grid, scratch, 8, 15, again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, path_of(grid, 8, 15));
    EXPECT_EQ(scratch.searches, 3u);
    EXPECT_EQ(scratch.generation, 3u);
}

TEST(AStar, GenerationWrapClearsStamps) {
    auto grid = *nav::NavGrid::filled(4, 4, 1);
    grid.set_cost(5, 0);
    nav::PathScratch scratch;
    std::vector<std::uint32_t> before, after;
    ASSERT_TRUE(nav::a_star(grid, scratch, 0, 15, before));
    // As after 2^32 - 1 searches: stale stamps equal to 1 would otherwise look current.
    scratch.generation = 0xffffffffu;
    // The search that follows runs as generation 1. If it did not clear these stamps, the cells
    // would look closed already, with a cost of 0.
    std::fill(scratch.open_stamp.begin(), scratch.open_stamp.end(), 1u);
    std::fill(scratch.closed_stamp.begin(), scratch.closed_stamp.end(), 1u);
    std::fill(scratch.g_cost.begin(), scratch.g_cost.end(), 0u);
    ASSERT_TRUE(nav::a_star(grid, scratch, 0, 15, after));
    EXPECT_EQ(scratch.generation, 1u);
    EXPECT_EQ(after, before);
}

TEST(FlowField, ThreeByOne) {
    auto grid = *nav::NavGrid::filled(3, 1, 1);
    nav::PathScratch scratch;
    nav::FlowField field;
    field.rebuild(grid, scratch, 0);
    // Each step to the left costs 10 * 1. Direction 4 leads left, and 255 at the goal means that
    // there is no step to take.
    EXPECT_EQ(field.cost, (std::vector<std::uint32_t>{0, 10, 20}));
    EXPECT_EQ(field.dir, (std::vector<std::uint8_t>{255, 4, 4}));
    EXPECT_TRUE(field.valid);

    nav::FlowFieldCache cache;
    EXPECT_EQ(cache.next_cell(grid, scratch, 0, 2), std::optional<std::uint32_t>(1));
    EXPECT_EQ(cache.next_cell(grid, scratch, 0, 1), std::optional<std::uint32_t>(0));
    EXPECT_EQ(cache.next_cell(grid, scratch, 0, 0), std::nullopt);
    EXPECT_EQ(cache.next_cell(grid, scratch, 0, 7), std::nullopt);
}

TEST(FlowField, CostsMatchAStar) {
    auto grid = *nav::NavGrid::filled(9, 7, 2);
    // The wall at x = 4 covers rows 0 to 4, so crossing is possible only in rows 5 and 6. The goal
    // is at x = 7, y = 2.
    for (std::uint32_t y = 0; y < 5; ++y) grid.set_cost(y * 9 + 4, 0);
    grid.set_cost(3 * 9 + 1, 9);
    nav::PathScratch scratch;
    nav::FlowField field;
    const std::uint32_t goal = 9 * 2 + 7;
    field.rebuild(grid, scratch, goal);
    for (std::uint32_t from = 0; from < grid.cells.size(); ++from) {
        std::vector<std::uint32_t> path;
        bool found = nav::a_star(grid, scratch, from, goal, path);
        if (!found) {
            EXPECT_EQ(field.cost[from], nav::kUnreachable) << from;
            continue;
        }
        // The start's own cost is left out, because a move pays for the cell it enters. Sums are
        // compared instead of cells, since several paths can be equally cheap. Two cells in the
        // same column or row are a straight step; otherwise it is a diagonal.
        std::uint32_t sum = 0;
        for (std::size_t k = 1; k < path.size(); ++k) {
            bool straight = path[k] % 9 == path[k - 1] % 9 || path[k] / 9 == path[k - 1] / 9;
            sum += (straight ? 10u : 14u) * grid.cells[path[k]];
        }
        EXPECT_EQ(field.cost[from], sum) << from;
    }
}

TEST(FlowFieldCache, HitsMissesAndRevisions) {
    auto grid = *nav::NavGrid::filled(4, 4, 1);
    nav::PathScratch scratch;
    nav::FlowFieldCache cache;
    // The first call misses and builds a field, and the same question again hits without a second
    // build.
    cache.next_cell(grid, scratch, 5, 0);
    cache.next_cell(grid, scratch, 5, 0);
    EXPECT_EQ(cache.misses, 1u);
    EXPECT_EQ(cache.hits, 1u);
    EXPECT_EQ(cache.uses, 2u);
    EXPECT_EQ(scratch.field_builds, 1u);

    // The new revision makes the field for goal 5 outdated. The cache still has room, so a second
    // field is added beside the old one.
    grid.set_cost(15, 3);
    cache.next_cell(grid, scratch, 5, 0);
    EXPECT_EQ(cache.misses, 2u);
    EXPECT_EQ(cache.fields.size(), 2u);

    // A blocked goal is turned away before the cache counts anything, so uses stays at 3.
    grid.set_cost(6, 0);
    EXPECT_EQ(cache.next_cell(grid, scratch, 6, 0), std::nullopt);
    EXPECT_EQ(cache.uses, 3u);
    EXPECT_EQ(cache.hits + cache.misses, cache.uses);
}

TEST(FlowFieldCache, LeastRecentlyUsedIsReplaced) {
    auto grid = *nav::NavGrid::filled(4, 4, 1);
    nav::PathScratch scratch;
    nav::FlowFieldCache cache;
    // Nine goals meet room for eight fields, so goal 8 takes the slot of goal 0, the one unused
    // for longest.
    for (std::uint32_t goal = 0; goal < 9; ++goal) cache.next_cell(grid, scratch, goal, 15);
    ASSERT_EQ(cache.fields.size(), 8u);
    EXPECT_EQ(cache.fields[0].goal, 8u);  // the first goal's field was rebuilt
    EXPECT_EQ(cache.misses, 9u);
    // Goal 0 has lost its field and misses again. Goal 1 is now the oldest, so slot 1 is given up,
    // while goal 8 stays in slot 0 and is hit below.
    cache.next_cell(grid, scratch, 0, 15);
    EXPECT_EQ(cache.misses, 10u);
    EXPECT_EQ(cache.fields[1].goal, 0u);  // then the second goal's
    cache.next_cell(grid, scratch, 8, 15);
    EXPECT_EQ(cache.hits, 1u);
}

TEST(FlowField, ShortGridTreatsMissingCellsAsBlocked) {
    auto grid = grid_of(3, 3, {1, 1, 1, 1});
    nav::PathScratch scratch;
    nav::FlowField field;
    field.rebuild(grid, scratch, 0);
    // Only the four stored cells get an entry. Cell 3 starts the second row, one straight step
    // from the goal, hence 10.
    EXPECT_EQ(field.cost, (std::vector<std::uint32_t>{0, 10, 20, 10}));
    nav::FlowFieldCache cache;
    // A missing goal is refused like a blocked one, without being counted; a missing start also
    // gets no answer.
    EXPECT_EQ(cache.next_cell(grid, scratch, 8, 0), std::nullopt);
    EXPECT_EQ(cache.uses, 0u);
    EXPECT_EQ(cache.next_cell(grid, scratch, 0, 8), std::nullopt);
    EXPECT_EQ(cache.next_cell(grid, scratch, 0, 3), std::optional<std::uint32_t>(0));
}

TEST(NavGrid, CompactForm) {
    auto grid = grid_of(2, 1, {1, 0});
    grid.revision = 3;
    engine_core::compact::Writer writer;
    grid.write_compact(writer);
    // In order: width, height, number of cells, the two costs and the revision, each small enough
    // here for a single byte.
    const std::vector<std::uint8_t> want{0x02, 0x01, 0x02, 0x01, 0x00, 0x03};
    EXPECT_EQ(writer.bytes(), want);
    engine_core::compact::Reader reader(writer.bytes());
    auto back = nav::NavGrid::read_compact(reader);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, grid);
    EXPECT_TRUE(reader.at_end());

    // Each shorter prefix, the empty one included, must fail and not yield a half-read grid.
    for (std::size_t cut = 0; cut < want.size(); ++cut) {
        engine_core::compact::Reader shorter(std::span(want.data(), cut));
        EXPECT_FALSE(nav::NavGrid::read_compact(shorter).ok()) << cut;
    }
    // A cell list longer than the input is refused without reserving for it.
    const std::vector<std::uint8_t> lying{0x02, 0x01, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x01};
    engine_core::compact::Reader liar(lying);
    EXPECT_FALSE(nav::NavGrid::read_compact(liar).ok());
}
