/*
 * Builds the HUD of one frame as a flat list of overlay items, and works out which build rows the
 * sidebar offers and where they stand. hud_overlay fixes the frame geometry, then appends map
 * markers, the sidebar, the result banner and last the pause or options screen, so later items lie
 * over earlier ones. Map markers need the view stored in game.last_view, while the sidebar does
 * without it. The sidebar takes its rows from build_rows and its places from sidebar_layout, so
 * drawing follows that one result. Ownership, power, treasury and build permission are asked for
 * player 0 throughout.
 */
#include "spiele/morvane/game/hud.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>

#include <fmt/format.h>

#include "engine/core/float_cast.hpp"
#include "engine/core/panic.hpp"
#include "spiele/morvane/game/eingabe.hpp"
#include "spiele/morvane/game/menue.hpp"
#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/game/optionen.hpp"
#include "spiele/morvane/game/sicht.hpp"
#include "spiele/morvane/look/minimap.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/production.hpp"
#include "spiele/revidaror/hud.hpp"

namespace morvane::game {

namespace {

using engine_render::iso::IsoView;
using engine_sim::world::World;
using parts::BuildingKind;
using parts::UnitKind;

// Indexed by the stance byte of a unit. stance_line checks the index against the size and shows
// "?" for a byte past the end, so a new stance needs its name added here in the same position.
constexpr std::array<std::string_view, 4> kStanceNames{"Angriff", "Wache", "Halten", "Ruhig"};

// Columns are button id, label, whether it is a unit, and the kind number within units or within
// buildings. build_row and build_rows look up id n at index n - 1, so the ids must run from 1
// without gaps and in this order. Id 4, for instance, is read from index 3.
constexpr std::array<BuildRow, 14> kBuildTable{{
    {1, "Ernter", true, 2},
    {2, "Schütze", true, 0},
    {3, "Panzer", true, 1},
    {4, "Raffinerie", false, 1},
    {5, "Kaserne", false, 2},
    {6, "Kraftwerk", false, 3},
    {7, "Waffenfabrik", false, 4},
    {8, "Radarkuppel", false, 5},
    {9, "Technikzentrum", false, 6},
    {10, "Raketensoldat", true, 3},
    {11, "Spähwagen", true, 4},
    {12, "schwerer Panzer", true, 5},
    {13, "Geschützturm", false, 7},
    {14, "Raketenturm", false, 8},
}};

/// Rows of the two-column build list: two of them, a gap and the gutter that
/// holds the scroll thumb fill the sidebar's 256 pixels.
constexpr std::int64_t kColumnGap = 4;
// Comes to (256 - 4 - 6) / 2 = 123, and 123 + 4 + 123 + 6 fills the 256 pixels again.
constexpr std::int64_t kHalfRowWidth = (256 - kColumnGap - 6) / 2;

// Rounds first and then converts with saturation, because a plain cast of a float outside the
// integer's range is undefined behaviour.
std::int32_t rounded(float v) { return engine_core::saturating_cast<std::int32_t>(std::round(v)); }

/// Frame geometry shared by every step.
struct Frame {
    // Signed 64-bit, so that offsets taken from the right or bottom border go negative in a tiny
    // window instead of wrapping round. Values are narrowed with clamp32 or size32 when an item is
    // made.
    std::int64_t w = 0;
    std::int64_t h = 0;
    /// Left edge of the sidebar; markers are drawn only left of it.
    std::int64_t edge = 0;
    // In a window narrower than the sidebar's 280 pixels the edge is negative, and then no x
    // inside the window passes.
    bool left_of_sidebar(std::int64_t x) const { return x < edge; }
};

// An entity without an Owner part counts as not owned, so a building that has since vanished needs
// no separate check by the caller.
bool owned_by_player0(const World& world, EntityId id) {
    const parts::Owner* owner = world.ecs.get<parts::Owner>(id);
    return owner != nullptr && owner->player == 0;
}

// Returns the first treasury of player 0 in collection order. build_list reads the production
// queue from this same entity.
std::optional<EntityId> player0_treasury(const World& world) {
    for (const auto& [id, treasury] : world.ecs.collect1<parts::Treasury>()) {
        if (treasury.player == 0) return id;
    }
    return std::nullopt;
}

// The product is formed in 64 bits and capped, since two 32-bit sides could overflow. A map with a
// side of zero gives 0, which makes every "cell < tile_count" test fail.
std::uint32_t tile_count(const World& world) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{world.nav.width} * world.nav.height, UINT32_MAX));
}

// Cells are numbered row by row: on a map 10 wide, cell 25 is column 5, row 2. The width is raised
// to at least 1 so that an empty map does not divide by zero.
std::pair<std::int32_t, std::int32_t> cell_centre(const IsoView& view, const World& world, std::uint32_t cell) {
    const std::uint32_t w = std::max(world.nav.width, 1u);
    return view.tile_center_on_image(static_cast<std::int32_t>(cell % w), static_cast<std::int32_t>(cell / w));
}

/// The centre of a building's footprint on the image.
std::pair<std::int32_t, std::int32_t> building_centre(const IsoView& view, const World& world,
                                                      const parts::Building& b) {
    // An origin outside the map falls back to tile 0, so the function has a point to return in
    // every case. The origin is the footprint's lowest column and row, and half the size is added
    // in whole tiles: a building 3 wide is centred on its second column, one 2 wide also on its
    // second.
    const std::uint32_t w = std::max(world.nav.width, 1u);
    const std::uint32_t origin = b.origin < tile_count(world) ? b.origin : 0;
    const katalog::Entry& entry = katalog::building_entry(b.kind);
    return view.tile_center_on_image(static_cast<std::int32_t>(origin % w + entry.width / 2),
                                     static_cast<std::int32_t>(origin / w + entry.height / 2));
}

