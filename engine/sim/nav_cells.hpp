#pragma once
// Cell addressing shared by the A* search and the flow-field rebuild. Every test
// treats an index at or beyond the stored cells as blocked, so a grid read from a
// file whose dimensions promise more cells than it holds is never read or written
// out of bounds.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/sim/nav.hpp"

namespace engine_sim::nav::cells {

/// The number of cells a search may touch: width * height, cut to the cells
/// actually stored and to the 32-bit index range (kNoCell is never a cell).
inline std::uint64_t usable(const NavGrid& grid) {
    std::uint64_t n = grid.cell_count();
    n = std::min<std::uint64_t>(n, grid.cells.size());
    return std::min<std::uint64_t>(n, kNoCell);
}

inline bool passable(const NavGrid& grid, std::uint64_t limit, std::uint64_t cell) {
    return cell < limit && grid.cells[cell] != 0;
}

/// 10 for a straight step, 14 for a diagonal one.
inline std::uint32_t step_factor(const Step& step) {
    return (step.dx == 0 || step.dy == 0) ? 10u : 14u;
}

/// The cell `step` leads to from (x, y) inside a width x height grid, or none.
inline std::optional<std::uint64_t> step_from(std::uint64_t width, std::uint64_t height,
                                              std::uint64_t x, std::uint64_t y, const Step& step) {
    // Unsigned wrap turns a step off the left or top edge into a huge coordinate.
    std::uint64_t nx = x + static_cast<std::uint64_t>(static_cast<std::int64_t>(step.dx));
    std::uint64_t ny = y + static_cast<std::uint64_t>(static_cast<std::int64_t>(step.dy));
    if (nx >= width || ny >= height) return std::nullopt;
    return ny * width + nx;
}

/// The eight neighbours of one cell and whether a search may enter each: inside the
/// grid, stored, passable, and for a diagonal step both cells beside it passable
/// (so a way never cuts a blocked corner).
struct Ring {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::array<std::uint32_t, 8> cell{};
    std::array<bool, 8> enterable{};
};

inline Ring ring(const NavGrid& grid, std::uint64_t limit, std::uint32_t cell) {
    Ring r;
    const std::uint64_t w = grid.width;
    const std::uint64_t h = grid.height;
    const std::uint64_t x = cell % w;
    const std::uint64_t y = cell / w;
    r.x = static_cast<std::uint32_t>(x);
    r.y = static_cast<std::uint32_t>(y);
    std::array<bool, 8> passable_at{};
    if (x > 0 && y > 0 && x + 1 < w && y + 1 < h) {
        // Inside the border every neighbour lies in the grid.
        for (std::size_t i = 0; i < NEIGHBOURS.size(); ++i) {
            const std::uint64_t next =
                (y + static_cast<std::uint64_t>(static_cast<std::int64_t>(NEIGHBOURS[i].dy))) * w +
                x + static_cast<std::uint64_t>(static_cast<std::int64_t>(NEIGHBOURS[i].dx));
            passable_at[i] = passable(grid, limit, next);
            r.cell[i] = static_cast<std::uint32_t>(next);
        }
    } else {
        for (std::size_t i = 0; i < NEIGHBOURS.size(); ++i) {
            auto next = step_from(w, h, x, y, NEIGHBOURS[i]);
            if (next && passable(grid, limit, *next)) {
                passable_at[i] = true;
                r.cell[i] = static_cast<std::uint32_t>(*next);
            }
        }
    }
    // Diagonal i lies between the straight steps i - 1 and i + 1 (mod 8).
    for (std::size_t i = 0; i < NEIGHBOURS.size(); ++i) {
        const bool diagonal = (i & 1u) != 0;
        r.enterable[i] =
            passable_at[i] && (!diagonal || (passable_at[i - 1] && passable_at[(i + 1) & 7u]));
    }
    return r;
}

/// Divides 32-bit numbers by one fixed divisor with a multiply instead of a division
/// (the remainder-by-multiplication method: exact for every 32-bit dividend).
class Divider {
  public:
    explicit Divider(std::uint32_t divisor)
        : divisor_(divisor), magic_(divisor > 1 ? ~std::uint64_t{0} / divisor + 1 : 0) {}

    std::uint32_t quotient(std::uint32_t n) const {
        if (divisor_ <= 1) return n;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(magic_) * n) >> 64);
    }

  private:
    std::uint32_t divisor_;
    std::uint64_t magic_;
};

/// Calls visit(i, neighbour, nx, ny) for every neighbour a search may enter from
/// `cell`, in NEIGHBOURS order, exactly as `ring` would list them. Cells inside the
/// border of a fully stored grid take flat index offsets without any bounds test.
class Neighbourhood {
  public:
    Neighbourhood(const NavGrid& grid, std::uint64_t limit)
        : grid_(grid), limit_(limit), full_(limit == grid.cell_count()), rows_(grid.width) {
        const auto w = static_cast<std::int64_t>(grid.width);
        for (std::size_t i = 0; i < NEIGHBOURS.size(); ++i) {
            offset_[i] = static_cast<std::uint64_t>(NEIGHBOURS[i].dy * w + NEIGHBOURS[i].dx);
        }
    }

    template <typename Visit>
    [[gnu::always_inline]] void for_each(std::uint32_t cell, Visit&& visit) const {
        const std::uint32_t w = grid_.width;
        const std::uint32_t y = rows_.quotient(cell);
        const std::uint32_t x = cell - y * w;
        if (full_ && x > 0 && y > 0 && x + 1 < w && y + 1 < grid_.height) {
            const std::uint8_t* costs = grid_.cells.data();
            unsigned open = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                open |= static_cast<unsigned>(costs[cell + offset_[i]] != 0) << i;
            }
            // Unrolled, so each step's cost and offset are constants of its own branch.
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (visit_inside<I>(open, cell, x, y, visit), ...);
            }
            (std::make_index_sequence<8>{});
            return;
        }
        const Ring r = ring(grid_, limit_, cell);
        for (std::size_t i = 0; i < 8; ++i) {
            if (!r.enterable[i]) continue;
            visit(i, r.cell[i], x + static_cast<std::uint32_t>(NEIGHBOURS[i].dx),
                  y + static_cast<std::uint32_t>(NEIGHBOURS[i].dy));
        }
    }

  private:
    template <std::size_t I, typename Visit>
    [[gnu::always_inline]] void visit_inside(unsigned open, std::uint32_t cell, std::uint32_t x,
                                             std::uint32_t y, Visit& visit) const {
        // A diagonal step needs both straight neighbours beside it open.
        constexpr unsigned kNeeded =
            (I & 1u) != 0 ? (1u << I) | (1u << (I - 1)) | (1u << ((I + 1) & 7u)) : 1u << I;
        if ((open & kNeeded) != kNeeded) return;
        visit(I, static_cast<std::uint32_t>(cell + offset_[I]),
              x + static_cast<std::uint32_t>(NEIGHBOURS[I].dx),
              y + static_cast<std::uint32_t>(NEIGHBOURS[I].dy));
    }

    const NavGrid& grid_;
    std::uint64_t limit_;
    bool full_;
    Divider rows_;
    std::array<std::uint64_t, 8> offset_{};
};

}  // namespace engine_sim::nav::cells
