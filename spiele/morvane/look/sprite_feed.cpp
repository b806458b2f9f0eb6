/*
 * Turns the simulated world into sprite quads for an isometric view: buildings, units and
 * explosions with their shadows and health bars, plus separate passes for props and resource
 * fields. The sprites variants all end in sprites_impl, which runs one Walk over the world and
 * appends to the caller's list without clearing it. Each quad carries a key of row, column, layer
 * and tie that states its place in the drawing order. Prerendered pictures are used where a slot
 * exists, painted cells otherwise, and both stand on the same foot line. The heading memory is the
 * only state carried from frame to frame.
 */
#include "spiele/morvane/look/sprite_feed.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "engine/core/float_cast.hpp"
#include "spiele/morvane/look/baked_sheets.hpp"
#include "spiele/morvane/look/look_hash.hpp"
#include "spiele/morvane/look/painted_sheet.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/visit.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::look {

namespace {

using engine_ecs::entity::EntityId;
using engine_render::iso::IsoView;
using engine_render::sprite::SpriteQuad;
using Tint = std::array<std::uint8_t, 4>;

constexpr Tint kShadowTint{0, 0, 0, 115};
constexpr Tint kBarFrameTint{18, 20, 26, 255};
constexpr Tint kBarGreen{63, 174, 79, 255};
constexpr Tint kBarYellow{224, 196, 52, 255};
constexpr Tint kBarRed{207, 58, 44, 255};
// Sets the top bit of the entity index, so a shadow and its body never share a tie as long as
// indices stay below 2^31.
constexpr std::uint32_t kShadowTie = 0x80000000u;
// Bars use these fixed key rows in place of a foot line. They lie far beyond ordinary image rows,
// and the fill is one higher than the frame so that it follows it.
constexpr std::int32_t kBarFrameRow = 0x100000;
constexpr std::int32_t kBarFillRow = 0x100001;
// In tiles: a shift up to this length counts as standing still.
constexpr float kHeadingStill = 0.02f;
constexpr float kEighthTurn = 0.7853982f;

// Prerendered pictures are 384 × 432 where the painted cell is 256 × 384.
constexpr std::uint32_t kBakedWide = 384;
constexpr std::uint32_t kPaintedWide = 256;
constexpr std::uint32_t kBakedTall = 432;
constexpr std::uint32_t kPaintedTall = 384;

// Proportions of one unit kind against the view: the picture is size_num / 2^size_shift tiles wide
// and as many cells high, bar and shadow are fractions of the tile width, and bar_line is the
// bar's height in the picture in 256ths from its top.
struct UnitLook {
    std::uint32_t size_num;
    std::uint32_t size_shift;
    std::uint32_t bar_num;
    std::uint32_t bar_den;
    std::int64_t bar_line;
    std::uint32_t shadow_num;
    std::uint32_t shadow_den;
};

// Indexed by the unit kind's byte. At a tile width of 64 the first row gives a picture 15 * 64 / 8
// = 120 wide and a bar 3 * 64 / 5 = 38 wide.
constexpr std::array<UnitLook, 7> kUnitLooks{{
    {15, 3, 3, 5, 190, 3, 16},
    {3, 1, 9, 10, 162, 1, 4},
    {3, 1, 9, 10, 141, 1, 4},
    {15, 3, 3, 5, 185, 3, 16},
    {3, 1, 9, 10, 161, 1, 4},
    {3, 1, 9, 10, 146, 1, 4},
    {3, 1, 9, 10, 133, 1, 4},
}};

// Bar heights per building kind, in 256ths of the painted height from its top.
constexpr std::array<std::int64_t, 9> kBuildingBarLines{40, 44, 72, 40, 70, 46, 44, 60, 66};

// Tile and cell sizes of a view at its zoom.
struct Metrics {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t half_h = 0;
    std::uint32_t cell_h = 0;

