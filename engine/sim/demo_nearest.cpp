#include "engine/sim/demo_nearest.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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
/// Below this length a single-precision distance can come out shorter than it is
/// (the squares of its differences lose digits or vanish, down to a distance of 0),
/// so no lower bound below it rules a cell out.
constexpr double kFaithfulFrom = 1.0e-18;
/// Up to this many teams each has its own cells.
constexpr std::size_t kTeamBinsUpTo = 8;
/// A little above the square root of two: two points in cells at most r cells apart
/// along each axis are nearer than (r + 1) cell sizes times this.
constexpr double kDiagonal = 1.41422;
/// Reaches within which a point counted in a near cell is surely within reach also by
/// its single-precision distance: no square of a difference overflows, and none that
/// matters is so small that rounding it could add more than the margin.
constexpr float kCountedReachFrom = 1.0e-15f;
constexpr float kCountedReachUpTo = 1.0e18f;

/// The cell of coordinate `v` along an axis whose cells begin at `min`, which no
/// coordinate lies below: truncating a non-negative quotient is its floor.
std::uint32_t cell_index(double v, double min, double size, std::uint32_t count) {
    const double at = (v - min) / size;
    if (!(at > 0.0)) return 0;
    if (at >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<std::uint32_t>(at);
}

}  // namespace