// Draws an ellipse of 48 small squares round each selected entity that still has a position. The
// edge test looks at the centre alone, so a ring may reach past the edge, where the sidebar pushed
// later covers it.
void selection_rings(const Morvane& game, const World& world, const IsoView& view, const Frame& f,
                     std::vector<Overlay>& out) {
    const std::int32_t t = static_cast<std::int32_t>(view.grid.tile_width);
    // Half a tile width across and a quarter down match the flattened look of the tiles: a width
    // of 64 gives radii 32 and 16. At far zoom the radii stop at 3 and 2, so the ring does not
    // shrink to a dot.
    const float rx = static_cast<float>(t / 2 >= 4 ? t / 2 : 3);
    const float ry = static_cast<float>(t / 4 >= 3 ? t / 4 : 2);
    for (EntityId id : game.selection) {
        const parts::Position* pos = world.ecs.get<parts::Position>(id);
        if (pos == nullptr) continue;
        const auto [px, py] = view.point_on_image(pos->x, pos->y);
        if (!f.left_of_sidebar(px)) continue;
        for (std::int32_t i = 0; i < 48; ++i) {
            const float a = static_cast<float>(i) / 48.0f * (2.0f * std::numbers::pi_v<float>);
            out.push_back(rect_item(px - 1 + rounded(std::cos(a) * rx), py - 1 + rounded(std::sin(a) * ry), 2, 2,
                                    farbe::kMarkerBlue));
        }
    }
}

// Goes through the units on the map rather than through the groups, so group members that no
// longer exist draw nothing and a unit in several groups gets one number.
void group_numbers(const Morvane& game, const World& world, const IsoView& view, const Frame& f,
                   std::vector<Overlay>& out) {
    for (const auto& [id, unit, pos] : world.ecs.collect2<parts::Unit, parts::Position>()) {
        std::optional<std::size_t> group;
        // Stops at the first hit, so the lowest group index wins for a unit held in more than one.
        for (std::size_t k = 0; k < game.groups.size() && !group; ++k) {
            if (std::find(game.groups[k].begin(), game.groups[k].end(), id) != game.groups[k].end()) group = k;
        }
        if (!group) continue;
        const auto [px, py] = view.point_on_image(pos.x, pos.y);
        if (!f.left_of_sidebar(px)) continue;
        out.push_back(text_item(std::to_string(*group), px + 2,
                                clamp32(std::int64_t{py} - view.grid.tile_height / 2 - 10), 1, farbe::kGold));
    }
}

// Blinks by the world tick: shown for 15 ticks, hidden for the next 15. Because it hangs on the
// tick and not on real time, it stands still whenever the tick does.
void power_warning(const World& world, const Frame& f, std::vector<Overlay>& out) {
    const std::int32_t percent = systems::power_breakdown(world, 0).percent;
    if (percent >= 100 || (world.tick / 15) % 2 != 0) return;
    const std::string text = fmt::format("ENERGIE NIEDRIG: {}%", percent);
    const auto chars = static_cast<std::int64_t>(engine_render::text::char_count(text));
    // Centres the text left of the sidebar, reckoning 12 pixels a character. With the edge at 1000
    // and 20 characters, x is (1000 - 240) / 2 = 380. A narrow window keeps a left margin of 8.
    out.push_back(text_item(text, clamp32(std::max<std::int64_t>((f.edge - 12 * chars) / 2, 8)), 24, 2, farbe::kRed));
}

// Reads drag_start without a test, so the caller must have checked that a drag is open. The start
// and the pointer may lie in any order; the box is built from their minimum and maximum.
void drag_box(const Morvane& game, const Frame& f, std::vector<Overlay>& out) {
    const auto [sx, sy] = *game.drag_start;
    const auto [px, py] = game.pointer;
    const std::int64_t x0 = std::max<std::int64_t>(std::min(sx, px), 0);
    std::int64_t x1 = std::min<std::int64_t>(std::max(sx, px), f.edge);
    const std::int64_t y0 = std::max<std::int64_t>(std::min(sy, py), 0);
    std::int64_t y1 = std::min<std::int64_t>(std::max(sy, py), f.h);
    // A drag that has not moved yet, or one clipped away by the edge, would have no extent or a
    // negative one. At least one pixel each way keeps the sizes passed on positive.
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    out.push_back(rect_item(clamp32(x0), clamp32(y0), size32(x1 - x0), size32(y1 - y0), farbe::kDragFill));
    push_frame(out, clamp32(x0), clamp32(y0), clamp32(x1), clamp32(y1), farbe::kMarkerBlue, 3);
    push_frame(out, clamp32(x0), clamp32(y0), clamp32(x1), clamp32(y1), farbe::kDragShade, 1);
}

/// The cell a production building's rally points at, when it is on the map.
std::optional<std::uint32_t> rally_target(const World& world, EntityId id, const parts::Building& b) {
    // The width is a divisor below, so a map without columns has to leave here.
    if (world.nav.width == 0) return std::nullopt;
    const parts::Rally* rally = world.ecs.get<parts::Rally>(id);
    if (rally != nullptr && rally->tag == parts::Rally::kTile) {
        // A rally set to a definite tile is final: when that tile is off the map there is no
        // arrow, and the building's exit is not used in its place.
        return rally->tile < tile_count(world) ? std::optional(rally->tile) : std::nullopt;
    }
    const std::optional<std::uint32_t> exit = build::exit_tile_of(world, b);
    if (!exit) return std::nullopt;
    // Without a rally the units simply stand at the exit, so the arrow ends there.
    if (rally == nullptr) return *exit < tile_count(world) ? exit : std::nullopt;
    const std::int64_t w = world.nav.width;
    // A rally given as a direction points 4 tiles from the exit per unit of dx and dy. On a map 50
    // wide, exit 120 is column 20, row 2; dx 1 and dy 1 lead to column 24, row 6, which is cell 6
    // * 50 + 24 = 324. Signed 64-bit values let negative results be seen.
    const std::int64_t col = std::int64_t{*exit % world.nav.width} + 4 * std::int64_t{rally->dx};
    const std::int64_t row = std::int64_t{*exit / world.nav.width} + 4 * std::int64_t{rally->dy};
    // Column and row are tested apart, before they are joined. A column of 52 on a map 50 wide
    // would otherwise turn into column 2 of the next row.
    if (col < 0 || row < 0 || col >= w || row >= world.nav.height) return std::nullopt;
    return static_cast<std::uint32_t>(row * w + col);
}