    explicit Metrics(const IsoView& view) : w(view.grid.tile_width), h(view.grid.tile_height), half_h(h / 2) {
        std::uint32_t extra = 0;
        // An isometric cell is higher than its tile to leave room for upright things: a tile
        // height of 32 gives 96 with tall cells and 48 without. Other grids use the tile height
        // itself.
        if (view.grid.kind == engine_core::grid::GridKind::Iso) extra = view.grid.tall_cells ? 2 * h : h / 2;
        cell_h = h + extra;
    }
};

std::int32_t i32(std::int64_t v) { return static_cast<std::int32_t>(v); }

std::int32_t round_to_cell(float v) { return engine_core::saturating_cast<std::int32_t>(std::round(v)); }

// An empty result sends the caller to the painted cell; that happens without unit pictures or when
// the thing has no prerendered slot.
std::optional<BakedCell> slot_of(const Pictures& pictures, Thing thing, std::uint8_t owner, std::uint32_t direction) {
    if (!pictures.units) return std::nullopt;
    return prerendered_slot(thing, owner, direction);
}

std::optional<FogGrid> usable(std::optional<FogGrid> fog) {
    // A fog grid that is empty or does not match its stated size is dropped as a whole, and the
    // walk then runs as if there were no fog. The product is taken in 64 bits so that large sides
    // cannot wrap into a false match.
    if (!fog || fog->cells.empty() ||
        fog->cells.size() != static_cast<std::uint64_t>(fog->width) * fog->height) {
        return std::nullopt;
    }
    return fog;
}

// Rounds to the nearest tile; positions off the grid count as unseen, so foreign things there are
// hidden.
bool seen(const FogGrid& fog, float x, float y) {
    const std::int64_t column = round_to_cell(x);
    const std::int64_t row = round_to_cell(y);
    if (column < 0 || row < 0 || column >= fog.width || row >= fog.height) return false;
    const std::uint64_t at = static_cast<std::uint64_t>(row) * fog.width + static_cast<std::uint64_t>(column);
    return at < fog.cells.size() && fog.cells[at] == 1;
}

SpriteQuad quad(std::int64_t left, std::int64_t top, std::uint32_t width, std::uint32_t height, std::uint32_t cell,
                std::uint8_t sheet, std::int64_t row, std::int32_t column, std::uint8_t layer, std::uint32_t tie) {
    SpriteQuad q;
    q.x = i32(left);
    q.y = i32(top);
    q.width = width;
    q.height = height;
    q.cell = cell;
    q.sheet = sheet;
    // Row and column are the point where the thing stands on the image, not the corner of its
    // quad, so pictures of different sizes are ordered by their feet.
    q.key = {i32(row), column, layer, tie};
    return q;
}

// baseline is the line the bar sits just above, and width leaves out the one-pixel frame on either
// side.
struct Bar {
    std::uint32_t width;
    std::int64_t baseline;
    std::int32_t centre;
};

void health_bar(const Bar& bar, const parts::Health& health, std::uint32_t tie, std::uint32_t base,
                std::uint32_t cell_h, std::uint8_t layer, std::vector<SpriteQuad>& out) {
    const std::int64_t m = health.max;
    // Also guards the divisions below against a maximum of zero.
    if (m <= 0) return;
    const std::int64_t a = bar.width < 7 ? 6 : bar.width;
    const std::int64_t c = std::clamp<std::int64_t>(health.hp, 0, m);
    // The thickness follows the zoom but stays between 2 and 4 pixels: a cell height of 72 gives
    // 3, 96 and more give 4.
    std::uint32_t t = cell_h / 24;
    if (t < 3) t = 2;
    t = std::min(t, 4u);
    // With width 36 and 30 of 120 health, fill is 9 and share is 250, which is still yellow.
    // Exactly half health is yellow too, since green needs a share above 500.
    const std::int64_t fill = (a * c) / m;
    const std::int64_t share = (c * 1000) / m;
    const Tint colour = share > 500 ? kBarGreen : share >= 250 ? kBarYellow : kBarRed;

    SpriteQuad frame = quad(bar.centre - a / 2 - 1, bar.baseline - t - 3, static_cast<std::uint32_t>(a + 2), t + 2,
                            base + kWhiteCell, 0, kBarFrameRow, bar.centre, layer, tie);
    frame.tint = kBarFrameTint;
    out.push_back(frame);
    // Very low health can round down to no pixels at all; then only the frame is shown.
    if (fill > 0) {
        SpriteQuad inner = quad(bar.centre - a / 2, bar.baseline - t - 2, static_cast<std::uint32_t>(fill), t,
                                base + kWhiteCell, 0, kBarFillRow, bar.centre, layer, tie);
        inner.tint = colour;
        out.push_back(inner);
    }
}

// The building walk's geometry: reference point, image point, both rectangles.
struct BuildingShape {
    float cx = 0.0f;
    float cy = 0.0f;
    std::uint32_t span = 0;
    std::int32_t px = 0;
    std::int32_t py = 0;
    std::uint32_t painted_w = 0;
    std::uint32_t painted_h = 0;
    std::int64_t foot = 0;
    std::int64_t painted_top = 0;
    SpriteBox box;
    std::optional<BakedCell> image;
};

// Does the geometry for both the drawing walk and building_sprite_box, so the box a caller asks
// for is the one that gets drawn.
BuildingShape building_shape(const IsoView& view, const Metrics& mt, std::uint8_t kind, std::uint8_t owner, float x,
                             float y, const Pictures& pictures) {
    BuildingShape s;
    const katalog::Entry& entry = katalog::building_entry(static_cast<parts::BuildingKind>(kind));
    // x and y name the footprint's first tile; adding half the extent less one gives its middle,
    // so a width of 3 at x = 10 gives 11.
    s.cx = x + (static_cast<float>(entry.width) - 1.0f) / 2.0f;
    s.cy = y + (static_cast<float>(entry.height) - 1.0f) / 2.0f;
    s.span = entry.width + entry.height;
    if (s.span < 3) s.span = 2;
    const std::uint32_t L = s.span;
    std::tie(s.px, s.py) = view.point_on_image(s.cx, s.cy);
    s.image = slot_of(pictures, Thing::building(kind), owner, 0);

    // A 3 × 3 building has span 6. With tiles of 64 × 32 and a cell height of 96 the painted
    // picture is 192 × 288, its foot lies 48 below the centre point, at the footprint's lower
    // corner, and its left edge 96 to the left.
    s.painted_w = (L * mt.w) / 2;
    s.painted_h = (L * mt.cell_h) / 2;
    s.foot = static_cast<std::int64_t>(s.py) + (L * mt.half_h) / 2;
    const std::int64_t left = static_cast<std::int64_t>(s.px) - (L * mt.w) / 4;
    s.painted_top = s.foot - s.painted_h;
    if (s.image) {
        // The prerendered picture is larger by 384/256 and 432/384, so it is shifted to keep the
        // building in place. In the example above it becomes 288 × 324, moved 48 left and 12 up;
        // the other 24 rows hang below the foot.
        s.box = {i32(left - (L * mt.w) / 8), i32(s.painted_top - (L * mt.cell_h) / 48),
                 (s.painted_w * kBakedWide) / kPaintedWide, (s.painted_h * kBakedTall) / kPaintedTall, i32(s.foot)};
    } else {
        s.box = {i32(left), i32(s.painted_top), s.painted_w, s.painted_h, i32(s.foot)};
    }
    return s;
}

// One pass over the world with everything its three walks share. It holds references to the world,
// the view and the output list, so it must not outlive the call that builds it.
struct Walk {
    const engine_sim::world::World& world;
    const IsoView& view;
    Metrics mt;
    std::uint8_t layer;
    std::uint32_t base;
    std::optional<FogGrid> fog;
    // Null when the caller keeps no memory; units are then turned by aim alone.
    std::vector<Heading>* headings;
    bool shadows;
    Pictures pictures;
    std::vector<SpriteQuad>& out;

