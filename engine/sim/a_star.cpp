/*
 * Searches a grid for a path with A* and returns its cells from start to goal. The scratch arrays
 * are reused between calls: a stamp equal to the current generation marks an entry as belonging to
 * this search, so nothing is cleared in between. A cheaper way to a cell pushes a new queue entry,
 * and the older one is dropped when it is popped. One scratch can therefore serve only one search
 * at a time.
 */
#include <algorithm>

#include "engine/core/panic.hpp"
#include "engine/sim/nav.hpp"
#include "engine/sim/nav_cells.hpp"

namespace engine_sim::nav {
namespace {

/// Octile distance from (cx, cy) to (gx, gy) in step-cost units.
std::uint32_t heuristic(std::uint32_t cx, std::uint32_t cy, std::uint32_t gx, std::uint32_t gy) {
    const std::uint32_t dx = cx > gx ? cx - gx : gx - cx;
    const std::uint32_t dy = cy > gy ? cy - gy : gy - cy;
    const std::uint32_t diff = dx > dy ? dx - dy : dy - dx;
    // The shorter axis is covered by diagonal steps at 14, the rest by straight ones at 10: dx 5
    // and dy 2 give 10 * 3 + 14 * 2 = 58.
    return 10u * diff + 14u * std::min(dx, dy);
}

void size_scratch(PathScratch& scratch, std::size_t n) {
    // Arrays of the right size keep their old contents, which the generation makes harmless. After
    // a resize all stamps are 0, a generation no search uses.
    if (scratch.g_cost.size() == n && scratch.parent.size() == n &&
        scratch.open_stamp.size() == n && scratch.closed_stamp.size() == n) {
        return;
    }
    scratch.g_cost.assign(n, 0);
    scratch.open_stamp.assign(n, 0);
    scratch.closed_stamp.assign(n, 0);
    scratch.parent.assign(n, kNoCell);
}

}  // namespace

bool a_star(const NavGrid& grid, PathScratch& scratch, std::uint32_t start, std::uint32_t goal,
            std::vector<std::uint32_t>& path) {
    // Cleared first, so a failed search leaves the path empty.
    path.clear();
    // Cells beyond those stored are blocked; the scratch covers only stored cells.
    const std::uint64_t limit = cells::usable(grid);
    if (!cells::passable(grid, limit, start) || !cells::passable(grid, limit, goal)) return false;

    size_scratch(scratch, static_cast<std::size_t>(limit));
    // When the counter wraps to 0, old stamps could match again, so they are wiped and counting
    // restarts at 1.
    if (++scratch.generation == 0) {
        std::fill(scratch.open_stamp.begin(), scratch.open_stamp.end(), 0u);
        std::fill(scratch.closed_stamp.begin(), scratch.closed_stamp.end(), 0u);
        scratch.generation = 1;
    }
    const std::uint32_t gen = scratch.generation;
    MonotoneQueue& open = scratch.open;
    open.clear();
    ++scratch.searches;

    std::uint32_t* const g_cost = scratch.g_cost.data();
    std::uint32_t* const parent = scratch.parent.data();
    std::uint32_t* const open_stamp = scratch.open_stamp.data();
    std::uint32_t* const closed_stamp = scratch.closed_stamp.data();
    const std::uint8_t* const costs = grid.cells.data();
    const cells::Neighbourhood neighbourhood(grid, limit);

    g_cost[start] = 0;
    parent[start] = kNoCell;
    open_stamp[start] = gen;
    const auto gx = static_cast<std::uint32_t>(goal % grid.width);
    const auto gy = static_cast<std::uint32_t>(goal / grid.width);
    open.push(heuristic(start % grid.width, start / grid.width, gx, gy), start);

    // Entries are g above the cell, so the queue pops by f, then g, then cell.
    bool found = false;
    std::uint32_t f = 0;
    std::uint64_t entry = 0;
    while (open.pop(f, entry)) {
        const auto cell = static_cast<std::uint32_t>(entry);
        const auto g = static_cast<std::uint32_t>(entry >> 32);
        // Tested on popping, not on pushing, since a cheaper way to the goal may turn up while its
        // entry waits.
        if (cell == goal) {
            found = true;
            break;
        }
        // If a cell was pushed at 30 and later at 24, the entry with 30 is dropped here.
        if (g > g_cost[cell]) continue;  // outdated entry
        if (closed_stamp[cell] == gen) ++scratch.reexpanded;
        closed_stamp[cell] = gen;
        ++scratch.expanded;

        // Inlined into each unrolled step of the neighbourhood.
        const auto relax = [&](std::size_t i, std::uint32_t n, std::uint32_t nx, std::uint32_t ny)
            __attribute__((always_inline)) {
            // The cost is that of the cell being entered: a factor of 10 and a cost of 3 add 30.
            const std::uint32_t j = g + cells::step_factor(NEIGHBOURS[i]) * costs[n];
            // The stamp decides whether g_cost holds a value of this search. On equal cost the
            // earlier parent stays.
            if (open_stamp[n] == gen && !(j < g_cost[n])) return;
            g_cost[n] = j;
            parent[n] = cell;
            open_stamp[n] = gen;
            open.push(j + heuristic(nx, ny, gx, gy), (static_cast<std::uint64_t>(j) << 32) | n);
        };
        neighbourhood.for_each(cell, relax);
    }
    if (!found) return false;

    // A parent always has a strictly smaller cost, so the chain ends at the start.
    for (std::uint32_t c = goal; c != kNoCell; c = scratch.parent[c]) {
        // A chain without a loop has at most `limit` cells; the guard keeps a loop from growing
        // the path without end.
        if (path.size() > limit) {
            engine_core::panic(
                "a path's parent chain ends at its start; a longer chain means the search "
                "scratch was corrupted");
        }
        path.push_back(c);
    }
    std::reverse(path.begin(), path.end());
    return true;
}

}  // namespace engine_sim::nav