void rally_arrow(const Morvane& game, const World& world, const IsoView& view, const Frame& f,
                 std::vector<Overlay>& out) {
    // An open drag takes the place of the stored rally: the arrow runs from the building to the
    // pointer, and the return keeps the old target from showing beside it. If the dragged building
    // is gone, nothing is drawn.
    if (game.rally_drag) {
        const auto [id, sx, sy] = *game.rally_drag;
        if (const parts::Building* b = world.ecs.get<parts::Building>(id)) {
            const auto [bx, by] = building_centre(view, world, *b);
            const auto [px, py] = game.pointer;
            // The tip stops at the sidebar's edge while the pointer is over the sidebar.
            push_arrow(out, bx, by, clamp32(std::min<std::int64_t>(px, f.edge)), py);
        }
        return;
    }
    // The selection can outlast the building, so ownership, the Building part and the ability to
    // produce units are asked again in every frame.
    if (!game.selected_building || !owned_by_player0(world, *game.selected_building)) return;
    const parts::Building* b = world.ecs.get<parts::Building>(*game.selected_building);
    if (b == nullptr || !katalog::produces_units(b->kind)) return;
    const std::optional<std::uint32_t> target = rally_target(world, *game.selected_building, *b);
    if (!target) return;
    const auto [tx, ty] = cell_centre(view, world, *target);
    if (!f.left_of_sidebar(tx)) return;
    const auto [bx, by] = building_centre(view, world, *b);
    push_arrow(out, bx, by, tx, ty);
}

// Expects game.placement to be set. The zone dots come first and the footprint after them, so its
// coloured cells stay visible where both fall on one tile.
void placement_preview(const Morvane& game, const World& world, const IsoView& view, const Frame& f,
                       std::vector<Overlay>& out) {
    const auto kind = static_cast<BuildingKind>(*game.placement);
    const katalog::Entry& entry = katalog::building_entry(kind);
    const std::uint32_t cells = tile_count(world);
    const std::uint32_t mw = world.nav.width;
    // 1. The build zone around every own building, each cell once.
    std::vector<std::uint8_t> seen(cells, 0);
    for (const auto& [id, b, owner] : world.ecs.collect2<parts::Building, parts::Owner>()) {
        // Besides skipping foreign buildings, this guards the divisions below: on a map of width 0
        // there are no cells, so each origin fails the test before it is divided by mw.
        if (owner.player != 0 || b.origin >= cells) continue;
        const katalog::Entry& own = katalog::building_entry(b.kind);
        const std::int64_t col = b.origin % mw;
        const std::int64_t row = b.origin / mw;
        // The zone reaches 6 tiles beyond the footprint on each side. A building 3 wide and 2 high
        // at column 10, row 10 covers columns 4 to 18 and rows 4 to 17. The lower bounds are cut
        // at 0 here, the upper ones by the test inside.
        for (std::int64_t r = std::max<std::int64_t>(row - 6, 0); r <= row + own.height + 5; ++r) {
            for (std::int64_t c = std::max<std::int64_t>(col - 6, 0); c <= col + own.width + 5; ++c) {
                if (c >= mw || r >= world.nav.height) continue;
                const auto cell = static_cast<std::uint32_t>(r * mw + c);
                // The marks are shared by all buildings of the loop, so overlapping zones do not
                // put several dots on one cell.
                if (seen[cell] != 0) continue;
                seen[cell] = 1;
                // A cell missing from the cost grid counts as 0 and gets no dot. The costs
                // accepted here are the same two the footprint test below accepts, so a dotted
                // cell is also one that can carry part of the building.
                const std::uint8_t cost = cell < world.nav.cells.size() ? world.nav.cells[cell] : 0;
                if (cost != 1 && cost != 2) continue;
                const auto [x, y] = cell_centre(view, world, cell);
                if (f.left_of_sidebar(x)) out.push_back(rect_item(x - 1, y - 1, 3, 3, farbe::kZoneGreen));
            }
        }
    }
    // 2. The hover cell.
    const auto [px, py] = game.pointer;
    // The pick is the nearest tile, so a pointer beyond the map's border still yields one. None
    // means a map without tiles, which also makes the divisions by mw further down sound.
    const std::optional<std::uint32_t> hover = hover_tile(world, view, px, py);
    if (!hover) return;
    // 3. The footprint.
    const auto footprint = build::footprint_tiles(world.nav, *hover, entry.width, entry.height);
    // Without a footprint there is no list of cells to tint, so one larger square on the hover
    // cell alone shows that the building cannot stand here.
    if (!footprint) {
        const auto [x, y] = cell_centre(view, world, *hover);
        if (f.left_of_sidebar(x)) out.push_back(rect_item(x - 3, y - 3, 7, 7, farbe::kPlacementBad));
    } else {
        bool ok = std::all_of(footprint->begin(), footprint->end(), [&](std::uint32_t cell) {
            const std::uint8_t cost = cell < world.nav.cells.size() ? world.nav.cells[cell] : 0;
            return cost == 1 || cost == 2;
        });
        // The colour says what a click here does. The building waiting for its
        // place is paid for already, so the credits play no part: only the ground
        // and the nearness of an own building, which the rules test.
        ok = ok && build::near_own_building(world, 0, *hover);
        const std::uint32_t colour = ok ? farbe::kPlacementOk : farbe::kPlacementBad;
        const std::int64_t k = view.grid.tile_height / 2;
        // Starts as an inside-out box that each cell widens. If left is still INT64_MAX after the
        // loop, no cell was on the map and there is nothing to frame.
        std::int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
        for (std::uint32_t cell : *footprint) {
            if (cell >= cells) continue;
            const auto [x, y] = cell_centre(view, world, cell);
            out.push_back(rect_item(x - 2, y - 2, 5, 5, colour));
            left = std::min(left, x - k);
            right = std::max(right, x + k);
            top = std::min(top, y - k);
            bottom = std::max(bottom, y + k);
        }
        // The frame is cut at the sidebar's edge, and it is left out when nothing of it remains to
        // the left of that edge.
        if (left != INT64_MAX && std::min(right, f.edge) > left && bottom > top) {
            push_frame(out, clamp32(std::max<std::int64_t>(left, 0)), clamp32(std::max<std::int64_t>(top, 0)),
                       clamp32(std::min(right, f.edge)), clamp32(bottom), colour, 2);
        }
    }
    // 4. The exit arrow of a production building.
    if (!katalog::produces_units(kind) || *hover >= cells) return;
    // The building does not exist yet, so its exit is worked out from the hover tile and the
    // catalogue's size and exit side, not from a Building part as in rally_target.
    const std::optional<std::uint32_t> exit =
        build::exit_tile(world.nav, *hover, entry.width, entry.height, entry.exit_side);
    if (!exit || *exit >= cells) return;
    // The same centre rule as in building_centre, written out for the hover tile.
    const auto [fx, fy] = view.tile_center_on_image(static_cast<std::int32_t>(*hover % mw + entry.width / 2),
                                                    static_cast<std::int32_t>(*hover / mw + entry.height / 2));
    const auto [ex, ey] = cell_centre(view, world, *exit);
    // Both ends must lie left of the sidebar; the arrow is dropped rather than cut short.
    if (f.left_of_sidebar(fx) && f.left_of_sidebar(ex)) push_arrow(out, fx, fy, ex, ey);
}