    // Player 0's own things are shown even where the fog grid marks nothing as seen.
    bool hidden(std::uint8_t owner, float x, float y) const { return fog && owner != 0 && !seen(*fog, x, y); }

    void buildings() {
        const auto& ecs = world.ecs;
        systems::visit<parts::Building>(ecs, [&](EntityId id, const parts::Building& building) {
            const parts::Owner* owner = ecs.get<parts::Owner>(id);
            const parts::Position* pos = ecs.get<parts::Position>(id);
            if (owner == nullptr || pos == nullptr) return;
            const std::uint8_t kind = parts::byte_of(building.kind);
            const BuildingShape s = building_shape(view, mt, kind, owner->player, pos->x, pos->y, pictures);
            if (hidden(owner->player, s.cx, s.cy)) return;
            const std::uint32_t L = s.span;

            if (shadows) {
                // sw and sh are half the shadow's size, hence the doubling in the quad. For the 3
                // × 3 example they are 76 and 28, and the shadow is pushed 12 right and 7 down
                // from the centre. The lower bounds keep it from vanishing at small zoom.
                std::int64_t sh = (3 * static_cast<std::int64_t>((L * mt.half_h) / 2)) / 5;
                if (sh < 3) sh = 2;
                std::uint32_t sw = (2 * s.painted_w) / 5;
                if (sw < 3) sw = 2;
                std::uint32_t sx = sw / 6;
                if (sx < 2) sx = 1;
                std::int64_t sy = sh / 4;
                if (sy == 0) sy = 1;
                SpriteQuad shadow = quad(static_cast<std::int64_t>(s.px) - sw + sx, s.py - sh + sy, 2 * sw,
                                         static_cast<std::uint32_t>(2 * sh), base + kSoftShadowCell, 0,
                                         s.foot + mt.half_h, s.px, layer, id.index | kShadowTie);
                shadow.tint = kShadowTint;
                out.push_back(shadow);
            }

            const std::uint32_t cell = s.image ? s.image->cell : own_cell(base, owner->player, Thing::building(kind), 0);
            const std::uint8_t sheet = s.image ? s.image->sheet : 0;
            // One key row above the shadow's, so the building follows its own shadow.
            out.push_back(quad(s.box.left, s.box.top, s.box.width, s.box.height, cell, sheet, s.foot + mt.half_h + 1,
                               s.px, layer, id.index));

            if (const parts::Health* health = ecs.get<parts::Health>(id)) {
                const std::uint32_t lw = L * mt.w;
                // A quarter of span times tile width, but at least 6 and at most one tile: span 6
                // at width 64 gives 96, cut to 64.
                const std::uint32_t bar_w = lw < 24 ? 6 : std::max(std::min(lw / 4, mt.w), 6u);
                const std::int64_t line = kind < kBuildingBarLines.size() ? kBuildingBarLines[kind] : 0;
                // The bar is placed by the painted picture even when a prerendered one is drawn,
                // so it does not jump between the two.
                health_bar({bar_w, s.painted_top + (static_cast<std::int64_t>(s.painted_h) * line) / 256, s.px},
                           *health, id.index, base, mt.cell_h, layer, out);
            }
        });
    }

