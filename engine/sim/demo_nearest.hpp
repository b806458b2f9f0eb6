#pragma once
// Nearest-enemy questions of the demo's systems over one tick's unit rows. Every
// unit asks for the enemy nearest to it, so pairing each with every other grows with
// the square of the units; a grid of square cells answers each question from the
// cells around the asker instead, with the very same distances and tie order: the
// smallest single-precision distance, then the smaller id.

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

  private:
    std::optional<std::size_t> scan_all(std::size_t asker, std::optional<float> reach) const;
    std::optional<std::size_t> scan_grid(std::size_t asker, std::optional<float> reach) const;

    const std::vector<UnitRow>& rows_;
    /// False when a coordinate is not finite or the rows are few: every row is scanned.
    bool gridded_ = false;
    double min_x_ = 0.0;
    double min_y_ = 0.0;
    double cell_size_ = 1.0;
    std::uint32_t columns_ = 1;
    std::uint32_t lines_ = 1;
    /// Row indexes grouped by cell: the rows of cell c are order[start[c] .. start[c + 1]).
    /// One set per team while the teams are few, so a question never looks at its own
    /// team's rows; else one set of every row.
    struct Bins {
        bool single_team = false;
        std::uint8_t team = 0;
        std::vector<std::uint32_t> start;
        std::vector<std::uint32_t> order;
        /// Position, id and team of row order[k] at k: a question reads its cells'
        /// rows one after another instead of jumping through the row list.
        std::vector<float> xs;
        std::vector<float> ys;
        std::vector<engine_ecs::entity::EntityId> ids;
        std::vector<std::uint8_t> teams;
        /// The box of cells that hold any of these rows (empty when min > max): a
        /// question skips the cells outside it and stops once its rings cover it.
        std::int64_t min_x = 1, max_x = 0, min_y = 1, max_y = 0;
    };
    std::vector<Bins> bins_;
    std::vector<std::uint32_t> cell_of_;
};

}  // namespace engine_sim::demo