// Paints into the minimap's bytes, four to a pixel and one pixel to a tile, so it has to run
// before they are packed into an image.
void camera_outline(const IsoView& view, const Frame& f, std::uint32_t mw, std::uint32_t mh,
                    std::vector<std::uint8_t>& pixels) {
    if (mw == 0 || mh == 0) return;
    const std::int32_t right = clamp32(std::max<std::int64_t>(f.edge, 0));
    const std::int32_t bottom = clamp32(f.h);
    // The corners are those of the playing field, without the strip under the sidebar. On the
    // slanted grid the visible field is not upright in tile space, so the outline is the smallest
    // upright rectangle that holds its four corners.
    const std::array<std::pair<float, float>, 4> corners{view.tile_fract_at(0, 0), view.tile_fract_at(right, 0),
                                                         view.tile_fract_at(0, bottom),
                                                         view.tile_fract_at(right, bottom)};
    float cmin = corners[0].first, cmax = cmin, rmin = corners[0].second, rmax = rmin;
    for (const auto& [c, r] : corners) {
        cmin = std::min(cmin, c);
        cmax = std::max(cmax, c);
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
    }
    // Brings a bound onto the map: on one 64 wide, -4 becomes 0 and 71 becomes 63. std::clamp
    // needs its upper limit not to be below the lower one, which the early return for empty sides
    // guarantees.
    const auto clamp_to = [](float v, std::uint32_t n) {
        return static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(engine_core::saturating_cast<std::int64_t>(v), 0, std::int64_t{n} - 1));
    };
    const std::uint32_t c0 = clamp_to(std::floor(cmin), mw), c1 = clamp_to(std::ceil(cmax), mw);
    const std::uint32_t r0 = clamp_to(std::floor(rmin), mh), r1 = clamp_to(std::ceil(rmax), mh);
    const auto paint = [&](std::uint32_t x, std::uint32_t y) {
        // Pixel (3, 2) on a map 64 wide starts at byte (2 * 64 + 3) * 4 = 524. A pixel whose last
        // byte lies outside the buffer is skipped.
        const std::size_t i = (std::size_t{y} * mw + x) * 4;
        if (i + 3 >= pixels.size()) return;
        pixels[i] = 236;
        pixels[i + 1] = 242;
        pixels[i + 2] = 248;
        pixels[i + 3] = 255;
    };
    for (std::uint32_t x = c0; x <= c1; ++x) {
        paint(x, r0);
        paint(x, r1);
    }
    for (std::uint32_t y = r0; y <= r1; ++y) {
        paint(c0, y);
        paint(c1, y);
    }
}

// Joins four bytes into one 32-bit value through rgba. Bytes left over after the last whole pixel
// are dropped by the division.
std::vector<std::uint32_t> packed(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint32_t> px(bytes.size() / 4);
    for (std::size_t i = 0; i < px.size(); ++i) {
        px[i] = rgba(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]);
    }
    return px;
}

// Expects game.match_ground to be set, which sidebar checks. The map goes left and the power gauge
// right, both 224 pixels high from y 12.
void minimap_and_power(Morvane& game, const World& world, const Frame& f, std::vector<Overlay>& out) {
    const std::int32_t w = clamp32(f.w);
    out.push_back(rect_item(w - 270, 10, 228, 228, farbe::kDivider));
    // Must stay ahead of minimap_pixels, which reads game.visible and game.explored.
    sicht_pflegen(game, world);
    std::vector<std::uint8_t> pixels = look::minimap_pixels(*game.match_ground, world, game.visible, game.explored);
    if (game.last_view) camera_outline(*game.last_view, f, game.match_ground->width, game.match_ground->height, pixels);
    Overlay::Image image;
    image.pixels = packed(pixels);
    image.x = w - 268;
    image.y = 12;
    image.width = 224;
    image.height = 224;
    // The picture has one pixel per tile of the ground, while width and height above give its
    // fixed square of 224 on the screen.
    image.image_width = game.match_ground->width;
    image.image_height = game.match_ground->height;
    out.push_back(std::move(image));

    const std::int32_t pct = systems::power_supply(world, 0);
    out.push_back(rect_item(w - 34, 12, 16, 224, farbe::kWell));
    if (pct > 0) {
        const EnergyFill fill = energy_fill(pct, 224);
        // The gauge fills from below: its lower end is 12 + 224 = 236, so a fill of 100 starts at
        // y 136. A supply of zero or less leaves the well empty.
        out.push_back(rect_item(w - 34, clamp32(236 - std::int64_t{fill.fill}), 16, fill.fill, fill.colour));
    }
    const auto [px, py] = game.pointer;
    // The same rectangle as the gauge: 16 columns from w - 34 and the 224 rows from 12 to 235. The
    // details open to the left of the minimap, over the playing field.
    if (px >= f.w - 34 && px < f.w - 18 && py >= 12 && py <= 235) {
        const systems::PowerBreakdown power = systems::power_breakdown(world, 0);
        out.push_back(rect_item(w - 464, 12, 176, 60, farbe::kSidebar));
        out.push_back(rect_item(w - 464, 12, 176, 2, farbe::kGold));
        out.push_back(text_item(fmt::format("Erzeugung: {}", power.produced), w - 456, 22, 1, farbe::kGreen));
        out.push_back(text_item(fmt::format("Verbrauch: {}", power.consumed), w - 456, 38, 1, farbe::kRed));
        std::uint32_t colour = farbe::kLight;
        if (power.percent <= 99 && game.energy_warning) {
            // Uses the same beat as power_warning: red while the banner shows, yellow while it is
            // hidden. With the warning switched off the line keeps its normal colour.
            colour = (world.tick / 15) % 2 == 0 ? farbe::kRed : farbe::kYellow;
        }
        out.push_back(text_item(fmt::format("Versorgung: {}%", power.percent), w - 456, 54, 1, colour));
    }
}