    // The movement direction the memory gives the unit, updating the memory.
    std::optional<std::uint32_t> moved(EntityId id, const parts::Position& pos) {
        if (headings == nullptr) return std::nullopt;
        // The memory is addressed by entity index and grows on demand. This must come before the
        // reference below is taken, because growing moves the elements.
        if (headings->size() <= id.index) headings->resize(static_cast<std::size_t>(id.index) + 1);
        Heading& r = (*headings)[id.index];
        // A first sighting only stores the position; there is nothing yet to compare it with.
        if (r.state == Heading::kFree) {
            r = Heading{pos.x, pos.y, Heading::kSeen, 0};
            return std::nullopt;
        }
        const float dx = pos.x - r.x;
        const float dy = pos.y - r.y;
        // The stored position is left alone here, so slow movement adds up over several frames
        // until it passes the threshold. A unit that has moved once keeps its last direction while
        // it stands.
        if (std::sqrt(dx * dx + dy * dy) <= kHeadingStill) {
            if (r.state == Heading::kMoving) return r.direction;
            return std::nullopt;
        }
        r = Heading{pos.x, pos.y, Heading::kMoving, direction_of(dx, dy)};
        return r.direction;
    }

    struct Candidate {
        EntityId id;
        std::uint8_t owner;
        float x;
        float y;
    };

