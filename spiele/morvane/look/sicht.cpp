/*
 * Computes what player 0 sees and turns the unseen tiles into dark quads. sicht_aktualisieren
 * empties the visible grid and stamps a sight disc for each of that player's buildings and units
 * into both grids. fog_quads later reads the same row-major grids, so it shows the state of the
 * last update. The explored grid is never cleared here, which is what makes it a memory; its owner
 * must keep it between updates.
 */
#include "spiele/morvane/look/sicht.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/visit.hpp"
#include "spiele/revidaror/particles.hpp"

namespace morvane::look {

namespace {

using engine_ecs::entity::EntityId;
using revidaror::particles::round_to_i32;

struct Grids {
    std::uint32_t width;
    std::uint32_t height;
    std::span<std::uint8_t> visible;
    std::span<std::uint8_t> explored;
};

// Marks every tile within `radius` of (cx, cy) that lies on the map. Only the rows and
// columns on the map are walked; the tiles off it would be skipped anyway.
void mark_disc(const Grids& g, std::int32_t cx, std::int32_t cy, float radius) {
    // Written as a negated comparison so that a NaN radius is turned away along with zero and
    // negative ones.
    if (!(radius > 0.0f)) return;
    // The sums below run in 64 bits, so a saturated reach or a centre far off the map cannot
    // overflow before the clamp.
    const std::int64_t reach = engine_core::saturating_cast<std::int32_t>(std::ceil(radius));
    const float limit = radius * radius;
    const std::int64_t row_first = std::max<std::int64_t>(std::int64_t{cy} - reach, 0);
    const std::int64_t row_last =
        std::min<std::int64_t>(std::int64_t{cy} + reach, std::int64_t{g.height} - 1);
    const std::int64_t col_first = std::max<std::int64_t>(std::int64_t{cx} - reach, 0);
    const std::int64_t col_last =
        std::min<std::int64_t>(std::int64_t{cx} + reach, std::int64_t{g.width} - 1);
    for (std::int64_t row = row_first; row <= row_last; ++row) {
        const std::int64_t dy = row - cy;
        for (std::int64_t col = col_first; col <= col_last; ++col) {
            const std::int64_t dx = col - cx;
            // Squared distances avoid a root per tile. A radius of 2.5 has reach 3 and limit 6.25:
            // offset (2, 1) gives 5 and is marked, (2, 2) gives 8 and is not.
            if (static_cast<float>(dx * dx + dy * dy) > limit) continue;
            const std::size_t j =
                static_cast<std::size_t>(row) * g.width + static_cast<std::size_t>(col);
            g.visible[j] = 1;
            g.explored[j] = 1;
        }
    }
}

}  // namespace

void sicht_aktualisieren(const engine_sim::world::World& world, std::uint32_t width,
                         std::uint32_t height, std::span<std::uint8_t> visible,
                         std::span<std::uint8_t> explored) {
    const std::size_t tiles = static_cast<std::size_t>(width) * height;
    // mark_disc indexes both grids without further checks and relies on this test.
    if (visible.size() != tiles || explored.size() != tiles) return;
    std::fill(visible.begin(), visible.end(), std::uint8_t{0});
    const Grids grids{width, height, visible, explored};
    const auto& ecs = world.ecs;

    systems::visit<parts::Building>(ecs, [&](EntityId id, const parts::Building& building) {
        const parts::Owner* owner = ecs.get<parts::Owner>(id);
        const parts::Position* pos = ecs.get<parts::Position>(id);
        if (owner == nullptr || owner->player != 0 || pos == nullptr) return;
        const katalog::Entry& entry = katalog::building_entry(building.kind);
        const float fw = static_cast<float>(entry.width);
        const float fh = static_cast<float>(entry.height);
        // The position is the footprint's first tile, so the disc is centred by adding half the
        // extent less one: width 3 at x = 10 gives 11.
        const std::int32_t cx = round_to_i32((fw - 1.0f) * 0.5f + pos->x);
        const std::int32_t cy = round_to_i32((fh - 1.0f) * 0.5f + pos->y);
        mark_disc(grids, cx, cy, entry.sight);
    });

    systems::visit<parts::Unit, parts::Position>(
        ecs, [&](EntityId id, const parts::Unit& unit, const parts::Position& pos) {
            const parts::Owner* owner = ecs.get<parts::Owner>(id);
            if (owner == nullptr || owner->player != 0) return;
            mark_disc(grids, round_to_i32(pos.x), round_to_i32(pos.y),
                      katalog::unit_entry(unit.kind).sight);
        });
}

void fog_quads(const engine_render::iso::IsoView& view, std::uint8_t layer,
               std::uint32_t first_cell, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> visible, std::span<const std::uint8_t> explored,
               std::vector<engine_render::sprite::SpriteQuad>& quads) {
    const std::size_t tiles = static_cast<std::size_t>(width) * height;
    if (tiles == 0 || visible.size() != tiles || explored.size() != tiles) return;
    const std::uint32_t tw = view.grid.tile_width;
    const std::uint32_t th = view.grid.tile_height;
    const std::int64_t hw = tw / 2;
    const std::int64_t hh = th / 2;
    const std::int64_t iw = view.image_width;
    const std::int64_t ih = view.image_height;
    for (std::uint32_t i = 0; i < height; ++i) {
        for (std::uint32_t k = 0; k < width; ++k) {
            const std::size_t j = static_cast<std::size_t>(i) * width + k;
            // Only the exact value 1 counts as seen; any other byte is fogged.
            if (visible[j] == 1) continue;
            const auto [px, py] = view.point_on_image(static_cast<float>(k), static_cast<float>(i));
            // px and py are the tile's centre, so a tile is dropped only when its whole rectangle
            // lies beyond an edge of the picture.
            if (px + hw < 0 || py + hh < 0 || px - hw >= iw || py - hh >= ih) continue;
            engine_render::sprite::SpriteQuad q;
            // The tile index as the last key part keeps the keys of two fog quads distinct even
            // where their image points coincide.
            q.key = {py, px, layer, static_cast<std::uint32_t>(j)};
            q.x = static_cast<std::int32_t>(px - hw);
            q.y = static_cast<std::int32_t>(py - hh);
            q.width = tw;
            q.height = th;
            q.cell = first_cell + kFogCellOffset;
            q.tint = {6, 8, 12, explored[j] == 1 ? kFogAlphaExplored : kFogAlphaUnexplored};
            q.sheet = 0;
            quads.push_back(q);
        }
    }
}

}  // namespace morvane::look
