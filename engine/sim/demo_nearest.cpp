#include "engine/sim/demo_nearest.hpp"

#include <algorithm>
#include <cmath>

#include "engine/sim/demo.hpp"

namespace engine_sim::demo {
namespace {

/// Below this many rows the plain scan is as quick as the grid.
constexpr std::size_t kGridFrom = 48;
/// At most this many cells along an edge; cells are never smaller than one unit.
constexpr double kMaxCellsPerEdge = 256.0;
constexpr double kMinCellSize = 1.0;
/// Ring k of cells holds no point nearer than (k - 1) cell sizes; rounding of the
/// single-precision distance is kept far inside this relative margin.
constexpr double kBoundMargin = 1e-5;

std::uint32_t cell_index(double v, double min, double size, std::uint32_t count) {
    const double at = std::floor((v - min) / size);
    if (!(at > 0.0)) return 0;
    if (at >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<std::uint32_t>(at);
}

}  // namespace

EnemyFinder::EnemyFinder(const std::vector<UnitRow>& rows) : rows_(rows) {
    if (rows.size() < kGridFrom || rows.size() >= 0xffffffffu) return;
    double max_x = 0.0;
    double max_y = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Position& p = std::get<1>(rows[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        const double x = p.x;
        const double y = p.y;
        if (i == 0 || x < min_x_) min_x_ = x;
        if (i == 0 || y < min_y_) min_y_ = y;
        if (i == 0 || x > max_x) max_x = x;
        if (i == 0 || y > max_y) max_y = y;
    }
    const double extent = std::max(max_x - min_x_, max_y - min_y_);
    cell_size_ = std::max(kMinCellSize, extent / kMaxCellsPerEdge);
    columns_ = static_cast<std::uint32_t>(std::floor((max_x - min_x_) / cell_size_)) + 1;
    lines_ = static_cast<std::uint32_t>(std::floor((max_y - min_y_) / cell_size_)) + 1;
    columns_ = std::min<std::uint32_t>(columns_, static_cast<std::uint32_t>(kMaxCellsPerEdge) + 1);
    lines_ = std::min<std::uint32_t>(lines_, static_cast<std::uint32_t>(kMaxCellsPerEdge) + 1);

    const std::size_t cells = static_cast<std::size_t>(columns_) * lines_;
    start_.assign(cells + 1, 0);
    cell_of_.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Position& p = std::get<1>(rows[i]);
        const std::uint32_t c = cell_index(p.y, min_y_, cell_size_, lines_) * columns_ +
                                cell_index(p.x, min_x_, cell_size_, columns_);
        cell_of_[i] = c;
        ++start_[c + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    order_.resize(rows.size());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        order_[fill[cell_of_[i]]++] = static_cast<std::uint32_t>(i);
    gridded_ = true;
}

std::optional<std::size_t> EnemyFinder::nearest(std::size_t asker,
                                                std::optional<float> reach) const {
    return gridded_ ? scan_grid(asker, reach) : scan_all(asker, reach);
}

std::optional<std::size_t> EnemyFinder::scan_all(std::size_t asker,
                                                 std::optional<float> reach) const {
    const auto& [u, p, t, h] = rows_[asker];
    std::optional<std::size_t> best;
    float best_dist = 0.0f;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& [other, q, other_team, other_health] = rows_[i];
        if (other == u || other_team.value == t.value) continue;
        const float dist = vector_length(q.x - p.x, q.y - p.y);
        if (reach && dist > *reach) continue;  // a NaN distance counts as in reach
        const bool better =
            !best || dist < best_dist || (dist == best_dist && other < std::get<0>(rows_[*best]));
        if (better) {
            best = i;
            best_dist = dist;
        }
    }
    return best;
}

std::optional<std::size_t> EnemyFinder::scan_grid(std::size_t asker,
                                                  std::optional<float> reach) const {
    // Every coordinate is finite here, so every distance is a number and the scan's
    // answer is the smallest (distance, id) pair, whatever order the rows come in.
    const auto& [u, p, t, h] = rows_[asker];
    const auto cx = static_cast<std::int64_t>(cell_of_[asker] % columns_);
    const auto cy = static_cast<std::int64_t>(cell_of_[asker] / columns_);
    const std::int64_t last_ring = std::max({cx, cy, static_cast<std::int64_t>(columns_) - 1 - cx,
                                             static_cast<std::int64_t>(lines_) - 1 - cy});
    std::optional<std::size_t> best;
    float best_dist = 0.0f;
    const auto visit_cell = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= columns_ || y >= lines_) return;
        const auto c = static_cast<std::size_t>(y * columns_ + x);
        for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
            const std::size_t i = order_[k];
            const auto& [other, q, other_team, other_health] = rows_[i];
            if (other == u || other_team.value == t.value) continue;
            const float dist = vector_length(q.x - p.x, q.y - p.y);
            if (reach && dist > *reach) continue;
            if (!best || dist < best_dist ||
                (dist == best_dist && other < std::get<0>(rows_[*best]))) {
                best = i;
                best_dist = dist;
            }
        }
    };
    for (std::int64_t ring = 0; ring <= last_ring; ++ring) {
        // Cells of ring `ring` and beyond hold nothing nearer than (ring - 1) cells.
        const double nearest_possible =
            static_cast<double>(ring - 1) * cell_size_ * (1.0 - kBoundMargin);
        if (ring > 1 && reach && nearest_possible > static_cast<double>(*reach)) break;
        if (ring > 1 && best && nearest_possible > static_cast<double>(best_dist)) break;
        if (ring == 0) {
            visit_cell(cx, cy);
            continue;
        }
        for (std::int64_t x = cx - ring; x <= cx + ring; ++x) {
            visit_cell(x, cy - ring);
            visit_cell(x, cy + ring);
        }
        for (std::int64_t y = cy - ring + 1; y <= cy + ring - 1; ++y) {
            visit_cell(cx - ring, y);
            visit_cell(cx + ring, y);
        }
    }
    return best;
}

}  // namespace engine_sim::demo