    // Picks a facing for a unit without a movement direction. An armed unit looks at its attack
    // target, or else at the nearest foreign thing within weapon range; failing that, a move
    // order's tile decides, and 0 is the fallback.
    std::uint32_t aim(EntityId id, std::uint8_t owner, const parts::Position& pos, parts::UnitKind kind,
                      const std::vector<Candidate>& candidates) const {
        const auto& ecs = world.ecs;
        const katalog::Entry& entry = katalog::unit_entry(kind);
        if (entry.weapon) {
            if (const parts::AttackTarget* target = ecs.get<parts::AttackTarget>(id)) {
                const parts::Position* at = ecs.get<parts::Position>(target->target);
                const parts::Owner* their = ecs.get<parts::Owner>(target->target);
                // A target that has no position, or has come to belong to the same player, is
                // ignored and the search below takes over.
                if (at != nullptr && (their == nullptr || their->player != owner)) {
                    return direction_of(at->x - pos.x, at->y - pos.y);
                }
            }
            const Candidate* best = nullptr;
            float best_d = 0.0f;
            for (const Candidate& c : candidates) {
                if (c.owner == owner || c.id == id) continue;
                const float dx = c.x - pos.x;
                const float dy = c.y - pos.y;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d < entry.weapon->min_range || d > entry.weapon->range) continue;
                // Equal distances go to the lower id, so the choice does not depend on the order
                // in which candidates were collected.
                if (best == nullptr || d < best_d || (d == best_d && c.id < best->id)) {
                    best = &c;
                    best_d = d;
                }
            }
            if (best != nullptr) return direction_of(best->x - pos.x, best->y - pos.y);
        }
        // Comes before the order check: a holding unit does not turn towards an order's tile.
        if (const parts::Stance* stance = ecs.get<parts::Stance>(id); stance && stance->stance == parts::kHalten) {
            return 0;
        }
        if (const parts::Order* order = ecs.get<parts::Order>(id); order && order->is_move()) {
            const std::uint64_t tiles = static_cast<std::uint64_t>(world.nav.width) * world.nav.height;
            // Besides keeping the tile on the map, this protects the division: with a navigation
            // width of 0 the tile count is 0 and no tile passes.
            if (order->tile < tiles) {
                const float tx = static_cast<float>(order->tile % world.nav.width);
                const float ty = static_cast<float>(order->tile / world.nav.width);
                return direction_of(tx - pos.x, ty - pos.y);
            }
        }
        return 0;
    }