// Icons lie in one run from first_cell: units by kind, with the buildings starting 7 cells later.
// Building kind 1 is therefore first_cell + 8. A unit kind of 7 or more would land on a building's
// icon.
std::uint32_t icon_cell(const Morvane& game, bool is_unit, std::uint8_t kind) {
    return game.first_cell + (is_unit ? 0u : 7u) + kind;
}

/// Whether a build row's label, drawn at scale 2 (16 pixels a character) from
/// 231 pixels left of the edge, runs into the status text 60 pixels left of it.
bool label_reaches_status(std::string_view label) {
    // Counts characters, not bytes: in UTF-8 the bytes after a character's first have 10 as their
    // top bits and are left out, so "ü" counts once.
    const auto characters = std::count_if(label.begin(), label.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    // Ten characters leave 231 - 160 = 71 and stay clear; eleven leave 55 and run into the status.
    return 231 - 16 * characters < 64;
}

/// The x of a row's left edge and its top, for item i of the list as laid out.
std::pair<std::int64_t, std::int64_t> row_place(const SidebarLayout& layout, std::int64_t left,
                                                std::size_t i) {
    const auto k = static_cast<std::int64_t>(i - layout.first);
    const std::int64_t column = k % layout.columns;
    return {left + column * (layout.row_width + kColumnGap),
            layout.list_top + k / layout.columns * layout.pitch};
}

void build_list(const Morvane& game, const World& world, const std::vector<BuildRow>& rows,
                const SidebarLayout& layout, const Frame& f, std::vector<Overlay>& out) {
    const std::int32_t w = clamp32(f.w);
    const bool full_rows = layout.columns == 1;
    if (layout.scrolls) {
        // Before the rows: the area takes the wheel under them, and its thumb
        // shows in the gutter right of the second column.
        out.push_back(Overlay::ScrollBar{kBuildListArea, w - 268, clamp32(layout.list_top), 256,
                                         size32(layout.visible_height), game.build_scroll,
                                         size32(layout.content_height)});
    }
    // Without a treasury or a queue the rows are still drawn, just without counts, progress or
    // "bereit".
    const std::optional<EntityId> player = player0_treasury(world);
    const parts::ProductionQueue* queue = player ? world.ecs.get<parts::ProductionQueue>(*player) : nullptr;
    // Walks the window that sidebar_layout chose; the last test keeps it inside rows should the
    // two ever disagree.
    for (std::size_t i = layout.first; i < layout.first + layout.shown && i < rows.size(); ++i) {
        const BuildRow& row = rows[i];
        const auto [x64, y64] = row_place(layout, std::int64_t{w} - 268, i);
        const std::int32_t x = clamp32(x64);
        const std::int32_t y = clamp32(y64);
        const auto rw = static_cast<std::uint32_t>(layout.row_width);
        const parts::Bauart what = row.what();
        const katalog::Entry& entry = katalog::entry_of(what);
        const bool allowed = systems::darf_bauen(world, 0, row.is_unit, row.kind);
        const std::uint32_t label_colour = allowed ? farbe::kLight : farbe::kGrey;
        const std::uint32_t cost_colour = allowed ? farbe::kGold : farbe::kGrey;
        // The button carries no text of its own, since icon and labels are laid over it
        // separately. Locked rows get one too, so drawing does not decide whether a press counts.
        out.push_back(button_item("", row.id, x, y, rw, size32(layout.row_height)));
        if (full_rows) {
            out.push_back(Overlay::Icon{x + 5, y + 5, 24, icon_cell(game, row.is_unit, row.kind)});
            out.push_back(text_item(std::string(row.label), x + 37, y, 2, label_colour));
            out.push_back(text_item(std::to_string(entry.cost), x + 37, y + 18, 2, cost_colour));
        } else {
            out.push_back(Overlay::Icon{x + 2, y + 2, 22, icon_cell(game, row.is_unit, row.kind)});
            out.push_back(text_item(std::string(row.label), x + 28, y + 3, 1, label_colour));
            out.push_back(text_item(std::to_string(entry.cost), x + 28, y + 14, 1, cost_colour));
        }
        std::size_t count = 0;
        bool ready = false;
        if (queue != nullptr) {
            // Counts this row's orders over the whole queue, including those waiting behind orders
            // of other rows.
            count = static_cast<std::size_t>(std::count_if(queue->entries.begin(), queue->entries.end(),
                                                           [&](const parts::QueueEntry& e) { return e.what == what; }));
            // The first entry with the row's post is the one at the front of that production line.
            // Only if it belongs to this row does the row show progress: with a Kaserne ordered
            // ahead of a Kraftwerk, the first gets the bar and the second just "x1".
            const auto head = std::find_if(queue->entries.begin(), queue->entries.end(),
                                           [&](const parts::QueueEntry& e) { return e.post == entry.post; });
            if (head != queue->entries.end() && head->what == what) {
                // An entry that needs no ticks goes to the other branch, so the division below
                // never has zero under it.
                if (head->steps < entry.build_ticks) {
                    const float share = static_cast<float>(head->steps) /
                                        static_cast<float>(entry.build_ticks) *
                                        static_cast<float>(rw);
                    const auto fill = engine_core::saturating_cast<std::uint32_t>(share);
                    if (fill > 0) {
                        // The bar sits under the button in the gap before the next row. In two
                        // columns that is 25 + 2 pixels of the 28 a line takes.
                        out.push_back(rect_item(x, clamp32(y64 + layout.row_height), fill,
                                                full_rows ? 4 : 2, farbe::kProgressBlue));
                    }
                } else {
                    // A finished building waits at the front until it is placed. A unit does not
                    // wait for a place, so its row keeps showing the count.
                    ready = !row.is_unit;
                }
            }
        }
        std::string status;
        std::uint32_t status_colour = farbe::kLight;
        // One status per row, in this order of rank: locked, ready, count. A finished building
        // with two more behind it reads "bereit", not "x3".
        if (!allowed) {
            status = "gesperrt";
            status_colour = farbe::kGrey;
        } else if (ready) {
            status = "bereit";
            status_colour = farbe::kGreen;
        } else if (count > 0) {
            status = fmt::format("x{}", count);
        }
        if (status.empty()) continue;
        if (full_rows) {
            // A long label reaches the status column at scale 2; its status then
            // stands on the cost line, which is short, so the two never overlap.
            const std::int32_t status_y = label_reaches_status(row.label) ? y + 22 : y + 5;
            out.push_back(text_item(status, w - 60, status_y, 1, status_colour));
        } else {
            // Right-aligned on the cost line, whose four digits end well before it.
            const auto width =
                static_cast<std::int64_t>(6 * engine_render::text::char_count(status));
            // At 6 pixels a character "gesperrt" is 48 wide; in a row of 123 it starts at 123 - 3
            // - 48 = 72.
            out.push_back(text_item(status, clamp32(x64 + layout.row_width - 3 - width), y + 14, 1,
                                    status_colour));
        }
    }
}

// The empty well is drawn in any case, even when max is zero or less and no share can be worked
// out.
void health_bar(const parts::Health& health, std::int32_t w, std::int32_t y, std::vector<Overlay>& out) {
    out.push_back(rect_item(w - 268, y, 256, 12, farbe::kWell));
    if (health.max <= 0) return;
    const std::int64_t hp = std::max(health.hp, 0);
    // hp is held in 64 bits, so the product cannot overflow. 60 of 200 gives 76 of 256 pixels.
    // Very little health can round down to 0, and then no bar is drawn.
    const std::int64_t fill = hp * 256 / health.max;
    if (fill <= 0) return;
    const std::int64_t q = hp * 1000 / health.max;
    // Works in thousandths: below 250 is red, up to and including 500 yellow, above that green.
    // Exactly half health is therefore still yellow.
    const std::uint32_t colour = q < 250 ? farbe::kRed : q < 501 ? farbe::kYellow : farbe::kGreen;
    out.push_back(rect_item(w - 268, y, size32(fill), 12, colour));
}

// The list must not be empty, as its first entry sets the stance the others are compared with. A
// unit without a Stance part counts as kAngriff, for the comparison as well.
void stance_line(const std::vector<EntityId>& selected, const World& world, std::int32_t w,
                 std::int32_t y, std::vector<Overlay>& out) {
    const auto stance_of = [&](EntityId id) -> std::uint8_t {
        const parts::Stance* s = world.ecs.get<parts::Stance>(id);
        return s == nullptr ? parts::kAngriff : s->stance;
    };
    const std::uint8_t first = stance_of(selected.front());
    const bool same = std::all_of(selected.begin(), selected.end(),
                                  [&](EntityId id) { return stance_of(id) == first; });
    const std::string_view name = first < kStanceNames.size() ? kStanceNames[first] : std::string_view("?");
    const std::string text = same ? fmt::format("Stellung: {}", name) : std::string("Stellung: gemischt");
    out.push_back(text_item(text, w - 268, y, 1, farbe::kLight));
}

// Units come before a selected building. A single living unit gets icon, name, health and stance,
// while several get a count and their common stance. The offsets from g must stay within the 102
// pixels that sidebar_layout reserves.
void selection_panel(const Morvane& game, const World& world, std::int64_t g, const Frame& f,
                     std::vector<Overlay>& out) {
    const std::int32_t w = clamp32(f.w);
    const std::int32_t gy = clamp32(g);
    // The selection keeps units that died since; the panel shows the living only.
    std::vector<EntityId> selected;
    std::copy_if(game.selection.begin(), game.selection.end(), std::back_inserter(selected),
                 [&](EntityId id) { return world.ecs.is_alive(id); });
    // If the one selected entity lacks a Unit or Health part, it falls through to the plain count
    // below.
    if (selected.size() == 1) {
        const EntityId id = selected.front();
        const parts::Unit* unit = world.ecs.get<parts::Unit>(id);
        const parts::Health* health = world.ecs.get<parts::Health>(id);
        if (unit != nullptr && health != nullptr) {
            out.push_back(Overlay::Icon{w - 268, gy + 48, 24, icon_cell(game, true, parts::byte_of(unit->kind))});
            out.push_back(text_item(std::string(parts::display_name(unit->kind)), w - 236, gy + 52, 1, farbe::kGold, true));
            health_bar(*health, w, gy + 76, out);
            stance_line(selected, world, w, gy + 94, out);
            return;
        }
    }
    if (!selected.empty()) {
        out.push_back(text_item(fmt::format("{} Einheiten", selected.size()), w - 268, gy + 52, 1,
                                farbe::kGold, true));
        stance_line(selected, world, w, gy + 76, out);
        return;
    }
    if (game.selected_building) {
        const parts::Building* b = world.ecs.get<parts::Building>(*game.selected_building);
        const parts::Health* health = world.ecs.get<parts::Health>(*game.selected_building);
        if (b != nullptr && health != nullptr) {
            out.push_back(Overlay::Icon{w - 268, gy + 48, 24, icon_cell(game, false, parts::byte_of(b->kind))});
            out.push_back(text_item(std::string(parts::display_name(b->kind)), w - 236, gy + 52, 1, farbe::kGold, true));
            health_bar(*health, w, gy + 76, out);
            return;
        }
    }
    out.push_back(text_item("Nichts ausgewählt", w - 268, gy + 48, 1, farbe::kGrey, true));
}

// Looks in the first side report alone. A missing report or an unknown name reads as 0, so the
// counters show a number in either case.
std::int64_t stat(const std::vector<app::SideReport>& sides, std::string_view name) {
    if (sides.empty()) return 0;
    for (const auto& [key, value] : sides.front().tallies) {
        if (key == name) return value;
    }
    return 0;
}

// Takes the game as changeable because the minimap step hands it to sicht_pflegen. The background
// goes in first, since the later items lie on it.
void sidebar(Morvane& game, const World& world, const Frame& f, std::vector<Overlay>& out) {
    const std::vector<app::SideReport> sides = game.sides(world);
    const std::int32_t w = clamp32(f.w);
    out.push_back(rect_item(w - 280, 0, 280, size32(f.h), farbe::kSidebar));
    out.push_back(rect_item(w - 280, 0, 2, size32(f.h), farbe::kGold));
    std::int64_t h = 0;
    if (game.match_ground) {
        minimap_and_power(game, world, f, out);
        // The height taken by the minimap block. sidebar_layout starts from the same 252, and the
        // two must change together or the headings and the list drift apart.
        h = 252;
    }
    std::uint8_t list_kind = game.build_list_kind;
    if (game.selected_building) {
        const parts::Building* b = world.ecs.get<parts::Building>(*game.selected_building);
        // A selected building replaces the game's own list kind. When it no longer exists, 255
        // matches no case in build_rows and the list stays empty, instead of falling back to
        // another building's rows.
        list_kind = b != nullptr ? parts::byte_of(b->kind) : 255;
    }
    const std::vector<BuildRow> rows = build_rows(list_kind);
    const SidebarLayout layout =
        sidebar_layout(f.h, game.match_ground.has_value(), rows.size(), game.build_scroll);

    const std::int32_t hy = clamp32(h);
    const std::string credits = fmt::format("Credits: {}", stat(sides, "credits"));
    const std::string units = fmt::format("Einheiten: {}", stat(sides, "units"));
    const std::string buildings = fmt::format("Gebäude: {}", stat(sides, "buildings"));
    // The closed-up heading ends at hy + 55 and the normal one at hy + 111; the list starts at 58
    // or 116 to suit. Changing these offsets means changing list_top in sidebar_layout.
    if (layout.compact_counts) {
        out.push_back(text_item(credits, w - 268, hy + 3, 2, farbe::kGold));
        out.push_back(text_item(units, w - 268, hy + 23, 1, farbe::kGrey));
        out.push_back(text_item(buildings, w - 140, hy + 23, 1, farbe::kGrey));
        out.push_back(text_item("BAUEN", w - 268, hy + 34, 1, farbe::kGold, true));
        out.push_back(rect_item(w - 268, hy + 54, 256, 1, farbe::kDivider));
    } else {
        out.push_back(text_item(credits, w - 268, hy + 12, 3, farbe::kGold));
        out.push_back(text_item(units, w - 268, hy + 44, 1, farbe::kGrey, true));
        out.push_back(text_item(buildings, w - 268, hy + 64, 1, farbe::kGrey, true));
        out.push_back(rect_item(w - 268, hy + 84, 256, 1, farbe::kDivider));
        out.push_back(text_item("BAUEN", w - 268, hy + 92, 1, farbe::kGold, true));
        out.push_back(rect_item(w - 268, hy + 110, 256, 1, farbe::kDivider));
    }
    build_list(game, world, rows, layout, f, out);

    const std::int64_t g = layout.selection;
    out.push_back(text_item("AUSWAHL", w - 268, clamp32(g + 24), 1, farbe::kGold, true));
    out.push_back(rect_item(w - 268, clamp32(g + 42), 256, 1, farbe::kDivider));
    selection_panel(game, world, g, f, out);

    // The hint normally uses the bottom strip above the help lines. In the closed-up layout the
    // selection section fills that strip, so the hint moves to the lower left of the playing
    // field.
    if (game.placement) {
        const std::string_view name = parts::display_name(static_cast<BuildingKind>(*game.placement));
        std::string hint = fmt::format("Bauen: {} ins Feld klicken", name);
        if (layout.hint_over_map) {
            out.push_back(text_item(std::move(hint), 8, clamp32(f.h - 20), 1, farbe::kGold));
        } else {
            out.push_back(text_item(std::move(hint), w - 268, clamp32(f.h - 70), 1, farbe::kGold));
        }
    }
    // The offsets are measured from the bottom and stay within the 70 pixels that fits_above_help
    // keeps free.
    if (!layout.help_lines) return;
    constexpr std::array<std::pair<std::string_view, std::int32_t>, 4> kHelp{{
        {"Linksklick wählt, Ziehen zieht Rahmen", 56},
        {"Rechtsklick gibt Ziel, s die Stellung", 44},
        {"Bauknopf, dann ins Feld klicken", 32},
        {"Ziffern rufen Gruppen, Strg ordnet zu", 20},
    }};
    for (const auto& [text, up] : kHelp) {
        out.push_back(text_item(std::string(text), w - 268, clamp32(f.h - up), 1, farbe::kGrey));
    }
}

// Draws nothing until the match is decided. From then on every outcome other than Won is passed on
// as a draw, and ending_word may still give no text.
void result_banner(Morvane& game, const World& world, const Frame& f, std::vector<Overlay>& out) {
    const app::Outcome outcome = game.outcome(world);
    if (!outcome.decided()) return;
    revidaror::hud::MatchEnd end;
    end.kind = outcome.kind == app::Outcome::Kind::Won ? revidaror::hud::MatchEnd::Kind::Won
                                                       : revidaror::hud::MatchEnd::Kind::Drawn;
    end.winner = outcome.winner;
    const std::optional<std::string> text = revidaror::hud::ending_word(
        end, [](engine_core::ids::PlayerId p) { return fmt::format("Sieger: Spieler {}", p); }, "Unentschieden");
    if (!text) return;
    out.push_back(Overlay::Bar{0, clamp32(f.h / 2 - 10), size32(f.w), 32});
    out.push_back(text_item(*text, 8, clamp32(f.h / 2 - 6), 3, farbe::kLight));
}

void pause_panel(const Morvane& game, std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out) {
    // A scale whose panel the window cannot hold would push "Beenden" off screen.
    const std::int64_t m = pause_scale(game.ui_scale, width, height);
    const PanelArea area = draw_panel(static_cast<std::uint32_t>(m), width, height, out, "PAUSE",
                                      clamp32(640 * m), clamp32(480 * m));
    // Centres the column of buttons, which is 420 wide per unit of scale.
    const std::int64_t bx = area.x + area.width / 2 - 420 * m / 2;
    // Three buttons of 60 at steps of 80 take 2 * 80 + 60 = 220 in height. In a panel 480 high at
    // scale 1 they start 130 below its top. A panel that is too low starts them at its upper edge
    // instead of above it.
    const std::int64_t by = area.y + std::max<std::int64_t>(area.height - 220 * m, 0) / 2;
    const std::array<std::pair<std::string_view, std::uint32_t>, 3> buttons{
        {{"Weiter", kPauseResume}, {"Optionen", kPauseOptions}, {"Beenden", kPauseQuit}}};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        out.push_back(button_item(std::string(buttons[i].first), buttons[i].second, clamp32(bx),
                                  clamp32(by + 80 * m * static_cast<std::int64_t>(i)), size32(420 * m), size32(60 * m)));
    }
}

}  // namespace

