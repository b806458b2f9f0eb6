#include <algorithm>

#include "engine/sim/nav.hpp"
#include "engine/sim/nav_cells.hpp"

namespace engine_sim::nav {

void FlowField::rebuild(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell) {
    width = grid.width;
    height = grid.height;
    goal = goal_cell;
    revision = grid.revision;
    valid = true;
    // Sized to the cells actually stored: the rest count as blocked.
    const std::uint64_t limit = cells::usable(grid);
    cost.assign(static_cast<std::size_t>(limit), kUnreachable);
    dir.assign(static_cast<std::size_t>(limit), kNoDirection);
    if (!cells::passable(grid, limit, goal_cell)) return;

    scratch.heap.clear();
    ++scratch.field_builds;
    cost[goal_cell] = 0;
    scratch.heap.push(Candidate{0, 0, goal_cell});
    while (auto popped = scratch.heap.pop()) {
        const std::uint32_t cell = popped->cell;
        if (popped->g > cost[cell]) continue;  // outdated entry
        ++scratch.field_expanded;
        const std::uint32_t entered = grid.cells[cell];
        const cells::Ring ring = cells::ring(grid, limit, cell);
        for (std::size_t i = 0; i < NEIGHBOURS.size(); ++i) {
            if (!ring.enterable[i]) continue;
            const std::uint32_t n = ring.cell[i];
            const std::uint32_t c = cost[cell] + cells::step_factor(NEIGHBOURS[i]) * entered;
            if (c < cost[n]) {
                cost[n] = c;
                dir[n] = static_cast<std::uint8_t>(i ^ 4u);
                scratch.heap.push(Candidate{c, c, n});
            }
        }
    }
}

std::optional<std::uint32_t> FlowFieldCache::next_cell(const NavGrid& grid, PathScratch& scratch,
                                                       std::uint32_t goal, std::uint32_t from) {
    if (!cells::passable(grid, cells::usable(grid), goal)) return std::nullopt;
    ++uses;

    std::size_t slot = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FlowField& field = fields[i];
        if (field.valid && field.goal == goal && field.revision == grid.revision) {
            slot = i;
            break;
        }
    }
    if (slot < fields.size()) {
        ++hits;
    } else {
        ++misses;
        if (fields.size() < kFlowFieldCacheSize) {
            fields.emplace_back();
            last_used.push_back(0);
            slot = fields.size() - 1;
        } else {
            // Least recently used; the first of equal stamps.
            slot = 0;
            for (std::size_t i = 1; i < last_used.size(); ++i) {
                if (last_used[i] < last_used[slot]) slot = i;
            }
        }
        fields[slot].rebuild(grid, scratch, goal);
    }
    last_used[slot] = uses;

    const FlowField& field = fields[slot];
    if (from >= field.dir.size()) return std::nullopt;
    const std::uint8_t d = field.dir[from];
    if (d >= NEIGHBOURS.size()) return std::nullopt;
    const std::uint64_t w = field.width;
    auto next = cells::step_from(w, field.height, from % w, from / w, NEIGHBOURS[d]);
    if (!next) return std::nullopt;
    return static_cast<std::uint32_t>(*next);
}

}  // namespace engine_sim::nav