    void units() {
        const auto& ecs = world.ecs;
        std::vector<Candidate> candidates;
        // Collected once for all units. It takes in anything with an owner and a position,
        // buildings included, and without regard to fog.
        systems::visit<parts::Owner, parts::Position>(
            ecs, [&](EntityId id, const parts::Owner& o, const parts::Position& p) {
                candidates.push_back({id, o.player, p.x, p.y});
            });
        systems::visit<parts::Unit, parts::Position>(ecs, [&](EntityId id, const parts::Unit& unit,
                                                              const parts::Position& pos) {
            const parts::Owner* owner = ecs.get<parts::Owner>(id);
            if (owner == nullptr) return;
            // Hidden units leave before moved is called, so their memory stands still. When one
            // reappears, its direction is taken from the place where it was last drawn.
            if (hidden(owner->player, pos.x, pos.y)) return;
            const std::uint8_t kind = parts::byte_of(unit.kind);
            if (kind >= kUnitLooks.size()) return;
            const UnitLook& look = kUnitLooks[kind];
            // These two kinds are not turned through eight directions; they keep facing 0 and are
            // only mirrored.
            const bool infantry = kind == 0 || kind == 3;

            const std::optional<std::uint32_t> movement = moved(id, pos);
            std::uint32_t facing = 0;
            // Movement wins over aiming, so a unit that fires while driving faces the way it
            // drives.
            if (!infantry) facing = movement ? *movement : aim(id, owner->player, pos, unit.kind, candidates);

            std::uint32_t u = (look.size_num * mt.w) >> look.size_shift;
            // With a tile width of 64, a cell height of 96 and size 15/8 the picture is 120 × 180.
            std::uint32_t v = (look.size_num * mt.cell_h) >> look.size_shift;
            if (u == 0) u = 1;
            if (v == 0) v = 1;

            const Thing thing = Thing::unit(kind);
            const std::optional<BakedCell> image = slot_of(pictures, thing, owner->player, facing);
            bool mirrored = image ? image->mirrored : (facing == 2 || facing == 5 || facing == 6);
            if (infantry) {
                const bool looks_back = movement && (*movement == 0 || *movement == 6 || *movement == 7);
                // Flips the picture's own mirroring when the last movement went in direction 0, 6
                // or 7. The inequality works as an exclusive or, so an already mirrored picture is
                // turned back.
                mirrored = mirrored != looks_back;
            }

            const auto [px, py] = view.point_on_image(pos.x, pos.y);
            const std::int64_t foot = static_cast<std::int64_t>(py) + mt.half_h;
            const std::int64_t painted_top = foot - v;
            std::int64_t left = static_cast<std::int64_t>(px) - u / 2;
            std::int64_t top = painted_top;
            std::uint32_t width = u;
            std::uint32_t height = v;
            if (image) {
                // Same enlargement as for buildings: 120 × 180 becomes 180 × 202, moved 30 left
                // and 7 up, which keeps the unit centred on its tile.
                width = (u * kBakedWide) / kPaintedWide;
                height = (v * kBakedTall) / kPaintedTall;
                left -= u / 4;
                top -= v / 24;
            }

            if (shadows) {
                // q and s are half the shadow's width and height. For shadow 3/16 and a 64 × 32
                // tile they are 12 and 9, offset by 2 in both axes, with the centre about half a
                // shadow height above the foot line.
                std::uint32_t q = (look.shadow_num * mt.w) / look.shadow_den;
                if (q < 3) q = 2;
                std::uint32_t qx = q / 6;
                if (qx < 2) qx = 1;
                std::uint32_t s = (3 * mt.half_h) / 5;
                if (s < 3) s = 2;
                std::uint32_t sy = s / 4;
                if (sy == 0) sy = 1;
                SpriteQuad shadow =
                    quad(static_cast<std::int64_t>(px) - q + qx, foot + sy - s - s / 2, 2 * q, 2 * s,
                         base + kSoftShadowCell, 0, foot + mt.half_h, px, layer, id.index | kShadowTie);
                shadow.tint = kShadowTint;
                out.push_back(shadow);
            }

            SpriteQuad body = quad(left, top, width, height,
                                   image ? image->cell : own_cell(base, owner->player, thing, facing),
                                   image ? image->sheet : 0, foot + mt.half_h + 1, px, layer, id.index);
            // Only the body is mirrored; the shadow keeps its offset to the right.
            body.transform.flip_x = mirrored;
            out.push_back(body);

            if (const parts::Health* health = ecs.get<parts::Health>(id)) {
                const std::uint32_t bar_w = (look.bar_num * mt.w) / look.bar_den;
                health_bar({bar_w, painted_top + (static_cast<std::int64_t>(v) * look.bar_line) / 256, px}, *health,
                           id.index, base, mt.cell_h, layer, out);
            }
        });
    }

    void explosions() {
        systems::visit<revidaror::explosion::Explosion, parts::Position>(
            world.ecs, [&](EntityId id, const revidaror::explosion::Explosion& boom, const parts::Position& pos) {
                // The cell follows from the ticks since the start; no cell means nothing to draw
                // at this tick. It is used as it comes, without adding base.
                const std::optional<std::uint32_t> cell = revidaror::explosion::explosion_cell(boom.start, world.tick);
                if (!cell) return;
                const std::uint32_t w = std::max(mt.w, 1u);
                const std::uint32_t h = std::max(mt.cell_h, 1u);
                const auto [px, py] = view.point_on_image(pos.x, pos.y);
                out.push_back(quad(static_cast<std::int64_t>(px) - w / 2,
                                   static_cast<std::int64_t>(py) + mt.half_h - h, w, h, *cell, 0,
                                   static_cast<std::int64_t>(py) + mt.h + 1, px, layer, id.index));
            });
    }
};

}  // namespace

