/*
 * Checks the HUD as a list of drawing items, without rendering a picture. Most tests build a small
 * world, set selection, view or pause fields on the shared game object, call overlay and search
 * the resulting list for texts, rectangles and buttons at exact pixel positions. Others call the
 * drawing helpers and the layout function directly. Because the game object outlives a test,
 * hud_game resets it at the start, and several tests also clear fields they set before they end. A
 * list that is used again is cleared first, so that an item of an earlier frame cannot satisfy a
 * lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/sim/nav.hpp"
#include "spiele/morvane/game/hud.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"
#include "spiele/morvane/game/tests/widgets_fixture.hpp"
#include "spiele/morvane/game/zeichnen.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/revidaror/hud.hpp"

namespace morvane::testing {
namespace {

using engine_render::text::Overlay;
using engine_render::text::rgba;

// Each call hands out the same object after a reset, so a reference from an earlier call sees the
// reset too. The text scale is set here because the tests compare exact pixel positions.
game::Morvane& hud_game() {
    game::Morvane& g = reset_input_side(shared_game());
    g.ui_scale = 0;
    return g;
}

// Copies the strings in drawing order, so the result stays valid after the item list is cleared.
// Labels of buttons are not included, as those are items of another kind.
std::vector<std::string> texts(const std::vector<Overlay>& items) {
    std::vector<std::string> out;
    for (const Overlay& item : items) {
        if (const auto* t = item.as<Overlay::Text>()) out.push_back(t->text);
    }
    return out;
}

// Returns the first text item that equals the name exactly, or null when there is none. The
// pointer leads into the given list and must not be used once that list is cleared or grows.
const Overlay::Text* text_named(const std::vector<Overlay>& items, std::string_view name) {
    for (const Overlay& item : items) {
        if (const auto* t = item.as<Overlay::Text>(); t != nullptr && t->text == name) return t;
    }
    return nullptr;
}

// Compares whole strings, so "Einheiten: 2" and "2 Einheiten" are different finds: the first is
// the player's total, the second the selection.
bool has(const std::vector<std::string>& all, std::string_view text) {
    return std::find(all.begin(), all.end(), text) != all.end();
}

TEST(HudDrawing, FramesArrowsAndEnergy) {
    std::vector<Overlay> out;
    // The four numbers are two corners, left, top, right and bottom. A box without width or
    // without height adds nothing.
    game::push_frame(out, 0, 0, 0, 10, 1, 2);
    game::push_frame(out, 0, 0, 10, 0, 1, 2);
    EXPECT_TRUE(out.empty());
    // From (5, 5) to (8, 25) the box is 3 wide and 20 high. The thickness of 9 is cut to the 3
    // pixels available, so the bottom edge starts at 25 - 3 = 22 and the right edge at 8 - 3 = 5.
    game::push_frame(out, 5, 5, 8, 25, 7, 9);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], Overlay(Overlay::Rect{5, 5, 3, 3, 7}));
    EXPECT_EQ(out[1], Overlay(Overlay::Rect{5, 22, 3, 3, 7}));
    EXPECT_EQ(out[3], Overlay(Overlay::Rect{5, 5, 3, 20, 7}));

    out.clear();
    // Three pixels are too short for an arrow, so nothing is drawn, not even a tip.
    game::push_arrow(out, 0, 0, 3, 0);
    EXPECT_TRUE(out.empty());
    game::push_arrow(out, 0, 0, 11, 0);  // too short for a shaft: two barbs and the tip
    EXPECT_EQ(out.size(), 9u);
    // The tip is a 5 x 5 square centred on the end point: 11 - 2 = 9 across and 0 - 2 = -2 down.
    EXPECT_EQ(out.back(), Overlay(Overlay::Rect{9, -2, 5, 5, game::farbe::kAmber}));
    out.clear();
    game::push_arrow(out, 0, 0, 0, 30);
    // Four shaft dots come first, then the nine squares of the head. The first dot is 3 x 3 around
    // (0, 6), six pixels along the arrow.
    EXPECT_EQ(out.size(), 4u + 9u);
    EXPECT_EQ(out[0], Overlay(Overlay::Rect{-1, 5, 3, 3, game::farbe::kAmber}));

    struct Case {
        std::int32_t percent;
        game::EnergyFill fill;
    };
    // The percentage is held between 0 and 100 and the width is cut to whole pixels: 99 percent of
    // 224 is 221.76, drawn as 221. The colour is green at 100, yellow from 50 to 99 and red below
    // that; the cases sit on both sides of each limit.
    for (const Case& c : {Case{200, {224, game::farbe::kGreen}}, Case{100, {224, game::farbe::kGreen}},
                          Case{99, {221, game::farbe::kYellow}}, Case{50, {112, game::farbe::kYellow}},
                          Case{49, {109, game::farbe::kRed}}, Case{-5, {0, game::farbe::kRed}}}) {
        EXPECT_EQ(game::energy_fill(c.percent, 224), c.fill) << c.percent;
    }
}

TEST(HudDrawing, BannerWordAndKindLookup) {
    using revidaror::hud::MatchEnd;
    const auto winner = [](engine_core::ids::PlayerId p) { return "P" + std::to_string(p); };
    EXPECT_EQ(revidaror::hud::ending_word({MatchEnd::Kind::Running, 0}, winner, "draw"), std::nullopt);
    EXPECT_EQ(revidaror::hud::ending_word({MatchEnd::Kind::Won, 3}, winner, "draw"), "P3");
    // A draw gives the draw word even though a player number is set; the winner function matters
    // only for a won match.
    EXPECT_EQ(revidaror::hud::ending_word({MatchEnd::Kind::Drawn, 3}, winner, "draw"), "draw");
    // The name "shot" stands in the table twice to show that the first entry wins. The lookup is
    // case-sensitive, so "Shot" finds nothing.
    const std::pair<std::string_view, int> table[] = {{"shot", 1}, {"hit", 2}, {"shot", 3}};
    EXPECT_EQ(revidaror::hud::sound_for_kind<int>("shot", table), 1);
    EXPECT_EQ(revidaror::hud::sound_for_kind<int>("Shot", table), std::nullopt);
}

TEST(Hud, BuildListsFollowTheSelectedBuilding) {
    // Collects the ids in row order. The vectors are compared as they stand, so a changed order
    // fails as well as a missing row.
    const auto ids = [](std::uint8_t kind) {
        std::vector<std::uint32_t> out;
        for (const game::BuildRow& row : game::build_rows(kind)) out.push_back(row.id);
        return out;
    };
    EXPECT_EQ(ids(0), (std::vector<std::uint32_t>{4, 5, 6, 7, 8, 9, 13, 14}));
    EXPECT_EQ(ids(2), (std::vector<std::uint32_t>{2, 3, 10}));
    EXPECT_EQ(ids(4), (std::vector<std::uint32_t>{1, 11, 12}));
    // A kind that builds nothing and a byte as high as 255 both give an empty list rather than an
    // error.
    EXPECT_TRUE(ids(3).empty());
    EXPECT_TRUE(ids(255).empty());
}

TEST(Hud, SidebarWithoutViewOrMap) {
    game::Morvane& g = hud_game();
    World world = empty_world();
    // This unit has health and the next one has none, which decides below between the panel with
    // name and bar and the plain count.
    const EntityId a = spawn(world, parts::Unit{}, parts::Owner{0}, parts::Position{1.0f, 1.0f}, parts::Stance{1},
                             parts::Health{10, 100});
    const EntityId b = spawn(world, parts::Unit{}, parts::Owner{0}, parts::Position{2.0f, 1.0f}, parts::Stance{1});
    // Player 1 gets a unit and a building too. The totals of player 0 must leave them out, and
    // with both sides still present the match is not over.
    unit(world, 1, 3.0f, 3.0f);
    building(world, 0, 5.0f, 5.0f);
    building(world, 1, 9.0f, 9.0f);
    spawn(world, parts::Treasury{0, 1234, 0, 0});
    g.selection = {a, b};
    std::vector<Overlay> out;
    g.overlay(world, 1280, 720, out);
    // Nothing over the map without a view; the sidebar starts at the top without a map.
    EXPECT_EQ(out[0], Overlay(Overlay::Rect{1000, 0, 280, 720, game::farbe::kSidebar}));
    const auto all = texts(out);
    EXPECT_EQ(text_named(out, "Credits: 1234")->y, 12);
    EXPECT_TRUE(has(all, "Einheiten: 2"));
    EXPECT_TRUE(has(all, "Gebäude: 1"));
    // 116 pixels of head and a gap of 24 make 140. With a map and the base's list the tests
    // further down expect the same sum with 252 and 320 added.
    EXPECT_EQ(text_named(out, "AUSWAHL")->y, 140);
    EXPECT_EQ(text_named(out, "2 Einheiten")->y, 168);
    EXPECT_EQ(text_named(out, "Stellung: Wache")->y, 192);
    EXPECT_EQ(text_named(out, "Ziffern rufen Gruppen, Strg ordnet zu")->y, 700);
    // Neither side has been wiped out, so no banner for a draw may appear.
    EXPECT_FALSE(has(all, "Unentschieden"));

    // One unit with health: icon, name, health bar and the stance line lower down.
    g.selection = {a};
    out.clear();
    g.overlay(world, 1280, 720, out);
    EXPECT_EQ(text_named(out, "Schütze")->x, 1280 - 236);
    EXPECT_EQ(text_named(out, "Stellung: Wache")->y, 210);
    // The bar starts 12 pixels inside the sidebar, at 1000 + 12. With 10 of 100 health its filled
    // part is 25 pixels wide and red.
    EXPECT_NE(std::find(out.begin(), out.end(), Overlay(Overlay::Rect{1012, 192, 25, 12, game::farbe::kRed})),
              out.end());
    // A unit without Health counts as "1 Einheiten"; mixed stances read "gemischt".
    g.selection = {b};
    out.clear();
    g.overlay(world, 1280, 720, out);
    EXPECT_TRUE(has(texts(out), "1 Einheiten"));
    world.ecs.get_mut<parts::Stance>(b)->stance = 2;
    g.selection = {a, b};
    out.clear();
    g.overlay(world, 1280, 720, out);
    EXPECT_TRUE(has(texts(out), "Stellung: gemischt"));
}

// Units that died stay in the selection and the groups; the HUD shows only the
// living: no ring or group number where the dead stood, and the panel counts and
// reads the stances of the rest (a dead unit would read as "Angriff").
TEST(Hud, DeadSelectedUnitsAreNeitherCountedNorDrawn) {
    struct Case {
        int dead;
        std::string_view panel;
        std::size_t drawn;
    };
    // With two dead a single unit with health is left, so the panel shows its name instead of a
    // count. With three dead it reads as if nothing had been selected.
    for (const Case c : {Case{0, "3 Einheiten", 3}, Case{1, "2 Einheiten", 2},
                         Case{2, "Schütze", 1}, Case{3, "Nichts ausgewählt", 0}}) {
        SCOPED_TRACE(c.dead);
        game::Morvane& g = hud_game();
        World world = empty_world();
        world.nav = *engine_sim::nav::NavGrid::filled(16, 16, 1);
        std::vector<EntityId> units;
        for (int i = 0; i < 3; ++i) {
            units.push_back(spawn(world, parts::Unit{}, parts::Owner{0},
                                  parts::Position{6.0f + static_cast<float>(i), 8.0f},
                                  parts::Stance{1}, parts::Health{50, 100}));
        }
        // Rings and group numbers are placed through the last view; without one nothing is drawn
        // over the map.
        g.last_view = view_on(8, 8, 1280, 720);
        g.selection = units;
        g.groups[2] = units;
        g.show_group_numbers = true;
        // Only the entities go. The selection and the group still hold their ids, which is the
        // state the HUD has to cope with.
        for (int i = 0; i < c.dead; ++i)
            ASSERT_TRUE(world.ecs.despawn(units[static_cast<std::size_t>(i)]));
        // A new entity may take a dead unit's slot; it is not the selected unit.
        if (c.dead > 0) unit(world, 0, 2.0f, 2.0f);
        std::vector<Overlay> out;
        g.overlay(world, 1280, 720, out);
        // The dots of a selection ring are recognised by their size of 2 x 2 and their colour.
        // Each living unit has 48, so one dead of three leaves 96.
        const auto dots = std::count_if(out.begin(), out.end(), [](const Overlay& o) {
            const auto* r = o.as<Overlay::Rect>();
            return r != nullptr && r->width == 2 && r->height == 2 &&
                   r->tint == game::farbe::kMarkerBlue;
        });
        EXPECT_EQ(static_cast<std::size_t>(dots), 48 * c.drawn) << "ring dots";
        // The colour is checked along with the text, so that another "2" on the screen is not
        // taken for a group number.
        const auto numbers = std::count_if(out.begin(), out.end(), [](const Overlay& o) {
            const auto* t = o.as<Overlay::Text>();
            return t != nullptr && t->text == "2" && t->tint == game::farbe::kGold;
        });
        EXPECT_EQ(static_cast<std::size_t>(numbers), c.drawn) << "group numbers";
        const auto all = texts(out);
        EXPECT_TRUE(has(all, c.panel));
        EXPECT_EQ(has(all, "Stellung: Wache"), c.drawn > 0);
        // The living units all have the same stance. A mixed reading could come only from a dead
        // unit being asked for its stance.
        EXPECT_FALSE(has(all, "Stellung: gemischt"));
        if (c.dead > 0) {
            EXPECT_FALSE(has(all, "3 Einheiten"));
        }
    }
    // Resets the shared game, whose selection and groups still name entities of worlds that no
    // longer exist.
    hud_game();
}

TEST(Hud, BuildListQueueStates) {
    game::Morvane& g = hud_game();
    World world = builtin_match();
    // Player 0's base: its list shows the buildings with their queue state.
    std::optional<EntityId> kaserne_list;
    for (const auto& [id, building, owner] : world.ecs.collect2<parts::Building, parts::Owner>()) {
        if (owner.player == 0 && building.kind == parts::BuildingKind::Basis) g.selected_building = id;
    }
    ASSERT_TRUE(g.selected_building);
    EntityId player{};
    // The production queue sits on the entity that carries the player's treasury, not on the
    // building, so that entity is looked up first.
    for (const auto& [id, treasury] : world.ecs.collect1<parts::Treasury>()) {
        if (treasury.player == 0) player = id;
    }
    auto& queue = *world.ecs.get_mut<parts::ProductionQueue>(player);
    const std::uint32_t ticks = katalog::building_entry(parts::BuildingKind::Kraftwerk).build_ticks;
    // Two orders of the same building: the first has all its steps done and shows as ready, the
    // second has not begun.
    queue.entries = {{0, parts::Bauart::building(parts::BuildingKind::Kraftwerk), ticks, 0, 0},
                     {0, parts::Bauart::building(parts::BuildingKind::Kraftwerk), 0, 0, 0}};
    // The rows as designed need a tall window (lower ones have their own layout).
    std::vector<Overlay> out;
    g.overlay(world, 1920, 1080, out);
    const auto all = texts(out);
    EXPECT_TRUE(has(all, "bereit"));
    EXPECT_TRUE(has(all, "gesperrt"));
    // No status runs into a label, however long ("Technikzentrum" is locked here);
    // glyphs are 8 pixels a side times the scale.
    for (const Overlay& item : out) {
        const auto* status = item.as<Overlay::Text>();
        if (status == nullptr || status->text != "gesperrt") continue;
        for (const Overlay& other : out) {
            const auto* label = other.as<Overlay::Text>();
            if (label == nullptr || label->scale != 2) continue;
            // Sixteen pixels per glyph at scale 2. The size is in bytes, so a label with an umlaut
            // counts as slightly wider than it is, which makes the check stricter.
            const auto label_width = static_cast<std::int32_t>(16 * label->text.size());
            // The status text is 8 pixels high and its eight glyphs are 64 wide. Strict
            // comparisons let texts touch without counting as an overlap.
            const bool rows_meet = label->y < status->y + 8 && status->y < label->y + 16;
            const bool columns_meet = label->x < status->x + 64 && status->x < label->x + label_width;
            EXPECT_FALSE(rows_meet && columns_meet) << label->text << " under " << status->text;
        }
    }
    // Rows are 40 pixels high and start at 252 + 116 = 368, so 80 more is the third row.
    EXPECT_EQ(text_named(out, "Kraftwerk")->y, 252 + 116 + 80);
    // Eight rows of 40 make the 320, followed by a gap of 24 before the heading.
    EXPECT_EQ(text_named(out, "AUSWAHL")->y, 252 + 116 + 320 + 24);
    EXPECT_EQ(text_named(out, "Basis")->ttf, true);
    // Half done: a progress bar, and "x2" once nothing is ready.
    queue.entries[0].steps = ticks / 2;
    out.clear();
    g.overlay(world, 1920, 1080, out);
    EXPECT_TRUE(has(texts(out), "x2"));
    EXPECT_FALSE(has(texts(out), "bereit"));
    // Repeats the drawing code's arithmetic, with the whole-number halving first and the cut to
    // pixels last. With 301 ticks, for example, 150 / 301 * 256 is 127.57 and gives 127.
    const std::uint32_t fill = static_cast<std::uint32_t>(static_cast<float>(ticks / 2) / static_cast<float>(ticks) * 256.0f);
    EXPECT_NE(std::find(out.begin(), out.end(),
                        Overlay(Overlay::Rect{1652, 252 + 116 + 80 + 34, fill, 4,
                                              game::farbe::kProgressBlue})),
              out.end());
    // The minimap image has the map's size.
    const auto image = std::find_if(out.begin(), out.end(), [](const Overlay& o) { return o.as<Overlay::Image>(); });
    // Checked before the iterator is used. The built-in map is 96 x 96, and the image holds one
    // pixel for each cell.
    ASSERT_NE(image, out.end());
    EXPECT_EQ(image->as<Overlay::Image>()->image_width, 96u);
    EXPECT_EQ(image->as<Overlay::Image>()->pixels.size(), 96u * 96u);
    (void)kaserne_list;
}

// The preview's colour says what a click does: the rules place a finished building
// on buildable ground near an own building, and it is paid for already, so the
// credits left count for nothing.
TEST(Hud, PlacementPreviewColours) {
    game::Morvane& g = hud_game();
    World world = empty_world();
    world.nav = *engine_sim::nav::NavGrid::filled(32, 32, 1);
    parts::Building base;
    // A cell index is row * width + column, here 4 * 32 + 4 = 132 on the 32 wide map.
    base.origin = 4 * 32 + 4;
    spawn(world, std::move(base), parts::Owner{0}, parts::Position{4.0f, 4.0f});
    const katalog::Entry& entry = katalog::building_entry(parts::BuildingKind::Raffinerie);
    // The player gets 100 credits below. The price must be higher, or the test would not show that
    // credits are ignored for a building already paid for.
    ASSERT_GT(entry.cost, 100u);
    parts::ProductionQueue queue;
    // The order is complete and fully paid: its steps equal the build time and the amount paid
    // equals the cost.
    queue.entries.push_back({0, entry.what, entry.build_ticks, entry.cost, 0});
    spawn(world, parts::Treasury{0, 100, 0, 0}, queue);
    g.last_view = view_on(8, 8, 1280, 720);
    g.placement = parts::byte_of(parts::BuildingKind::Raffinerie);
    // Counts square marks by edge length and colour. The preview uses 5 pixels for a footprint
    // cell, 3 for the build zone and 7 for a spot off the map.
    const auto count = [](const std::vector<Overlay>& out, std::uint32_t edge, std::uint32_t colour) {
        return std::count_if(out.begin(), out.end(), [&](const Overlay& o) {
            const auto* r = o.as<Overlay::Rect>();
            return r != nullptr && r->width == edge && r->height == edge && r->tint == colour;
        });
    };
    // Puts the pointer on the middle of a tile as the current view shows it, so the cases below
    // can be written in map cells.
    const auto draw = [&](std::int32_t column, std::int32_t row) {
        const auto [x, y] = g.last_view->tile_center_on_image(column, row);
        g.pointer = {x, y};
        std::vector<Overlay> out;
        g.overlay(world, 1280, 720, out);
        return out;
    };
    const auto cells = static_cast<long>(entry.width * entry.height);
    std::vector<Overlay> out = draw(8, 8);
    EXPECT_EQ(count(out, 5, game::farbe::kPlacementOk), cells) << "buildable ground near the base";
    EXPECT_EQ(count(out, 5, game::farbe::kPlacementBad), 0);
    EXPECT_GT(count(out, 3, game::farbe::kZoneGreen), 0);
    // The whole footprint changes colour together: the expected number of bad marks is again the
    // full cell count.
    out = draw(20, 20);
    EXPECT_EQ(count(out, 5, game::farbe::kPlacementBad), cells) << "too far from the base";
    // Blocks cell (9, 9), which the footprint drawn at (8, 8) covers. One unusable cell makes the
    // entire preview bad.
    world.nav.cells[9 * 32 + 9] = 0;
    out = draw(8, 8);
    EXPECT_EQ(count(out, 5, game::farbe::kPlacementBad), cells) << "a footprint cell not buildable";
    // At the last cell of the map the footprint would run past the edge, so a single larger mark
    // replaces the marks per cell.
    out = draw(31, 31);
    EXPECT_EQ(count(out, 7, game::farbe::kPlacementBad), 1) << "a footprint off the map";
    // The placement and the view live in the shared game and would draw a preview in later tests.
    g.placement.reset();
    g.last_view.reset();
}

TEST(Hud, MarkersBannerAndPause) {
    game::Morvane& g = hud_game();
    World world = empty_world();
    world.nav = *engine_sim::nav::NavGrid::filled(16, 16, 1);
    // Unit and building both belong to player 1, so no other player has anything left and the
    // winner's banner is due.
    const EntityId a = unit(world, 1, 8.0f, 8.0f);
    building(world, 1, 2.0f, 2.0f);
    g.last_view = view_on(8, 8, 1280, 720);
    g.selection = {a};
    g.groups[3] = {a};
    g.show_group_numbers = true;
    // The drag runs to the left and down, from (100, 100) to (90, 140). The box must still come
    // out with its top left corner at (90, 100) and positive sides of 10 and 40.
    g.drag_start = std::pair{100, 100};
    g.pointer = {90, 140};
    std::vector<Overlay> out;
    g.overlay(world, 1280, 720, out);
    const auto [px, py] = g.last_view->point_on_image(8.0f, 8.0f);
    // 48 ring dots come first, then the group number, then the drag box.
    ASSERT_GT(out.size(), 50u);
    // The first dot lies 8 pixels to the right of the unit. Subtracting 1 in both directions
    // centres the 2 x 2 square on that point.
    EXPECT_EQ(out[0], Overlay(Overlay::Rect{px - 1 + 8, py - 1, 2, 2, game::farbe::kMarkerBlue}));
    EXPECT_EQ(out[48], Overlay(Overlay::Text{"3", px + 2, py - 4 - 10, 1, game::farbe::kGold, false}));
    EXPECT_EQ(out[49], Overlay(Overlay::Rect{90, 100, 10, 40, game::farbe::kDragFill}));
    // Only player 1 is left: the banner names it.
    const auto* banner = text_named(out, "Sieger: Spieler 1");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->x, 8);
    EXPECT_EQ(banner->y, 354);

    g.paused = true;
    out.clear();
    g.overlay(world, 1920, 1080, out);
    // No building is selected, so there are no build rows, and the three buttons found belong to
    // the pause panel.
    std::vector<Overlay::Button> pause;
    for (const Overlay& o : out) {
        if (const auto* b = o.as<Overlay::Button>()) pause.push_back(*b);
    }
    ASSERT_EQ(pause.size(), 3u);
    EXPECT_EQ(pause[0].id, 110u);
    EXPECT_EQ(pause[2].label, "Beenden");
    EXPECT_EQ(pause[0].width, 840u);
    // From the first to the third button is 320 pixels, two steps of 160.
    EXPECT_EQ(pause[2].y - pause[0].y, 320);
    g.options_open = true;
    out.clear();
    g.overlay(world, 1280, 720, out);
    EXPECT_NE(text_named(out, "OPTIONEN"), nullptr);
    // The options screen takes the place of the pause panel; the two are not drawn together.
    EXPECT_EQ(text_named(out, "PAUSE"), nullptr);
    g.paused = false;
    g.options_open = false;
    g.last_view.reset();
    g.drag_start.reset();
}

// What a sidebar item covers on screen; glyphs are 6 x 8 pixels times the scale,
// TrueType glyphs 12 x 18.
struct Box {
    std::string what;
    std::int64_t x, y, w, h;
    bool button = false;
};

// Turns the items that start at or right of the edge into boxes. Of the rectangles only the 12
// pixel high well of the health bar counts, because backgrounds and frames lie under other items
// on purpose and would be reported as overlaps.
std::vector<Box> sidebar_boxes(const std::vector<Overlay>& items, std::int64_t edge) {
    std::vector<Box> out;
    for (const Overlay& item : items) {
        Box b;
        if (const auto* t = item.as<Overlay::Text>()) {
            // A scale of 0 is measured as 1. Six characters at scale 2 measure 12 * 6 = 72 by 16
            // pixels; five TrueType characters at scale 1 measure 60 by 18.
            const std::int64_t s = std::max(t->scale, 1u);
            const auto n = static_cast<std::int64_t>(engine_render::text::char_count(t->text));
            b = {t->text, t->x, t->y, (t->ttf ? 12 : 6) * s * n, (t->ttf ? 18 : 8) * s};
        } else if (const auto* button = item.as<Overlay::Button>()) {
            b = {"button " + std::to_string(button->id),
                 button->x,
                 button->y,
                 button->width,
                 button->height,
                 true};
        } else if (const auto* icon = item.as<Overlay::Icon>()) {
            b = {"icon", icon->x, icon->y, icon->size, icon->size};
        } else if (const auto* image = item.as<Overlay::Image>()) {
            b = {"minimap", image->x, image->y, image->width, image->height};
        } else if (const auto* r = item.as<Overlay::Rect>();
                   r != nullptr && r->tint == game::farbe::kWell && r->height == 12) {
            b = {"health bar", r->x, r->y, r->width, r->height};
        } else {
            continue;
        }
        if (b.x >= edge) out.push_back(b);
    }
    return out;
}

// Strict comparisons: a box ending at y 40 and one starting there touch but do not meet.
bool meet(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
// Shared edges are allowed here, so two equal boxes lie inside each other.
bool inside(const Box& a, const Box& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
}

// The base selected at the window sizes players use, once alone and once with a
// unit selected too (the tallest selection panel): every build row can be
// reached (scrolling where the list scrolls), every item lies inside the window,
// no two overlap but a row's icon and texts inside its button, and the selection
// panel and the help lines stay apart.
TEST(Hud, SidebarFitsEveryWindowSize) {
    game::Morvane& g = hud_game();
    World world = builtin_match();
    EntityId base{}, rifleman{};
    for (const auto& [id, building, owner] : world.ecs.collect2<parts::Building, parts::Owner>()) {
        if (owner.player == 0 && building.kind == parts::BuildingKind::Basis) base = id;
    }
    // Keeps the last unit of player 0 that the loop comes across; any one of them will do to fill
    // the panel.
    for (const auto& [id, u, owner] : world.ecs.collect2<parts::Unit, parts::Owner>()) {
        if (owner.player == 0) rifleman = id;
    }
    struct Case {
        std::uint32_t w, h;
        bool scrolls;
    };
    for (const Case c : {Case{800, 450, true}, Case{1280, 720, false}, Case{1920, 1080, false}}) {
        for (const bool with_unit : {false, true}) {
            g.selected_building = base;
            g.selection.clear();
            if (with_unit) g.selection = {rifleman};
            const std::string where =
                std::to_string(c.w) + "x" + std::to_string(c.h) + (with_unit ? " unit" : "");
            std::set<std::uint32_t> reached;
            bool scrolled = false;
            // Steps through the scroll range and well past its end, because a row counts as
            // reachable if it shows up at some offset.
            for (std::uint32_t offset = 0; offset <= 400; offset += 16) {
                g.build_scroll = offset;
                std::vector<Overlay> out;
                g.overlay(world, c.w, c.h, out);
                for (const Overlay& o : out)
                    scrolled = scrolled || o.as<Overlay::ScrollBar>() != nullptr;
                const std::vector<Box> boxes = sidebar_boxes(out, std::int64_t{c.w} - 280);
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    const Box& a = boxes[i];
                    // The id is read back from the box's name: "button " has seven characters, so
                    // "button 13" gives 13.
                    if (a.button)
                        reached.insert(static_cast<std::uint32_t>(std::stoul(a.what.substr(7))));
                    EXPECT_TRUE(a.x + a.w <= c.w && a.y >= 0 && a.y + a.h <= c.h)
                        << where << ": " << a.what;
                    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                        const Box& b = boxes[j];
                        // Only full containment in a button is excused. An icon or text that
                        // sticks out of its row still fails the next check.
                        if ((a.button && inside(b, a)) || (b.button && inside(a, b))) continue;
                        EXPECT_FALSE(meet(a, b))
                            << where << " at " << offset << ": " << a.what << " and " << b.what;
                    }
                }
                const auto* heading = text_named(out, "AUSWAHL");
                ASSERT_NE(heading, nullptr);
                for (const Box& b : boxes) {
                    if (b.button)
                        EXPECT_LT(b.y + b.h, heading->y) << where << ": a row under the heading";
                }
            }
            // The ids gathered over all offsets must equal the base's build list, so a missing row
            // fails here and so does an unexpected button.
            EXPECT_EQ(reached, (std::set<std::uint32_t>{4, 5, 6, 7, 8, 9, 13, 14})) << where;
            EXPECT_EQ(scrolled, c.scrolls) << where;
        }
    }
    // Where the window has room the sidebar stands as designed.
    g.selection.clear();
    g.build_scroll = 0;
    std::vector<Overlay> out;
    g.overlay(world, 1920, 1080, out);
    // The eighth row stands seven rows of 40 below the first, at 252 + 116 + 280 = 648.
    EXPECT_EQ(text_named(out, "Raketenturm")->y, 252 + 116 + 7 * 40);
    EXPECT_EQ(text_named(out, "AUSWAHL")->y, 252 + 116 + 320 + 24);
    EXPECT_EQ(text_named(out, "Ziffern rufen Gruppen, Strg ordnet zu")->y, 1080 - 20);
    g.selected_building.reset();
}

// The build list's scroll area takes the wheel: the shell reports the new offset
// and the next frame shows the rows further down.
TEST(Hud, BuildListScrollFollowsTheWheel) {
    const game::SidebarLayout top = game::sidebar_layout(450, true, 8, 0);
    ASSERT_TRUE(top.scrolls);
    EXPECT_EQ(top.first, 0u);
    // At this height four of the eight rows fit, so the highest possible first row is 8 - 4 = 4.
    EXPECT_EQ(top.shown, 4u);
    const game::SidebarLayout down = game::sidebar_layout(450, true, 8, 56);
    EXPECT_EQ(down.first, 4u);
    EXPECT_EQ(down.shown, 4u);
    EXPECT_EQ(game::sidebar_layout(450, true, 8, 1000).first, 4u)
        << "an offset past the end shows the last rows";
    EXPECT_FALSE(game::sidebar_layout(720, true, 8, 0).scrolls);
    EXPECT_EQ(game::sidebar_layout(1080, true, 8, 0).columns, 1);

    game::Morvane& g = hud_game();
    const World world = empty_world();
    engine_input::live::InputState input;
    std::vector<engine_app::game::PlayerCommand> commands;
    // The new offset arrives through the same call that turns input into commands. It must be
    // stored in the game and must not produce a command for the match.
    g.commands(world, view_on(8, 8, 800, 450), input, scrolled_to(game::kBuildListArea, 40), 0,
               commands);
    EXPECT_EQ(g.build_scroll, 40u);
    EXPECT_TRUE(commands.empty());
    // Puts the offset and the view back, as the next test works on the same game object.
    g.build_scroll = 0;
    g.last_view.reset();
}

}  // namespace
}  // namespace morvane::testing
