#include "engine/sim/demo_nearest.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/sim/demo.hpp"

namespace engine_sim::demo {
namespace {

/// Below this many rows the plain scan is as quick as the grid.
constexpr std::size_t kGridFrom = 48;
/// At most this many cells along an edge.
constexpr double kMaxCellsPerEdge = 256.0;
/// Rows per cell on average: a question then looks at a few rows in each of the
/// few cells around it, however dense the units stand.
constexpr double kRowsPerCell = 2.0;
/// The cell size when the rows span no area at all.
constexpr double kFallbackCellSize = 1.0;
/// Ring k of cells holds no point nearer than (k - 1) cell sizes; rounding of the
/// single-precision distance is kept far inside this relative margin.
constexpr double kBoundMargin = 1e-5;
/// Up to this many teams each has its own cells.
constexpr std::size_t kTeamBinsUpTo = 8;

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
    const double area = (max_x - min_x_) * (max_y - min_y_);
    cell_size_ = std::max(extent / kMaxCellsPerEdge,
                          std::sqrt(area * kRowsPerCell / static_cast<double>(rows.size())));
    if (!(cell_size_ > 0.0) || !std::isfinite(cell_size_)) cell_size_ = kFallbackCellSize;
    columns_ = static_cast<std::uint32_t>(std::floor((max_x - min_x_) / cell_size_)) + 1;
    lines_ = static_cast<std::uint32_t>(std::floor((max_y - min_y_) / cell_size_)) + 1;
    columns_ = std::min<std::uint32_t>(columns_, static_cast<std::uint32_t>(kMaxCellsPerEdge) + 1);
    lines_ = std::min<std::uint32_t>(lines_, static_cast<std::uint32_t>(kMaxCellsPerEdge) + 1);

    const std::size_t cells = static_cast<std::size_t>(columns_) * lines_;
    cell_of_.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Position& p = std::get<1>(rows[i]);
        cell_of_[i] = cell_index(p.y, min_y_, cell_size_, lines_) * columns_ +
                      cell_index(p.x, min_x_, cell_size_, columns_);
    }
    std::array<bool, 256> present{};
    for (const UnitRow& row : rows) present[std::get<2>(row).value] = true;
    const auto teams = static_cast<std::size_t>(std::count(present.begin(), present.end(), true));
    if (teams <= kTeamBinsUpTo) {
        for (std::size_t t = 0; t < present.size(); ++t) {
            if (!present[t]) continue;
            Bins bins;
            bins.single_team = true;
            bins.team = static_cast<std::uint8_t>(t);
            bins_.push_back(std::move(bins));
        }
    } else {
        bins_.push_back(Bins{});
    }
    for (Bins& bins : bins_) {
        const auto member = [&](std::size_t i) {
            return !bins.single_team || std::get<2>(rows[i]).value == bins.team;
        };
        bins.start.assign(cells + 1, 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!member(i)) continue;
            ++bins.start[cell_of_[i] + 1];
            const std::int64_t x = cell_of_[i] % columns_;
            const std::int64_t y = cell_of_[i] / columns_;
            if (bins.min_x > bins.max_x) {
                bins.min_x = bins.max_x = x;
                bins.min_y = bins.max_y = y;
            }
            bins.min_x = std::min(bins.min_x, x);
            bins.max_x = std::max(bins.max_x, x);
            bins.min_y = std::min(bins.min_y, y);
            bins.max_y = std::max(bins.max_y, y);
        }
        for (std::size_t c = 0; c < cells; ++c) bins.start[c + 1] += bins.start[c];
        bins.order.resize(bins.start[cells]);
        std::vector<std::uint32_t> fill(bins.start.begin(), bins.start.end() - 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (member(i)) bins.order[fill[cell_of_[i]]++] = static_cast<std::uint32_t>(i);
        }
        bins.xs.reserve(bins.order.size());
        bins.ys.reserve(bins.order.size());
        bins.ids.reserve(bins.order.size());
        bins.teams.reserve(bins.order.size());
        for (const std::uint32_t i : bins.order) {
            const auto& [id, q, team, health] = rows[i];
            bins.xs.push_back(q.x);
            bins.ys.push_back(q.y);
            bins.ids.push_back(id);
            bins.teams.push_back(team.value);
        }
    }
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
    std::optional<std::size_t> best;
    float best_dist = 0.0f;
    engine_ecs::entity::EntityId best_id;
    const bool bounded = reach.has_value();
    const float bound = reach.value_or(0.0f);
    for (const Bins& bins : bins_) {
        if (bins.single_team && bins.team == t.value) continue;
        // A set of one other team holds only enemies, and never the asker.
        const bool all_enemies = bins.single_team;
        if (bins.min_x > bins.max_x) continue;  // no rows
        // Rings beyond this one lie wholly outside the box of occupied cells.
        const std::int64_t last_ring =
            std::max({cx - bins.min_x, bins.max_x - cx, cy - bins.min_y, bins.max_y - cy});
        const auto visit_cell = [&](std::int64_t x, std::int64_t y) {
            const auto c = static_cast<std::size_t>(y * columns_ + x);
            for (std::uint32_t k = bins.start[c]; k < bins.start[c + 1]; ++k) {
                const engine_ecs::entity::EntityId other = bins.ids[k];
                if (!all_enemies && (other == u || bins.teams[k] == t.value)) continue;
                const float dist = vector_length(bins.xs[k] - p.x, bins.ys[k] - p.y);
                if (bounded && dist > bound) continue;
                if (!best || dist < best_dist || (dist == best_dist && other < best_id)) {
                    best = bins.order[k];
                    best_dist = dist;
                    best_id = other;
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
            // The ring's sides, clipped to the box of occupied cells.
            const std::int64_t x0 = std::max(cx - ring, bins.min_x);
            const std::int64_t x1 = std::min(cx + ring, bins.max_x);
            const std::int64_t y0 = std::max(cy - ring + 1, bins.min_y);
            const std::int64_t y1 = std::min(cy + ring - 1, bins.max_y);
            if (cy - ring >= bins.min_y && cy - ring <= bins.max_y) {
                for (std::int64_t x = x0; x <= x1; ++x) visit_cell(x, cy - ring);
            }
            if (cy + ring <= bins.max_y && cy + ring >= bins.min_y) {
                for (std::int64_t x = x0; x <= x1; ++x) visit_cell(x, cy + ring);
            }
            if (cx - ring >= bins.min_x && cx - ring <= bins.max_x) {
                for (std::int64_t y = y0; y <= y1; ++y) visit_cell(cx - ring, y);
            }
            if (cx + ring <= bins.max_x && cx + ring >= bins.min_x) {
                for (std::int64_t y = y0; y <= y1; ++y) visit_cell(cx + ring, y);
            }
        }
    }
    return best;
}

}  // namespace engine_sim::demo