// Asks which prerendered sheets this build or run can offer; the overloads without a Pictures
// argument use it.
Pictures Pictures::present() { return Pictures{baked_available(), props_available()}; }

// Eighths of a turn, starting at growing x and going towards growing y: (1, 0) gives 0, (0, 1)
// gives 2, (-1, 0) gives 4.
std::uint32_t direction_of(float dx, float dy) {
    if (dx == 0.0f && dy == 0.0f) return 0;
    const std::int32_t r = engine_core::saturating_cast<std::int32_t>(std::round(std::atan2(dy, dx) / kEighthTurn));
    // The rounded angle runs from -4 to 4, and the remainder of a negative number is negative in
    // C++; adding 8 first brings (0, -1) from -2 to 6.
    return static_cast<std::uint32_t>(((r % 8) + 8) % 8);
}

// The common end of the variants below. The order of the walks fixes only the order of appending;
// the keys carry the drawing order.
void sprites_impl(const engine_sim::world::World& world, const IsoView& view, std::uint8_t layer, std::uint32_t base,
                  std::optional<FogGrid> fog, std::vector<Heading>* headings, bool shadows, Pictures pictures,
                  std::vector<SpriteQuad>& out) {
    Walk walk{world, view, Metrics(view), layer, base, usable(fog), headings, shadows, pictures, out};
    walk.buildings();
    walk.units();
    walk.explosions();
}

void sprites_impl(const engine_sim::world::World& world, const IsoView& view, std::uint8_t layer, std::uint32_t base,
                  std::optional<FogGrid> fog, std::vector<Heading>* headings, bool shadows,
                  std::vector<SpriteQuad>& out) {
    sprites_impl(world, view, layer, base, fog, headings, shadows, Pictures::present(), out);
}

void sprites(const engine_sim::world::World& world, const IsoView& view, std::uint8_t layer, std::uint32_t base,
             std::vector<SpriteQuad>& out) {
    sprites_impl(world, view, layer, base, std::nullopt, nullptr, false, out);
}

// A grid whose size does not match its sides hides nothing, see usable.
void visible_sprites(const engine_sim::world::World& world, const IsoView& view, std::uint8_t layer,
                     std::uint32_t base, std::span<const std::uint8_t> grid, std::uint32_t grid_width,
                     std::uint32_t grid_height, std::vector<SpriteQuad>& out) {
    sprites_impl(world, view, layer, base, FogGrid{grid, grid_width, grid_height}, nullptr, false, out);
}

// The caller has to pass the same headings vector each frame, since directions come from the
// change since earlier calls.
void sprites_with_headings(const engine_sim::world::World& world, const IsoView& view, std::uint8_t layer,
                           std::uint32_t base, std::vector<Heading>& headings, bool shadows,
                           std::vector<SpriteQuad>& out) {
    sprites_impl(world, view, layer, base, std::nullopt, &headings, shadows, out);
}

void visible_sprites_with_headings(const engine_sim::world::World& world, const IsoView& view, std::uint8_t layer,
                                   std::uint32_t base, std::span<const std::uint8_t> grid, std::uint32_t grid_width,
                                   std::uint32_t grid_height, std::vector<Heading>& headings, bool shadows,
                                   std::vector<SpriteQuad>& out) {
    sprites_impl(world, view, layer, base, FogGrid{grid, grid_width, grid_height}, &headings, shadows, out);
}

