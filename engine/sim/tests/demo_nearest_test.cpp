/*
 * Checks the enemy finder against a brute-force scan over generated crowds of 400 units. Each
 * layout fills the rows from one shared random stream, builds a finder over them, then asks for
 * every row's nearest enemy with and without a reach. The scan's answer also decides what the
 * finder's yes-or-no reach query may claim. The layouts aim at ties, lost float precision, NaN and
 * many teams.
 */
#include "engine/sim/demo_nearest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/pcg32.hpp"
#include "engine/sim/demo.hpp"

namespace demo = engine_sim::demo;
using engine_ecs::entity::EntityId;

namespace {

/// The plain scan over every row: the answer the finder must give.
std::optional<std::size_t> scan(const std::vector<demo::UnitRow>& rows, std::size_t asker,
                                std::optional<float> reach) {
    const auto& [u, p, t, h] = rows[asker];
    std::optional<std::size_t> best;
    float best_dist = 0.0f;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [other, q, other_team, other_health] = rows[i];
        if (other == u || other_team.value == t.value) continue;
        // The difference is taken as other minus asker, then measured with the demo's own length
        // function, so rounding and underflow are part of the expected answer.
        const float dist = demo::vector_length(q.x - p.x, q.y - p.y);
        // Reach is inclusive. A NaN distance is not greater than anything, so it passes this test.
        if (reach && dist > *reach) continue;
        // Equal distances go to the smaller id, not the earlier row. A NaN distance wins only as
        // the first candidate, and then stays, because no later comparison with it is true.
        if (!best || dist < best_dist || (dist == best_dist && other < std::get<0>(rows[*best]))) {
            best = i;
            best_dist = dist;
        }
    }
    return best;
}

// A coordinate is draw * spread + offset, so in the arena layout a draw of 0.5 lands on 0.
struct Layout {
    std::string name;
    float spread;
    float offset;
    int distinct_spots;  // 0: every unit anywhere
    int nan_at;          // -1: none
    // The team number is cast to a byte, so keep this between 1 and 256.
    std::uint32_t teams = 3;
};

}  // namespace

TEST(EnemyFinder, SameAnswersAsScanningEveryRow) {
    const std::vector<Layout> layouts{
        {"arena", 24.0f, -12.0f, 0, -1},
        {"few spots, many ties", 24.0f, -12.0f, 9, -1},
        {"one spot", 0.0f, 3.0f, 0, -1},
        {"tiny spread", 0.001f, 0.5f, 0, -1},
        // Squares of differences this small lose their digits or vanish, so some
        // distances come out shorter than they are, many of them 0.
        {"squares underflow", 1.0e-19f, 0.0f, 0, -1},
        {"squares vanish", 1.0e-25f, 1.0e-24f, 0, -1},
        {"huge spread", 3.0e6f, -1.0e6f, 0, -1},
        {"far offset", 10.0f, 1.0e7f, 0, -1},
        {"a NaN coordinate", 24.0f, -12.0f, 0, 17},
        {"twenty teams", 24.0f, -12.0f, 0, -1, 20},
        {"twenty teams, few spots", 24.0f, -12.0f, 9, -1, 20},
    };
    // All layouts draw from this one stream in turn; inserting or reordering a layout changes the
    // rows of those after it.
    engine_core::pcg32::Pcg32 rng(5);
    for (const Layout& layout : layouts) {
        std::vector<demo::UnitRow> rows;
        std::vector<demo::Position> spots;
        for (int s = 0; s < layout.distinct_spots; ++s) {
            spots.push_back({rng.next_f32() * layout.spread + layout.offset,
                             rng.next_f32() * layout.spread + layout.offset});
        }
        // 7919 shares no factor with 400, so the id indices below are a permutation without
        // duplicates: rows 0, 1 and 2 get 0, 319 and 238.
        for (std::uint32_t i = 0; i < 400; ++i) {
            demo::Position p{rng.next_f32() * layout.spread + layout.offset,
                             rng.next_f32() * layout.spread + layout.offset};
            // The two draws above are made even when a shared spot replaces them. With 9 spots for
            // 400 units, many distances are exactly equal.
            if (!spots.empty()) p = spots[rng.next_u32() % spots.size()];
            if (static_cast<int>(i) == layout.nan_at) p.x = std::nanf("");
            // Ids out of row order, so the tie order is not the row order.
            const EntityId id{(i * 7919u) % 400u, rng.next_u32() % 3u};
            rows.emplace_back(id, p,
                              demo::Team{static_cast<std::uint8_t>(rng.next_u32() % layout.teams)},
                              demo::Health{30});
        }
        const demo::EnemyFinder finder(rows);
        for (std::size_t asker = 0; asker < rows.size(); ++asker) {
            for (const std::optional<float> reach :
                 {std::optional<float>{}, std::optional<float>{4.0f}}) {
                ASSERT_EQ(finder.nearest(asker, reach), scan(rows, asker, reach))
                    << layout.name << " asker " << asker << " reach " << reach.has_value();
            }
            // "An enemy within reach" is never claimed falsely, and with every
            // distance a number it is always found.
            const std::optional<std::size_t> best = scan(rows, asker, std::nullopt);
            for (const float reach : {0.0f, 0.05f, 0.5f, 4.0f, 1.0e6f}) {
                // Stays false when the asker has no enemy at all, and also when the best distance
                // is NaN.
                bool near = false;
                if (best) {
                    const demo::Position& p = std::get<1>(rows[asker]);
                    const demo::Position& q = std::get<1>(rows[*best]);
                    near = demo::vector_length(q.x - p.x, q.y - p.y) <= reach;
                }
                const bool sure = finder.surely_enemy_within(asker, reach);
                if (sure) {
                    ASSERT_TRUE(near) << layout.name << " asker " << asker << " reach " << reach;
                }
                // With a NaN in the rows the finder may miss an enemy within reach, so just the
                // false claim is tested there.
                if (layout.nan_at < 0) {
                    ASSERT_EQ(sure, near)
                        << layout.name << " asker " << asker << " reach " << reach;
                }
            }
        }
    }
}
