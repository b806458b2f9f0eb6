#include <algorithm>

#include "engine/sim/nav.hpp"
#include "engine/sim/nav_cells.hpp"

namespace engine_sim::nav {

void FlowField::begin(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell) {
    width = grid.width;
    height = grid.height;
    goal = goal_cell;
    revision = grid.revision;
    valid = true;
    // Sized to the cells actually stored: the rest count as blocked. A field of the
    // same size resets only the cells the last search reached.
    const std::uint64_t limit = cells::usable(grid);
    if (cost.size() == limit && dir.size() == limit) {
        for (std::uint32_t c : touched_) {
            cost[c] = kUnreachable;
            dir[c] = kNoDirection;
        }
    } else {
        cost.assign(static_cast<std::size_t>(limit), kUnreachable);
        dir.assign(static_cast<std::size_t>(limit), kNoDirection);
    }
    touched_.clear();
    open_.clear();
    started_ = false;
    exhausted_ = true;
    if (!cells::passable(grid, limit, goal_cell)) return;

    ++scratch.field_builds;
    cost[goal_cell] = 0;
    touched_.push_back(goal_cell);
    open_.push(0, goal_cell);
    exhausted_ = false;
}

bool FlowField::settled(std::uint32_t cell) const {
    if (exhausted_) return true;
    if (cell >= cost.size() || !started_) return false;
    // Pops run by cost, then cell, and a pop never lowers a cost at or below its own.
    const std::uint32_t c = cost[cell];
    return c < done_cost_ || (c == done_cost_ && cell <= done_cell_);
}

void FlowField::settle(const NavGrid& grid, PathScratch& scratch, std::uint32_t cell) {
    // The grid must be the one the field was begun on; a replaced grid of another
    // size leaves the field as far as it got.
    const std::uint64_t limit = cells::usable(grid);
    if (limit != cost.size() || grid.width != width || grid.height != height) exhausted_ = true;
    if (settled(cell)) return;

    const std::uint8_t* const costs = grid.cells.data();
    std::uint32_t* const field_cost = cost.data();
    std::uint8_t* const field_dir = dir.data();
    const cells::Neighbourhood neighbourhood(grid, limit);
    std::uint32_t key = 0;
    std::uint64_t entry = 0;
    while (open_.pop(key, entry)) {
        const auto at = static_cast<std::uint32_t>(entry);
        if (key > field_cost[at]) continue;  // outdated entry
        started_ = true;
        done_cost_ = key;
        done_cell_ = at;
        ++scratch.field_expanded;
        const std::uint32_t entered = costs[at];
        // Inlined into each unrolled step of the neighbourhood.
        const auto relax = [&](std::size_t i, std::uint32_t n, std::uint32_t, std::uint32_t)
            __attribute__((always_inline)) {
            const std::uint32_t c = key + cells::step_factor(NEIGHBOURS[i]) * entered;
            if (c < field_cost[n]) {
                if (field_cost[n] == kUnreachable) touched_.push_back(n);
                field_cost[n] = c;
                field_dir[n] = static_cast<std::uint8_t>(i ^ 4u);
                open_.push(c, n);
            }
        };
        neighbourhood.for_each(at, relax);
        if (at == cell) return;
    }
    exhausted_ = true;
}

void FlowField::rebuild(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell) {
    begin(grid, scratch, goal_cell);
    // No cell index reaches kNoCell, so this runs the search to its end.
    settle(grid, scratch, kNoCell);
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
        fields[slot].begin(grid, scratch, goal);
    }
    last_used[slot] = uses;

    FlowField& field = fields[slot];
    if (from >= field.dir.size()) return std::nullopt;
    // Only the way from `from` is asked for: search just far enough to fix it.
    field.settle(grid, scratch, from);
    const std::uint8_t d = field.dir[from];
    if (d >= NEIGHBOURS.size()) return std::nullopt;
    const std::uint64_t w = field.width;
    auto next = cells::step_from(w, field.height, from % w, from / w, NEIGHBOURS[d]);
    if (!next) return std::nullopt;
    return static_cast<std::uint32_t>(*next);
}

}  // namespace engine_sim::nav
