#pragma once
// Nearest-enemy questions of the demo's systems over one tick's unit rows. Every
// unit asks for the enemy nearest to it, so pairing each with every other grows with
// the square of the units; a grid of square cells answers each question from the
// cells around the asker instead, with the very same distances and tie order: the
// smallest single-precision distance, then the smaller id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/sim/demo_components.hpp"

namespace engine_sim::demo {

using UnitRow = std::tuple<engine_ecs::entity::EntityId, Position, Team, Health>;

class EnemyFinder {
  public:
    explicit EnemyFinder(const std::vector<UnitRow>& rows);

    /// The row of the enemy nearest to row `asker` (another team, another entity),
    /// considering only enemies whose distance is not above `reach` when one is given;
    /// none when there is no such enemy. The answer is the one the scan of every row
    /// in order gives, NaN distances included.
    std::optional<std::size_t> nearest(std::size_t asker, std::optional<float> reach) const;

    /// True when some enemy of row `asker` is at most `reach` away and no distance can
    /// be NaN: then the enemy nearest() gives is at most `reach` away as well, whichever
    /// it is. Stops at the first such enemy. False says nothing either way.
    bool surely_enemy_within(std::size_t asker, float reach) const;

  private:
    struct Bins;
    /// The entries of `bins` in the cells whose column is within x0..x1 and line
    /// within y0..y1, each range clipped to the grid.
    std::uint32_t count_in(const Bins& bins, std::int64_t x0, std::int64_t x1, std::int64_t y0,
                           std::int64_t y1) const;
    std::optional<std::size_t> scan_all(std::size_t asker, std::optional<float> reach) const;
    std::optional<std::size_t> scan_grid(std::size_t asker, std::optional<float> reach) const;
    /// Sorts the rows into their cells, once, on the first question that walks them.
    void place() const;
    /// Calls `visit(first, last)` for runs of entries of `bins` in the cells around row
    /// `asker`'s cell, ring by ring outward, while a ring can still hold a point not
    /// farther than `limit()`; stops early when `visit` returns true, and then returns
    /// true. The rows must be placed.
    template <typename Limit, typename Visit>
    bool walk_rings(const Bins& bins, std::size_t asker, const Limit& limit,
                    const Visit& visit) const;

    const std::vector<UnitRow>& rows_;
    /// False when a coordinate is not finite or the rows are few: every row is scanned.
    bool gridded_ = false;
    double min_x_ = 0.0;
    double min_y_ = 0.0;
    double cell_size_ = 1.0;
    std::uint32_t columns_ = 1;
    std::uint32_t lines_ = 1;
    /// One set of cells per team while the teams are few, so a question never looks
    /// at its own team's rows; else one set of every row.
    struct Bins {
        bool single_team = false;
        std::uint8_t team = 0;
        /// The entries of cell c are start[first_cell + c] .. start[first_cell + c + 1].
        std::size_t first_cell = 0;
        /// A set of one team also counts its entries in every box of cells: the count
        /// of the cells left of x and above y is sums[first_sum + y * (columns + 1) + x].
        std::size_t first_sum = 0;
        /// The box of cells that hold any of these rows (empty when min > max): a
        /// question skips the cells outside it and stops once its rings cover it.
        std::int64_t min_x = 1, max_x = 0, min_y = 1, max_y = 0;
    };
    /// Filled in as the rows are placed: the boxes of occupied cells.
    mutable std::vector<Bins> bins_;
    std::array<std::uint8_t, 256> bin_of_{};
    /// Per row: its cell.
    std::vector<std::uint32_t> cell_of_;
    /// The start of each cell's entries: begins as counted, and stays so once placed.
    mutable std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> sums_;
    /// Per entry, cell by cell: the row, its position, id and team side by side, so a
    /// question reads its cells' rows one after another instead of jumping through the
    /// row list. Questions answered from the counts alone never need these, so they
    /// wait for `place` (a finder is asked from one thread only).
    mutable bool placed_ = false;
    mutable std::vector<std::uint32_t> order_;
    mutable std::vector<Position> at_;
    mutable std::vector<engine_ecs::entity::EntityId> ids_;
    mutable std::vector<std::uint8_t> teams_;
};

}  // namespace engine_sim::demo