// The test asks for the same panel size that pause_panel draws, so a change to the buttons there
// has to be repeated in these numbers.
std::int32_t pause_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height) {
    // Three buttons 420 pixels wide per unit of scale, 220 high with their gaps.
    return fitting_scale(ui_scale, width, height, [&](std::int64_t m) {
        const PanelArea area = panel_area(m, width, height, clamp32(640 * m), clamp32(480 * m));
        return area.width >= 420 * m && area.height >= 220 * m;
    });
}

// The order of the ids is the order on screen. Kinds without a case produce nothing and get an
// empty list, which sidebar_layout also accepts.
std::vector<BuildRow> build_rows(std::uint8_t building_kind) {
    std::vector<std::uint32_t> ids;
    switch (building_kind) {
        case parts::byte_of(BuildingKind::Basis): ids = {4, 5, 6, 7, 8, 9, 13, 14}; break;
        case parts::byte_of(BuildingKind::Kaserne): ids = {2, 3, 10}; break;
        case parts::byte_of(BuildingKind::Waffenfabrik): ids = {1, 11, 12}; break;
        default: break;
    }
    std::vector<BuildRow> rows;
    for (std::uint32_t id : ids) rows.push_back(kBuildTable[id - 1]);
    return rows;
}

// Takes ids from outside, so 0 and anything above 14 give none instead of reading beside the
// table.
std::optional<BuildRow> build_row(std::uint32_t id) {
    if (id < 1 || id > kBuildTable.size()) return std::nullopt;
    return kBuildTable[id - 1];
}

