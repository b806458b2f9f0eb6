#pragma once
// Grid navigation: a cost grid, a single-pair A* search and cached flow fields.
// Both searches share one scratch object whose per-cell buffers are reused from
// search to search; every result is deterministic whatever the scratch or the
// cache held before.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/compact.hpp"
#include "engine/core/result.hpp"
#include "engine/sim/nav_queue.hpp"

namespace engine_sim::nav {

/// Cell indexes run row by row: y * width + x. 2^32 - 1 is never a cell.
inline constexpr std::uint32_t kNoCell = 0xffffffffu;
/// Flow-field cost of a cell without a way to the goal.
inline constexpr std::uint32_t kUnreachable = 0xffffffffu;
/// Flow-field direction byte of a cell without a step.
inline constexpr std::uint8_t kNoDirection = 255;

struct Step {
    std::int32_t dx;
    std::int32_t dy;
};

/// The eight neighbour steps; a direction byte is an index into this table and
/// the step opposite to index i is i ^ 4.
inline constexpr std::array<Step, 8> NEIGHBOURS{{
    {1, 0},
    {1, 1},
    {0, 1},
    {-1, 1},
    {-1, 0},
    {-1, -1},
    {0, -1},
    {1, -1},
}};

struct NavGrid {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// One cost per cell in index order; 0 is blocked.
    std::vector<std::uint8_t> cells;
    /// Counts effective cost changes.
    std::uint64_t revision = 0;

    /// width x height cells of `cost`; none when a dimension or the cost is 0, or
    /// when the cells could not all be numbered by 32-bit indexes.
    static std::optional<NavGrid> filled(std::uint32_t width, std::uint32_t height,
                                         std::uint8_t cost);

    /// Sets one cell's cost; an index beyond the stored cells is ignored. Only an
    /// actual change raises the revision.
    void set_cost(std::uint32_t cell, std::uint8_t cost);

    /// width, height, stored cell count (as 32 bits), then the cells as one byte
    /// string; the revision is left out.
    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const;

    /// Compact binary form: width and height (32-bit varints), the cells as a byte
    /// list, the revision (64-bit varint).
    void write_compact(engine_core::compact::Writer& writer) const;
    /// Reads the compact form as stored; the cell count is not compared with
    /// width * height (missing cells count as blocked).
    static engine_core::Result<NavGrid> read_compact(engine_core::compact::Reader& reader);

    /// width * height, computed without overflow.
    std::uint64_t cell_count() const {
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }

    bool operator==(const NavGrid&) const = default;
};

struct Candidate {
    std::uint32_t f = 0;
    std::uint32_t g = 0;
    std::uint32_t cell = 0;

    bool operator==(const Candidate&) const = default;
    /// By f, then g, then cell, all ascending.
    friend bool operator<(const Candidate& a, const Candidate& b) {
        const std::uint64_t ka = (static_cast<std::uint64_t>(a.f) << 32) | a.g;
        const std::uint64_t kb = (static_cast<std::uint64_t>(b.f) << 32) | b.g;
        return ka < kb || (ka == kb && a.cell < b.cell);
    }
};

/// A binary min-heap of candidates ordered by f, then g, then cell.
struct MinHeap {
    std::vector<Candidate> items;

    void push(Candidate candidate);
    std::optional<Candidate> pop();
    void clear() { items.clear(); }
    bool empty() const { return items.empty(); }
};

struct PathScratch {
    MinHeap heap;
    /// The open list both searches use: the same pop order as `heap`, at a cost that
    /// follows the small integer keys.
    MonotoneQueue open;
    std::vector<std::uint32_t> g_cost;
    std::vector<std::uint32_t> parent;
    std::vector<std::uint32_t> open_stamp;
    std::vector<std::uint32_t> closed_stamp;
    std::uint64_t expanded = 0;
    std::uint64_t reexpanded = 0;
    std::uint64_t searches = 0;
    std::uint64_t field_expanded = 0;
    std::uint64_t field_builds = 0;
    /// Number of the current A* search; 0 before the first.
    std::uint32_t generation = 0;
};

/// Finds a cheapest way from `start` to `goal`. Fills `path` from start to goal,
/// both included, and returns true; returns false with `path` empty when either
/// end lies outside the grid or is blocked, or no way exists.
bool a_star(const NavGrid& grid, PathScratch& scratch, std::uint32_t start, std::uint32_t goal,
            std::vector<std::uint32_t>& path);

struct FlowField {
    std::vector<std::uint32_t> cost;
    std::vector<std::uint8_t> dir;
    std::uint64_t revision = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t goal = 0;
    bool valid = false;

    /// Recomputes the field for `goal` in place, keeping the buffers' capacity.
    void rebuild(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal);

    /// Starts the field for `goal` without searching: the search then runs only as far
    /// as `settle` needs. Until it has run out, `cost` and `dir` are final only for the
    /// cells `settled` names.
    void begin(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal);
    /// Runs the search on until `cell`'s direction is final (or the search is over).
    void settle(const NavGrid& grid, PathScratch& scratch, std::uint32_t cell);
    /// Whether `cell`'s cost and direction can no longer change.
    bool settled(std::uint32_t cell) const;

  private:
    // The search from the goal, kept between calls so a later question resumes it.
    MonotoneQueue open_;
    /// Every cell whose cost was set, so the next build resets only those.
    std::vector<std::uint32_t> touched_;
    /// The last popped cost and cell: every cell ordered at or before them is final.
    std::uint32_t done_cost_ = 0;
    std::uint32_t done_cell_ = 0;
    bool started_ = false;
    bool exhausted_ = true;
};

inline constexpr std::size_t kFlowFieldCacheSize = 8;

struct FlowFieldCache {
    std::vector<FlowField> fields;
    std::vector<std::uint64_t> last_used;
    std::uint64_t uses = 0;
    std::uint64_t misses = 0;
    std::uint64_t hits = 0;

    /// The neighbour of `from` to enter on a cheapest way to `goal`, or none.
    std::optional<std::uint32_t> next_cell(const NavGrid& grid, PathScratch& scratch,
                                           std::uint32_t goal, std::uint32_t from);
};

}  // namespace engine_sim::nav
