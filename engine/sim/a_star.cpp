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
    return 10u * diff + 14u * std::min(dx, dy);
}

void size_scratch(PathScratch& scratch, std::size_t n) {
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
    path.clear();
    // Cells beyond those stored are blocked; the scratch covers only stored cells.
    const std::uint64_t limit = cells::usable(grid);
    if (!cells::passable(grid, limit, start) || !cells::passable(grid, limit, goal)) return false;

    size_scratch(scratch, static_cast<std::size_t>(limit));
    if (++scratch.generation == 0) {
        std::fill(scratch.open_stamp.begin(), scratch.open_stamp.end(), 0u);
        std::fill(scratch.closed_stamp.begin(), scratch.closed_stamp.end(), 0u);
        scratch.generation = 1;
    }
    const std::uint32_t gen = scratch.generation;
    scratch.heap.clear();
    ++scratch.searches;

    scratch.g_cost[start] = 0;
    scratch.parent[start] = kNoCell;
    scratch.open_stamp[start] = gen;
    const auto gx = static_cast<std::uint32_t>(goal % grid.width);
    const auto gy = static_cast<std::uint32_t>(goal / grid.width);
    scratch.heap.push(Candidate{heuristic(start % grid.width, start / grid.width, gx, gy), 0, start});

    bool found = false;
    while (auto popped = scratch.heap.pop()) {
        const std::uint32_t cell = popped->cell;
        if (cell == goal) {
            found = true;
            break;
        }
        if (popped->g > scratch.g_cost[cell]) continue;  // outdated entry
        if (scratch.closed_stamp[cell] == gen) ++scratch.reexpanded;
        scratch.closed_stamp[cell] = gen;
        ++scratch.expanded;

        const std::uint32_t base = scratch.g_cost[cell];
        const cells::Ring ring = cells::ring(grid, limit, cell);
        for (std::size_t i = 0; i < NEIGHBOURS.size(); ++i) {
            if (!ring.enterable[i]) continue;
            const std::uint32_t n = ring.cell[i];
            const std::uint32_t j = base + cells::step_factor(NEIGHBOURS[i]) * grid.cells[n];
            if (scratch.open_stamp[n] == gen && !(j < scratch.g_cost[n])) continue;
            scratch.g_cost[n] = j;
            scratch.parent[n] = cell;
            scratch.open_stamp[n] = gen;
            const std::uint32_t nx = ring.x + static_cast<std::uint32_t>(NEIGHBOURS[i].dx);
            const std::uint32_t ny = ring.y + static_cast<std::uint32_t>(NEIGHBOURS[i].dy);
            scratch.heap.push(Candidate{j + heuristic(nx, ny, gx, gy), j, n});
        }
    }
    if (!found) return false;

    // A parent always has a strictly smaller cost, so the chain ends at the start.
    for (std::uint32_t c = goal; c != kNoCell; c = scratch.parent[c]) {
        if (path.size() > limit) {
            engine_core::panic("a path's parent chain ends at its start; a longer chain means the search "
                  "scratch was corrupted");
        }
        path.push_back(c);
    }
    std::reverse(path.begin(), path.end());
    return true;
}

}  // namespace engine_sim::nav