// Tries three layouts from roomy to tight and returns the first that fits. With the minimap and 8
// rows, one column needs a height of 866: 368 + 320 + 108 + 70. Two columns need 658, and below
// that the closed-up form is used, which scrolls if even that is too short.
SidebarLayout sidebar_layout(std::int64_t height, bool minimap, std::size_t rows,
                             std::uint32_t scroll) {
    const std::int64_t top = minimap ? 252 : 0;
    const auto n = static_cast<std::int64_t>(rows);
    SidebarLayout l;
    l.shown = rows;
    // The selection section reaches 102 below its reference line; the placement
    // hint and the help lines take the bottom 70 pixels.
    const auto fits_above_help = [&](std::int64_t selection) {
        return selection + 102 + 6 <= height - 70;
    };
    l.list_top = top + 116;
    l.selection = l.list_top + 40 * n;
    if (fits_above_help(l.selection)) return l;

    l.columns = 2;
    l.row_width = kHalfRowWidth;
    l.row_height = 25;
    l.pitch = 28;
    // Rounded up, so an odd last row still gets a line: 7 rows make 4 lines.
    const std::int64_t lines = (n + 1) / 2;
    l.selection = l.list_top + l.pitch * lines;
    if (fits_above_help(l.selection)) return l;

    // Closed up: the heading of the selection 3 pixels under the last row's
    // progress bar, the section ending at the frame's bottom edge.
    l.compact_counts = true;
    l.help_lines = false;
    l.hint_over_map = true;
    l.list_top = top + 58;
    const std::int64_t lowest = height - 104;
    // Solves the formula for l.selection below for the number of lines that keeps it at or above
    // lowest. At height 450 with the minimap that is (346 + 21 - 310) / 28 = 2. At least one line
    // remains, even if the section then runs past the bottom.
    const std::int64_t room = std::max<std::int64_t>((lowest + 21 - l.list_top) / l.pitch, 1);
    const std::int64_t shown_lines = std::min(lines, room);
    l.selection = l.list_top + l.pitch * shown_lines - 21;
    // Also the way out for an empty list, where both are 0. From here on shown_lines is smaller
    // than lines, so the clamp below has a valid range.
    if (shown_lines == lines) return l;
    l.scrolls = true;
    l.visible_height = l.pitch * shown_lines;
    l.content_height = l.pitch * lines;
    const std::int64_t first_line =
        std::clamp<std::int64_t>((scroll + l.pitch / 2) / l.pitch, 0, lines - shown_lines);
    l.first = static_cast<std::size_t>(2 * first_line);
    // The last line may hold a single row: with 7 rows, two lines shown and first_line 2, three
    // rows are left, not four.
    l.shown = static_cast<std::size_t>(std::min(2 * shown_lines, n - 2 * first_line));
    return l;
}

// The order of the calls is the order of the layers. Markers come before the sidebar so that it
// covers what spills over its edge, and the pause screens come last.
void hud_overlay(Morvane& game, const World& world, std::uint32_t width, std::uint32_t height,
                 std::vector<Overlay>& out) {
    const Frame f{width, height, std::int64_t{width} - 280};
    if (game.last_view) {
        const IsoView view = *game.last_view;
        selection_rings(game, world, view, f, out);
        if (game.show_group_numbers) group_numbers(game, world, view, f, out);
        if (game.energy_warning) power_warning(world, f, out);
    }
    // Needs no view, since the drag start and the pointer are both image points already.
    if (game.drag_start) drag_box(game, f, out);
    if (game.last_view) {
        rally_arrow(game, world, *game.last_view, f, out);
        if (game.placement) placement_preview(game, world, *game.last_view, f, out);
    }
    sidebar(game, world, f, out);
    result_banner(game, world, f, out);
    // The options screen replaces the pause panel while it is open, so the two never share a
    // frame. An open options flag draws nothing unless the game is paused.
    if (game.paused && game.options_open) {
        draw_controls(game, width, height, out);
    } else if (game.paused) {
        pause_panel(game, width, height, out);
    }
}

}  // namespace morvane::game