void emit_props(const IsoView& view, std::span<const PropInstance> props, std::uint8_t layer, Pictures pictures,
                std::vector<SpriteQuad>& out) {
    if (props.empty() || !pictures.props) return;
    const Metrics mt(view);
    // Prop pictures have a fixed size that is scaled to the tile. A tile width of 70 gives c of
    // about 0.5, so a quad of 126 × 144 whose anchor lies 63 from the left and 115 from the top.
    const float c = static_cast<float>(mt.w) / 140.00714f;
    const auto whole = [](float v) { return engine_core::saturating_cast<std::int32_t>(std::round(v)); };
    const std::uint32_t width = static_cast<std::uint32_t>(std::max(whole(252.0f * c), 1));
    const std::uint32_t height = static_cast<std::uint32_t>(std::max(whole(288.0f * c), 1));
    const std::int64_t dx = whole(126.0f * c);
    const std::int64_t dy = whole(230.0f * c);
    // The props sheet follows the unit sheets: 10 when those are present, 2 when not. The pictures
    // passed here must therefore match the sheets that are loaded.
    const std::uint8_t sheet = static_cast<std::uint8_t>(8 * (pictures.units ? 1 : 0) + 2);
    for (const PropInstance& prop : props) {
        const auto [px, py] = view.point_on_image(static_cast<float>(prop.column), static_cast<float>(prop.row));
        out.push_back(quad(px - dx, py - dy, width, height, prop.prop, sheet,
                           static_cast<std::int64_t>(py) + (mt.h | 1u), px, layer, prop.tie));
    }
}

void emit_props(const IsoView& view, std::span<const PropInstance> props, std::uint8_t layer,
                std::vector<SpriteQuad>& out) {
    emit_props(view, props, layer, Pictures::present(), out);
}

void emit_morvane(const engine_sim::world::World& world, const IsoView& view, std::uint8_t layer, Pictures pictures,
                  std::vector<SpriteQuad>& out) {
    if (!pictures.units) return;
    const parts::Field* field = nullptr;
    // The first entity with a field is taken and any further one ignored.
    for (const EntityId id : world.ecs.live_entities()) {
        field = world.ecs.get<parts::Field>(id);
        if (field != nullptr) break;
    }
    // A width of 0 would divide by zero in the column and row below.
    if (field == nullptr || field->width == 0) return;
    const Metrics mt(view);
    const std::uint32_t width = (mt.w * kBakedWide) / kPaintedWide;
    const std::uint32_t height = (mt.cell_h * kBakedTall) / kPaintedTall;
    // Half of the enlarged width, so the picture is centred on the tile; dy lifts it by the cell
    // height and a twenty-fourth, as for units and buildings.
    const std::int64_t dx = mt.w / 2 + mt.w / 4;
    const std::int64_t dy = mt.cell_h + mt.cell_h / 24;
    for (std::size_t i = 0; i < field->amounts.size(); ++i) {
        const std::uint8_t amount = field->amounts[i];
        if (amount < 1 || amount > 12) continue;
        const auto index = static_cast<std::uint32_t>(i);
        const std::uint32_t u = index % field->width;
        const std::uint32_t v = index / field->width;
        // Amounts 1 to 12 fall into four steps of three: 1 to 3 give 0, 7 gives 2, 12 gives 3. The
        // variant depends on the tile alone, so it does not change as the amount shrinks.
        const Thing thing = Thing::field(static_cast<std::uint8_t>((amount - 1) / 3), field_variant(u, v));
        const std::optional<BakedCell> image = slot_of(pictures, thing, 0, 0);
        if (!image) continue;
        const auto [px, py] = view.point_on_image(static_cast<float>(u), static_cast<float>(v));
        // With an even tile height this key row is one less than that of a unit's body on the same
        // tile, so the unit comes after the field.
        out.push_back(quad(px - dx, static_cast<std::int64_t>(py) + mt.half_h - dy, width, height, image->cell,
                           image->sheet, static_cast<std::int64_t>(py) + mt.h, px, layer, index));
    }
}

void emit_morvane(const engine_sim::world::World& world, const IsoView& view, std::uint8_t layer,
                  std::vector<SpriteQuad>& out) {
    emit_morvane(world, view, layer, Pictures::present(), out);
}

// Takes no account of fog: a box comes back for a hidden building too.
SpriteBox building_sprite_box(const IsoView& view, std::uint8_t kind, std::uint8_t owner, float x, float y,
                              Pictures pictures) {
    return building_shape(view, Metrics(view), kind, owner, x, y, pictures).box;
}

SpriteBox building_sprite_box(const IsoView& view, std::uint8_t kind, std::uint8_t owner, float x, float y) {
    return building_sprite_box(view, kind, owner, x, y, Pictures::present());
}

}  // namespace morvane::look