EnemyFinder::EnemyFinder(const std::vector<UnitRow>& rows) : rows_(rows) {
    if (rows.size() < kGridFrom || rows.size() >= 0xffffffffu) return;
    double max_x = 0.0;
    double max_y = 0.0;
    std::array<bool, 256> present{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Position& p = std::get<1>(rows[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        const double x = p.x;
        const double y = p.y;
        if (i == 0 || x < min_x_) min_x_ = x;
        if (i == 0 || y < min_y_) min_y_ = y;
        if (i == 0 || x > max_x) max_x = x;
        if (i == 0 || y > max_y) max_y = y;
        present[std::get<2>(rows[i]).value] = true;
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

    const auto teams = static_cast<std::size_t>(std::count(present.begin(), present.end(), true));
    if (teams <= kTeamBinsUpTo) {
        for (std::size_t t = 0; t < present.size(); ++t) {
            if (!present[t]) continue;
            bin_of_[t] = static_cast<std::uint8_t>(bins_.size());
            bins_.push_back(Bins{true, static_cast<std::uint8_t>(t)});
        }
    } else {
        bins_.push_back(Bins{});
    }
    for (std::size_t b = 0; b < bins_.size(); ++b) bins_[b].first_cell = b * cells;

    // A counting sort by (bin, cell): the count and its sums now; placing waits for
    // the first question the counts cannot answer.
    start_.assign(bins_.size() * cells + 1, 0);
    cell_of_.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [id, p, team, health] = rows[i];
        const std::uint32_t x = cell_index(p.x, min_x_, cell_size_, columns_);
        const std::uint32_t y = cell_index(p.y, min_y_, cell_size_, lines_);
        cell_of_[i] = y * columns_ + x;
        ++start_[bins_[bin_of_[team.value]].first_cell + cell_of_[i] + 1];
    }
    for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];

    const std::size_t stride = static_cast<std::size_t>(columns_) + 1;
    const std::size_t box_sums = stride * (static_cast<std::size_t>(lines_) + 1);
    sums_.assign(bins_.size() * box_sums, 0);
    for (std::size_t b = 0; b < bins_.size(); ++b) {
        Bins& bins = bins_[b];
        if (!bins.single_team) continue;
        bins.first_sum = b * box_sums;
        std::uint32_t* sums = sums_.data() + bins.first_sum;
        const std::uint32_t* start = start_.data() + bins.first_cell;
        for (std::size_t y = 0; y < lines_; ++y) {
            std::uint32_t line = 0;
            for (std::size_t x = 0; x < columns_; ++x) {
                const std::size_t c = y * columns_ + x;
                line += start[c + 1] - start[c];
                sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + line;
            }
        }
    }
    gridded_ = true;
}

void EnemyFinder::place() const {
    if (placed_) return;
    placed_ = true;
    order_.resize(rows_.size());
    at_.resize(rows_.size());
    ids_.resize(rows_.size());
    teams_.resize(rows_.size());
    // Placing moves each start to its cell's end, the next cell's start; shifting
    // the list by one afterwards gives every cell its start back.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& [id, p, team, health] = rows_[i];
        Bins& bins = bins_[bin_of_[team.value]];
        const std::uint32_t k = start_[bins.first_cell + cell_of_[i]]++;
        order_[k] = static_cast<std::uint32_t>(i);
        at_[k] = p;
        ids_[k] = id;
        teams_[k] = team.value;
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
    std::copy_backward(start_.begin(), start_.end() - 1, start_.end());
    start_[0] = 0;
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

template <typename Limit, typename Visit>
bool EnemyFinder::walk_rings(const Bins& bins, std::size_t asker, const Limit& limit,
                             const Visit& visit) const {
    if (bins.min_x > bins.max_x) return false;  // no rows
    const auto cx = static_cast<std::int64_t>(cell_of_[asker] % columns_);
    const auto cy = static_cast<std::int64_t>(cell_of_[asker] / columns_);
    const std::uint32_t* start = start_.data() + bins.first_cell;
    // Neighbouring cells of one line hold neighbouring entries: a run of cells is
    // one run of entries.
    const auto cells = [&](std::int64_t x0, std::int64_t x1, std::int64_t y) {
        x0 = std::max(x0, bins.min_x);
        x1 = std::min(x1, bins.max_x);
        if (x0 > x1 || y < bins.min_y || y > bins.max_y) return false;
        const auto line = static_cast<std::size_t>(y) * columns_;
        return visit(start[line + static_cast<std::size_t>(x0)],
                     start[line + static_cast<std::size_t>(x1) + 1]);
    };
    // Rings beyond this one lie wholly outside the box of occupied cells.
    const std::int64_t last_ring =
        std::max({cx - bins.min_x, bins.max_x - cx, cy - bins.min_y, bins.max_y - cy});
    // The asker's cell and the ring around it, line by line.
    for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
        if (cells(cx - 1, cx + 1, y)) return true;
    }
    for (std::int64_t ring = 2; ring <= last_ring; ++ring) {
        // Cells of ring `ring` and beyond hold nothing nearer than (ring - 1) cells.
        const double nearest_possible =
            static_cast<double>(ring - 1) * cell_size_ * (1.0 - kBoundMargin);
        if (nearest_possible >= kFaithfulFrom && nearest_possible > limit()) break;
        if (cells(cx - ring, cx + ring, cy - ring)) return true;
        if (cells(cx - ring, cx + ring, cy + ring)) return true;
        for (std::int64_t y = std::max(cy - ring + 1, bins.min_y);
             y <= std::min(cy + ring - 1, bins.max_y); ++y) {
            if (cells(cx - ring, cx - ring, y) || cells(cx + ring, cx + ring, y)) return true;
        }
    }
    return false;
}

std::optional<std::size_t> EnemyFinder::scan_grid(std::size_t asker,
                                                  std::optional<float> reach) const {
    // Every coordinate is finite here, so every distance is a number and the scan's
    // answer is the smallest (distance, id) pair, whatever order the rows come in.
    place();
    const auto& [u, p, t, h] = rows_[asker];
    std::optional<std::size_t> best;
    float best_dist = 0.0f;
    engine_ecs::entity::EntityId best_id;
    const bool bounded = reach.has_value();
    const float bound = reach.value_or(0.0f);
    const auto limit = [&] {
        double out = bounded ? static_cast<double>(bound) : std::numeric_limits<double>::infinity();
        if (best && static_cast<double>(best_dist) < out) out = best_dist;
        return out;
    };
    for (const Bins& bins : bins_) {
        if (bins.single_team && bins.team == t.value) continue;
        // A set of one other team holds only enemies, and never the asker.
        const bool all_enemies = bins.single_team;
        walk_rings(bins, asker, limit, [&](std::uint32_t first, std::uint32_t last) {
            for (std::uint32_t k = first; k < last; ++k) {
                const engine_ecs::entity::EntityId other = ids_[k];
                if (!all_enemies && (other == u || teams_[k] == t.value)) continue;
                const float dist = vector_length(at_[k].x - p.x, at_[k].y - p.y);
                if (bounded && dist > bound) continue;
                if (!best || dist < best_dist || (dist == best_dist && other < best_id)) {
                    best = order_[k];
                    best_dist = dist;
                    best_id = other;
                }
            }
            return false;
        });
    }
    return best;
}

std::uint32_t EnemyFinder::count_in(const Bins& bins, std::int64_t x0, std::int64_t x1,
                                    std::int64_t y0, std::int64_t y1) const {
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, columns_ - 1);
    y1 = std::min<std::int64_t>(y1, lines_ - 1);
    if (x0 > x1 || y0 > y1) return 0;
    const std::size_t stride = static_cast<std::size_t>(columns_) + 1;
    const std::uint32_t* sums = sums_.data() + bins.first_sum;
    const auto at = [&](std::int64_t x, std::int64_t y) {
        return sums[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
    };
    return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
}

bool EnemyFinder::surely_enemy_within(std::size_t asker, float reach) const {
    // Without the grid a coordinate may be NaN, and a NaN distance can be the nearest.
    if (!gridded_) return false;
    const auto& [u, p, t, h] = rows_[asker];
    // Every enemy in the cells at most `rings` cells away along each axis is within
    // reach, wherever in them it stands: one count answers most questions.
    std::int64_t rings = -1;
    if (reach >= kCountedReachFrom && reach <= kCountedReachUpTo) {
        const double fit =
            static_cast<double>(reach) * (1.0 - kBoundMargin) / (cell_size_ * kDiagonal);
        if (fit >= 1.0) rings = static_cast<std::int64_t>(std::min(fit, 1.0e6)) - 1;
    }
    const auto cx = static_cast<std::int64_t>(cell_of_[asker] % columns_);
    const auto cy = static_cast<std::int64_t>(cell_of_[asker] / columns_);
    const auto limit = [reach] { return static_cast<double>(reach); };
    for (const Bins& bins : bins_) {
        if (bins.single_team && bins.team == t.value) continue;
        const bool all_enemies = bins.single_team;
        if (all_enemies && rings >= 0 &&
            count_in(bins, cx - rings, cx + rings, cy - rings, cy + rings) > 0) {
            return true;
        }
        place();
        const bool found =
            walk_rings(bins, asker, limit, [&](std::uint32_t first, std::uint32_t last) {
                for (std::uint32_t k = first; k < last; ++k) {
                    if (!all_enemies && (ids_[k] == u || teams_[k] == t.value)) continue;
                    if (vector_length(at_[k].x - p.x, at_[k].y - p.y) <= reach) return true;
                }
                return false;
            });
        if (found) return true;
    }
    return false;
}

}  // namespace engine_sim::demo
