#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/sim/nav.hpp"
#include "spiele/morvane/game/eingabe.hpp"
#include "spiele/morvane/game/hud.hpp"
#include "spiele/morvane/game/optionen.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"
#include "spiele/morvane/game/tests/widgets_fixture.hpp"
#include "spiele/morvane/game/zeichnen.hpp"
#include "spiele/morvane/rules/commands.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/production.hpp"

namespace morvane::testing {
namespace {

namespace live = engine_input::live;
using engine_app::game::PlayerCommand;
using engine_app::game::WidgetInput;
using engine_sim::command::Command;
using engine_sim::command::CommandTarget;

constexpr std::uint32_t kW = 640;
constexpr std::uint32_t kH = 400;

struct Sent {
    std::uint16_t verb;
    CommandTarget::Value target;
    bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& sent, std::ostream* os) {
    *os << "verb " << sent.verb;
    if (const auto* cell = std::get_if<CommandTarget::Cell>(&sent.target)) {
        *os << " at cell " << cell->cell;
    } else if (const auto* at = std::get_if<CommandTarget::EntityAt>(&sent.target)) {
        *os << " at entity " << at->entity.index << " cell " << at->cell;
    } else {
        *os << " (target kind " << sent.target.index() << ")";
    }
}

game::Morvane& fresh_game() { return reset_input_side(shared_game()); }

World grid_world(std::uint32_t w = 16, std::uint32_t h = 16) {
    World world = empty_world();
    world.nav = *engine_sim::nav::NavGrid::filled(w, h, 1);
    return world;
}

engine_render::iso::IsoView view() { return view_on(8, 8, kW, kH); }

std::vector<Sent> run(game::Morvane& g, const World& world, live::Pointer pointer, std::vector<live::InputEvent> events,
                      WidgetInput widgets = {}, std::vector<live::Key> held = {}) {
    live::InputState input;
    input.pointer = pointer;
    input.events = std::move(events);
    input.keys_down = std::move(held);
    std::vector<PlayerCommand> out;
    g.commands(world, view(), input, with_presses(std::move(widgets), input.events), 0, out);
    std::vector<Sent> sent;
    for (const PlayerCommand& c : out) {
        EXPECT_EQ(c.player, 0);
        const auto& verb = std::get<Command::GameVerb>(c.command.value);
        sent.push_back({verb.verb, verb.target.value});
    }
    return sent;
}

/// Carries out `sent` as the rules do at the next step.
void step_with(World& world, const std::vector<Sent>& sent) {
    std::vector<PlayerCommand> commands;
    for (const Sent& one : sent)
        commands.push_back({Command{Command::GameVerb{one.verb, CommandTarget{one.target}}}, 0});
    engine_sim::events::EventLog log{{}, 64, 0, 0};
    systems::apply_commands(world, commands, log);
}

/// The kinds of the local player's production orders, named, in line order.
std::vector<std::string_view> orders_of(const World& world, EntityId player) {
    std::vector<std::string_view> names;
    for (const parts::QueueEntry& entry : world.ecs.get<parts::ProductionQueue>(player)->entries)
        names.push_back(katalog::entry_of(entry.what).display_name);
    return names;
}

std::vector<std::string_view> names_of(const std::vector<parts::Bauart>& kinds) {
    std::vector<std::string_view> names;
    for (const parts::Bauart& kind : kinds) names.push_back(katalog::entry_of(kind).display_name);
    return names;
}

live::Pointer at_tile(std::int32_t column, std::int32_t row) {
    const auto [x, y] = view().tile_center_on_image(column, row);
    return {x, y};
}

live::InputEvent key(char32_t letter) { return live::event::KeyPressed{live::Key::make_letter(letter)}; }
live::InputEvent press(live::MouseButton b) { return live::event::ButtonPressed{b}; }
live::InputEvent release(live::MouseButton b) { return live::event::ButtonReleased{b}; }
const live::InputEvent kEscape = live::event::KeyPressed{live::Key(live::KeyKind::Escape)};
const std::vector<live::InputEvent> kLeftClick{press(live::MouseButton::Left),
                                               release(live::MouseButton::Left)};
const std::vector<live::InputEvent> kRightClick{press(live::MouseButton::Right),
                                                release(live::MouseButton::Right)};

TEST(Eingabe, EscapeTogglesPauseAndSwallowsTheFrame) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    EXPECT_TRUE(run(g, world, at_tile(3, 3), {press(live::MouseButton::Right), kEscape}).empty());
    EXPECT_TRUE(g.paused);
    // While paused nothing is sent, and only the pause panel's buttons count.
    EXPECT_TRUE(run(g, world, at_tile(3, 3), {key(U'c')}, click(5)).empty());
    run(g, world, {}, {}, click(game::kPauseOptions));
    EXPECT_TRUE(g.options_open);
    // Escape over the options screen closes it and resumes in one press.
    run(g, world, {}, {kEscape});
    EXPECT_FALSE(g.paused);
    EXPECT_FALSE(g.options_open);
    run(g, world, {}, {kEscape});
    run(g, world, {}, {}, click(game::kPauseQuit));
    EXPECT_TRUE(g.quit_requested);
    run(g, world, {}, {}, click(game::kPauseResume));
    EXPECT_FALSE(g.paused);
}

// A decided match takes only the pause menu: Escape, the panel's buttons and the
// options screen, with nothing else of the frame; the shell is told of the pause
// on every frame it holds and of the quit once.
TEST(Eingabe, ADecidedMatchTakesOnlyThePauseMenu) {
    game::Morvane& g = fresh_game();
    const auto decided = [&](std::vector<live::InputEvent> events, WidgetInput widgets = {}) {
        live::InputState input;
        input.pointer = {7, 9};
        input.events = std::move(events);
        g.decided_input(view(), input, widgets);
    };
    g.drag_start = std::pair{3, 4};
    g.rally_drag = std::tuple{EntityId{}, 3, 4};
    decided({press(live::MouseButton::Left)}, click(5));
    EXPECT_FALSE(g.paused);
    EXPECT_FALSE(g.drag_start) << "a drag open at the decision is dropped";
    EXPECT_FALSE(g.rally_drag);
    EXPECT_EQ(g.pointer, (std::pair{7, 9}));
    EXPECT_TRUE(g.last_view);
    EXPECT_FALSE(g.window_prefs().paused);
    decided({kEscape});
    EXPECT_TRUE(g.paused);
    EXPECT_TRUE(g.window_prefs().paused);
    EXPECT_TRUE(g.window_prefs().paused) << "a state, not a one-shot request";
    decided({}, click(game::kPauseOptions));
    EXPECT_TRUE(g.options_open);
    decided({kEscape});
    EXPECT_FALSE(g.paused);
    EXPECT_FALSE(g.options_open);
    decided({kEscape});
    decided({}, click(game::kPauseQuit));
    EXPECT_TRUE(g.window_prefs().quit);
    EXPECT_FALSE(g.window_prefs().quit);
    g.paused = false;
}

TEST(Eingabe, HudButtonsSendTheirVerbsOrEnterPlacement) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    for (std::uint32_t id = 1; id <= 14; ++id) {
        EXPECT_EQ(run(g, world, {}, kLeftClick, click(id)),
                  (std::vector<Sent>{{game::kHudButtonVerbs[id - 1], CommandTarget::None{}}}))
            << id;
    }
    EXPECT_TRUE(run(g, world, {}, kLeftClick, click(110)).empty());

    // The head of the building line decides: unfinished sends the verb again, finished places.
    parts::ProductionQueue queue;
    const std::uint32_t ticks = katalog::building_entry(parts::BuildingKind::Raffinerie).build_ticks;
    queue.entries.push_back({1, parts::Bauart::unit(parts::UnitKind::Schuetze), 0, 0, 0});
    queue.entries.push_back({0, parts::Bauart::building(parts::BuildingKind::Raffinerie), ticks - 1, 0, 0});
    const EntityId player = spawn(world, parts::Treasury{0, 5000, 0, 0}, queue);
    EXPECT_EQ(run(g, world, {}, kLeftClick, click(4)).size(), 1u);
    EXPECT_FALSE(g.placement);
    world.ecs.get_mut<parts::ProductionQueue>(player)->entries[1].steps = ticks;
    EXPECT_TRUE(run(g, world, {}, kLeftClick, click(4)).empty());
    EXPECT_EQ(g.placement, 1);
    EXPECT_EQ(run(g, world, {}, kLeftClick, click(5)).size(), 1u);  // Kaserne is not at the head

    // The placement click uses the hover tile; a press on a widget keeps it waiting.
    EXPECT_TRUE(
        run(g, world, at_tile(4, 5), {press(live::MouseButton::Left)}, hover(game::kBuildListArea))
            .empty());
    EXPECT_EQ(run(g, world, at_tile(4, 5), {press(live::MouseButton::Left)}),
              (std::vector<Sent>{{9, CommandTarget::Cell{5 * 16 + 4}}}));
    EXPECT_FALSE(g.placement);
}

TEST(Eingabe, HoverTileIsTheNearestCentre) {
    World world = grid_world(5, 4);
    for (std::int32_t r = 0; r < 4; ++r) {
        for (std::int32_t c = 0; c < 5; ++c) {
            const auto [x, y] = view().tile_center_on_image(c, r);
            EXPECT_EQ(game::hover_tile(world, view(), x, y), static_cast<std::uint32_t>(r * 5 + c));
        }
    }
    // Halfway between tiles 0 and 1 (same measure): the lower index wins.
    const auto [x0, y0] = view().tile_center_on_image(0, 0);
    const auto [x1, y1] = view().tile_center_on_image(1, 0);
    ASSERT_EQ((x0 + x1) % 2, 0);
    ASSERT_EQ((y0 + y1) % 2, 0);
    EXPECT_EQ(game::hover_tile(world, view(), (x0 + x1) / 2, (y0 + y1) / 2), 0u);
    EXPECT_EQ(game::hover_tile(empty_world(), view(), x0, y0), std::nullopt);
}

TEST(Eingabe, LeftDragSelectsOwnUnitsOnlyBeyondFivePixels) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const EntityId own = unit(world, 0, 8.0f, 8.0f);
    unit(world, 1, 8.0f, 9.0f);
    g.selection = {own};
    const auto [cx, cy] = view().point_on_image(8.0f, 8.0f);
    // Press away from any unit: the selection empties; a 5-pixel release is a click.
    run(g, world, {cx - 40, cy - 40}, {press(live::MouseButton::Left)});
    EXPECT_TRUE(g.selection.empty());
    ASSERT_TRUE(g.drag_start);
    run(g, world, {cx - 35, cy - 35}, {release(live::MouseButton::Left)});
    EXPECT_TRUE(g.selection.empty());
    EXPECT_FALSE(g.drag_start);
    // A box over both units keeps only the own one.
    run(g, world, {cx - 40, cy - 40}, {press(live::MouseButton::Left)});
    run(g, world, {cx + 40, cy + 40}, {release(live::MouseButton::Left)});
    EXPECT_EQ(g.selection, std::vector<EntityId>{own});
    // A box entirely inside the sidebar empties the selection.
    g.drag_start = std::pair{static_cast<std::int32_t>(kW) - 200, 0};
    run(g, world, {static_cast<std::int32_t>(kW) - 10, static_cast<std::int32_t>(kH)}, {release(live::MouseButton::Left)});
    EXPECT_TRUE(g.selection.empty());
    // A press on a unit selects it, own or not.
    run(g, world, {cx, cy}, {press(live::MouseButton::Left)});
    EXPECT_EQ(g.selection, std::vector<EntityId>{own});
}

TEST(Eingabe, RightClickOrders) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    parts::Field field;
    field.width = 16;
    field.amounts.assign(256, 0);
    field.amounts[2 * 16 + 2] = 5;
    spawn(world, field);
    const EntityId harvester = unit(world, 0, 8.0f, 8.0f, parts::UnitKind::Ernter);
    const EntityId tank = unit(world, 0, 9.0f, 8.0f, parts::UnitKind::Panzer);
    const EntityId enemy = unit(world, 1, 4.0f, 12.0f);
    const auto right = std::vector<live::InputEvent>{press(live::MouseButton::Right)};

    // Without an owned unit selected: one plain cell command.
    g.selection = {enemy};
    EXPECT_EQ(run(g, world, at_tile(3, 3), right), (std::vector<Sent>{{7, CommandTarget::Cell{3 * 16 + 3}}}));
    EXPECT_EQ(run(g, world, at_tile(2, 2), right), (std::vector<Sent>{{6, CommandTarget::Cell{2 * 16 + 2}}}));

    g.selection = {harvester, enemy, tank};
    EXPECT_EQ(run(g, world, at_tile(2, 2), right),
              (std::vector<Sent>{{6, CommandTarget::EntityAt{harvester, 34}}, {7, CommandTarget::EntityAt{tank, 34}}}));
    EXPECT_EQ(run(g, world, at_tile(3, 3), right),
              (std::vector<Sent>{{7, CommandTarget::EntityAt{harvester, 51}}, {7, CommandTarget::EntityAt{tank, 51}}}));
    EXPECT_EQ(run(g, world, at_tile(4, 12), right),
              (std::vector<Sent>{{21, CommandTarget::EntityAt{harvester, 196}},
                                 {21, CommandTarget::EntityAt{tank, 196}}}));
}

TEST(Eingabe, RallyDragDirections) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    parts::Building b;
    b.kind = parts::BuildingKind::Kaserne;
    b.origin = 5 * 16 + 5;
    const EntityId kaserne = spawn(world, std::move(b), parts::Owner{0}, parts::Position{5.0f, 5.0f});
    const live::Pointer start = at_tile(8, 8);
    struct Case {
        std::int32_t dx, dy;
        Sent expected;
    };
    const Case cases[] = {
        {0, -6, {25, CommandTarget::EntityAt{kaserne, 0}}}, {0, 6, {25, CommandTarget::EntityAt{kaserne, 4}}},
        {-6, 0, {25, CommandTarget::EntityAt{kaserne, 6}}}, {6, 0, {25, CommandTarget::EntityAt{kaserne, 2}}},
        {5, -5, {10, CommandTarget::EntityAt{kaserne, 8 * 16 + 8}}},
    };
    for (const Case& c : cases) {
        g.selected_building = kaserne;
        EXPECT_TRUE(run(g, world, start, {press(live::MouseButton::Right)}).empty());
        ASSERT_TRUE(g.rally_drag);
        const live::Pointer end{start.x + c.dx, start.y + c.dy};
        // The short drag's hover tile is taken at the release pointer.
        const auto sent = run(g, world, end, {release(live::MouseButton::Right)});
        if (c.expected.verb == 10) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].verb, 10);
        } else {
            EXPECT_EQ(sent, std::vector<Sent>{c.expected}) << c.dx << "," << c.dy;
        }
        EXPECT_FALSE(g.rally_drag);
    }
}

// A right press on a build row takes back the newest order of the row's production
// post (the catalogue's: buildings 0, infantry 1, vehicles 2) when that order is one
// of the row's, and sends nothing else: no order to the selected units on the tile
// behind the sidebar, no rally drag from a selected Kaserne. Each press sends its
// take-back at once, naming the row's kind; the rules decide it at the step.
TEST(Eingabe, ARightPressOnABuildRowTakesBackItsNewestOrder) {
    using parts::Bauart;
    const Bauart R = Bauart::building(parts::BuildingKind::Raffinerie);
    const Bauart K = Bauart::building(parts::BuildingKind::Kraftwerk);
    const Bauart S = Bauart::unit(parts::UnitKind::Schuetze);
    const Bauart P = Bauart::unit(parts::UnitKind::Panzer);
    const auto e = [](Bauart what, std::uint32_t steps = 0, std::uint32_t paid = 0) {
        return parts::QueueEntry{katalog::entry_of(what).post, what, steps, paid, 0};
    };
    const std::uint32_t done = katalog::entry_of(R).build_ticks;
    // Whether a Raffinerie waits for its place: not at all, until the press, beyond it.
    enum Placing { kNone, kEnds, kStays };
    struct Case {
        const char* what;
        std::vector<parts::QueueEntry> queue;
        std::uint32_t row;
        int presses;
        std::vector<Bauart> left;
        std::uint32_t refunded;
        Placing placing = kNone;
    };
    const Case cases[] = {
        {"a partly paid Raffinerie", {e(S, 9, 29), e(R, 546, 1201)}, 4, 1, {S}, 1201},
        {"a Schütze of the Kaserne's list", {e(R), e(S, 3, 9)}, 2, 1, {R}, 9},
        {"a Panzer of the Kaserne's list", {e(S), e(P)}, 3, 1, {S}, 0},
        {"nothing of the row queued", {e(K)}, 4, 1, {K}, 0},
        {"another row's order is the newest", {e(R, 5, 11), e(K)}, 4, 1, {R, K}, 0},
        {"quick presses stop at another row's", {e(K, 4, 8), e(R), e(R)}, 4, 3, {K}, 0},
        {"not a build row", {e(R)}, game::kBuildListArea, 1, {R}, 0},
        {"a finished building waiting", {e(R, done, 1400)}, 4, 1, {}, 1400, kEnds},
        {"a later one of the finished kind", {e(R, done, 1400), e(R)}, 4, 1, {R}, 0, kStays},
    };
    const live::Pointer in_sidebar{static_cast<std::int32_t>(kW) - 140, 300};
    for (const Case& c : cases) {
        game::Morvane& g = fresh_game();
        World world = grid_world();
        parts::ProductionQueue queue;
        queue.entries = c.queue;
        const EntityId player = spawn(world, parts::Treasury{0, 0, 0, 0}, queue);
        const std::optional<game::BuildRow> row = game::build_row(c.row);
        g.selection = {unit(world, 0, 8.0f, 8.0f)};
        g.selected_building = building(
            world, 0, 5.0f, 5.0f,
            row && row->is_unit ? parts::BuildingKind::Kaserne : parts::BuildingKind::Basis);
        if (c.placing != kNone) g.placement = parts::byte_of(parts::BuildingKind::Raffinerie);
        std::vector<live::InputEvent> events;
        for (int i = 0; i < c.presses; ++i) {
            events.push_back(press(live::MouseButton::Right));
            events.push_back(release(live::MouseButton::Right));
        }
        const std::vector<Sent> sent = run(g, world, in_sidebar, events, hover(c.row));
        const std::vector<Sent> take_backs(
            row ? c.presses : 0,
            Sent{11, CommandTarget::Cell{systems::take_back_cell(row ? row->what() : R)}});
        EXPECT_EQ(sent, take_backs) << c.what;
        EXPECT_FALSE(g.rally_drag) << c.what;
        step_with(world, sent);
        EXPECT_EQ(orders_of(world, player), names_of(c.left)) << c.what;
        EXPECT_EQ(world.ecs.get<parts::Treasury>(player)->credits, c.refunded) << c.what;
        // The frame after the step sees whether the building still waits.
        EXPECT_TRUE(run(g, world, in_sidebar, {}).empty()) << c.what;
        EXPECT_EQ(g.placement.has_value(), c.placing == kStays) << c.what;
    }
    // Without a production queue nothing is taken back.
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const std::vector<Sent> sent =
        run(g, world, in_sidebar, {press(live::MouseButton::Right)}, hover(4));
    ASSERT_EQ(sent.size(), 1u);
    engine_sim::events::EventLog log{{}, 64, 0, 0};
    const std::vector<PlayerCommand> commands{
        {Command{Command::GameVerb{sent[0].verb, CommandTarget{sent[0].target}}}, 0}};
    systems::apply_commands(world, commands, log);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].kind, "refused");
}

/// The build row that shows `what`.
std::uint32_t row_of(parts::Bauart what) {
    for (std::uint32_t id = 1; id <= 14; ++id) {
        if (game::build_row(id) && game::build_row(id)->what() == what) return id;
    }
    ADD_FAILURE() << "no build row for " << katalog::entry_of(what).display_name;
    return 0;
}

/// A frame in which the pointer pressed on `pressed` and stood over `over` at its end.
WidgetInput pressed_on(std::uint32_t pressed, std::uint32_t over, std::size_t event = 0) {
    WidgetInput widgets = hover(over);
    widgets.presses.push_back({event, live::MouseButton::Right, pressed});
    return widgets;
}

/// A frame whose presses fell on these rows: right presses on the first, a left
/// press on the second (event indices as given).
WidgetInput rows_pressed(std::size_t right_at, std::uint32_t right_row, std::size_t left_at,
                         std::uint32_t left_row) {
    WidgetInput widgets = click(left_row);
    widgets.presses.push_back({right_at, live::MouseButton::Right, right_row});
    widgets.presses.push_back({left_at, live::MouseButton::Left, left_row});
    return widgets;
}

// The shell keeps the local player's commands of every frame until the next step,
// where the rules carry them out in the order they were given. A right press on a
// build row goes with them at once, so it acts on the line as the orders before
// it leave it and never after one given later: whatever a waiting sale, placement
// or refused order did, the press takes back the order its row shows and never
// another row's. Each press acts on the row it was made on, and every event of a
// frame is read: a key beside a row click, in either order.
TEST(Eingabe, ARightPressOnABuildRowActsOnTheLineTheRulesLeave) {
    using parts::Bauart;
    using parts::BuildingKind;
    const Bauart R = Bauart::building(BuildingKind::Raffinerie);
    const Bauart K = Bauart::building(BuildingKind::Kraftwerk);
    const Bauart Ka = Bauart::building(BuildingKind::Kaserne);
    const Bauart S = Bauart::unit(parts::UnitKind::Schuetze);
    const std::uint32_t kRaffinerieRow = row_of(R);
    const std::uint32_t kKaserneRow = row_of(Ka);
    const std::uint32_t kKraftwerkRow = row_of(K);
    const std::uint32_t kTechnikRow = row_of(Bauart::building(BuildingKind::Technikzentrum));
    const std::uint32_t kWaffenfabrikRow = row_of(Bauart::building(BuildingKind::Waffenfabrik));
    const std::uint32_t kSchuetzeRow = row_of(S);
    const std::uint32_t kRaketenRow = row_of(Bauart::unit(parts::UnitKind::Raketensoldat));
    const auto e = [](Bauart what, std::uint32_t paid = 0, std::uint32_t steps = 1) {
        return parts::QueueEntry{katalog::entry_of(what).post, what, steps, paid, 0};
    };
    const auto then = [](std::vector<live::InputEvent> a, const std::vector<live::InputEvent>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const live::Pointer in_sidebar{static_cast<std::int32_t>(kW) - 140, 300};
    const live::InputEvent to_sidebar = live::event::PointerMoved{in_sidebar.x, in_sidebar.y};
    const live::InputEvent to_next_row = live::event::PointerMoved{in_sidebar.x, in_sidebar.y + 40};
    const live::Pointer site = at_tile(8, 6);
    const live::InputEvent to_site = live::event::PointerMoved{site.x, site.y};

    // One frame of the shell's loop: its input, then whether a step runs after it.
    struct Frame {
        std::vector<live::InputEvent> events;
        WidgetInput widgets;
        bool step = false;
    };
    struct Case {
        const char* what;
        std::vector<parts::QueueEntry> queue;
        std::vector<Frame> frames;
        std::vector<Bauart> left;
        std::uint32_t credits;
        // The building the player has selected (for a sale); one waiting for its place.
        std::optional<BuildingKind> selected = std::nullopt;
        std::optional<BuildingKind> placing = std::nullopt;
    };
    const std::vector<parts::QueueEntry> raffinerie{e(R, 700)};
    std::vector<parts::QueueEntry> full_line(8, e(K));
    full_line.push_back(e(R, 700));
    const std::vector<parts::QueueEntry> kaserne_ready{
        e(Ka, 1000, katalog::entry_of(Ka).build_ticks)};
    const Case cases[] = {
        // The line as orders given just before leave it.
        {"a key, then another row's press in the frame",
         raffinerie,
         {{then({key(U'c')}, kRightClick), hover(kRaffinerieRow)}},
         {R, K},
         0},
        {"a key, then another row's press a frame later",
         raffinerie,
         {{{key(U'c')}, {}}, {kRightClick, hover(kRaffinerieRow)}},
         {R, K},
         0},
        {"a row click, then another row's press a frame later",
         raffinerie,
         {{kLeftClick, click(kKraftwerkRow)}, {kRightClick, hover(kRaffinerieRow)}},
         {R, K},
         0},
        {"a key, then its own row's press in the frame",
         raffinerie,
         {{then({key(U'c')}, kRightClick), hover(kKraftwerkRow)}},
         {R},
         0},
        {"a key, then its own row's press a frame later",
         raffinerie,
         {{{key(U'c')}, {}}, {kRightClick, hover(kKraftwerkRow)}},
         {R},
         0},
        {"a row click, then its own row's press a frame later",
         raffinerie,
         {{kLeftClick, click(kKraftwerkRow)}, {kRightClick, hover(kKraftwerkRow)}},
         {R},
         0},
        {"a key, then its own row's press after the step",
         raffinerie,
         {{{key(U'c')}, {}, true}, {kRightClick, hover(kKraftwerkRow)}},
         {R},
         0},
        {"quick presses after a key of the same row",
         raffinerie,
         {{then(then({key(U'e')}, kRightClick), kRightClick), hover(kRaffinerieRow)}},
         {},
         700},
        {"quick presses after a key stop at another row's",
         {e(K, 100), e(R, 700)},
         {{then(then({key(U'c')}, kRightClick), kRightClick), hover(kKraftwerkRow)}},
         {K, R},
         0},
        {"a take-back, a key, then the key's row",
         raffinerie,
         {{kRightClick, hover(kRaffinerieRow)},
          {{key(U'c')}, {}},
          {kRightClick, hover(kKraftwerkRow)}},
         {},
         700},
        {"another line's order between",
         raffinerie,
         {{{key(U'i')}, {}}, {kRightClick, hover(kRaffinerieRow)}},
         {S},
         700},
        // Orders the rules refuse are none.
        {"an order refused for a missing building",
         raffinerie,
         {{then({key(U'z')}, kRightClick), hover(kTechnikRow)}},
         {R},
         0},
        {"the line after a refused order",
         raffinerie,
         {{{key(U'z')}, {}}, {kRightClick, hover(kRaffinerieRow)}},
         {},
         700},
        {"an order refused by a full line",
         full_line,
         {{{key(U'c')}, {}}, {kRightClick, hover(kRaffinerieRow)}},
         std::vector<Bauart>(8, K),
         700},
        // A sale waiting before an order takes away what it needs: the rules refuse
        // it, and the press on its row takes back no other row's order.
        {"the Kaserne sold, a Raketensoldat, its row",
         {e(S, 100)},
         {{then({key(U'x'), key(U'k')}, kRightClick), hover(kRaketenRow)}},
         {S},
         500,
         BuildingKind::Kaserne},
        {"the Kaserne sold a frame before",
         {e(S, 100)},
         {{{key(U'x')}, {}}, {then({key(U'k')}, kRightClick), hover(kRaketenRow)}},
         {S},
         500,
         BuildingKind::Kaserne},
        {"the Raffinerie sold, a Waffenfabrik, its row",
         {e(K, 100)},
         {{then({key(U'x'), key(U'f')}, kRightClick), hover(kWaffenfabrikRow)}},
         {K},
         700,
         BuildingKind::Raffinerie},
        {"the Kaserne sold, the own row's newest order",
         {e(S, 100)},
         {{then({key(U'x')}, kRightClick), hover(kSchuetzeRow)}},
         {},
         600,
         BuildingKind::Kaserne},
        // A placement waiting before an order gives it the building it needs.
        {"a Kaserne placed, a Schütze, its row",
         kaserne_ready,
         {{{to_site, press(live::MouseButton::Left), release(live::MouseButton::Left), key(U'i'),
            to_sidebar, press(live::MouseButton::Right), release(live::MouseButton::Right)},
           pressed_on(kSchuetzeRow, kSchuetzeRow, 5)}},
         {},
         0,
         std::nullopt,
         BuildingKind::Kaserne},
        // A press acts on the row it was made on, wherever the pointer ends the frame.
        {"pressed on the Kaserne row, released on the Raffinerie's",
         {e(R, 700), e(Ka, 300)},
         {{{press(live::MouseButton::Right), to_next_row, release(live::MouseButton::Right)},
           pressed_on(kKaserneRow, kRaffinerieRow)}},
         {R},
         300},
        {"pressed on the Raffinerie row, released on the Kaserne's",
         {e(Ka, 300), e(R, 700)},
         {{{press(live::MouseButton::Right), to_next_row, release(live::MouseButton::Right)},
           pressed_on(kRaffinerieRow, kKaserneRow)}},
         {Ka},
         700},
        // An order given after the press is not the press's to take back.
        {"a key, its row's press, then another row's click in the frame",
         {},
         {{then(then({key(U'c')}, kRightClick), kLeftClick),
           rows_pressed(1, kKraftwerkRow, 3, kRaffinerieRow)}},
         {R},
         0},
        {"the same with a sale waiting",
         {},
         {{then(then({key(U'x'), key(U'c')}, kRightClick), kLeftClick),
           rows_pressed(2, kKraftwerkRow, 4, kRaffinerieRow)}},
         {R},
         500,
         BuildingKind::Kaserne},
        {"the same with the click a frame later",
         {},
         {{then({key(U'c')}, kRightClick), hover(kKraftwerkRow)},
          {kLeftClick, click(kRaffinerieRow)}},
         {R},
         0},
        {"a row click a frame later, the Raffinerie paid before",
         raffinerie,
         {{then({key(U'c')}, kRightClick), hover(kKraftwerkRow)},
          {kLeftClick, click(kRaffinerieRow)}},
         {R, R},
         0},
        // A row click ends nothing: the keys around it are carried out in order.
        {"a key, then a row click",
         {},
         {{then({key(U'c')}, kLeftClick), click(kRaffinerieRow)}},
         {K, R},
         0},
        {"a row click, then a key",
         {},
         {{then(kLeftClick, {key(U'c')}), click(kRaffinerieRow)}},
         {R, K},
         0},
    };
    for (const Case& c : cases) {
        game::Morvane& g = fresh_game();
        World world = grid_world();
        parts::Building base;
        base.origin = 5 * 16 + 5;
        spawn(world, std::move(base), parts::Owner{0}, parts::Position{6.0f, 6.0f});
        parts::Building raffinerie_site;
        raffinerie_site.kind = BuildingKind::Raffinerie;
        raffinerie_site.origin = 2 * 16 + 10;
        const EntityId raffinerie =
            spawn(world, std::move(raffinerie_site), parts::Owner{0}, parts::Position{11.0f, 2.0f});
        std::optional<EntityId> kaserne;
        if (!c.placing) kaserne = building(world, 0, 2.0f, 12.0f, BuildingKind::Kaserne);
        if (c.selected)
            g.selected_building = *c.selected == BuildingKind::Raffinerie ? raffinerie : *kaserne;
        if (c.placing) g.placement = parts::byte_of(*c.placing);
        parts::ProductionQueue queue;
        queue.entries = c.queue;
        const EntityId player = spawn(world, parts::Treasury{0, 0, 0, 0}, queue);

        std::vector<PlayerCommand> waiting;
        engine_sim::events::EventLog log{{}, 256, 0, 0};
        const auto step = [&] {
            systems::apply_commands(world, waiting, log);
            waiting.clear();
        };
        const auto frame = [&](const Frame& f) {
            live::InputState input;
            input.pointer = in_sidebar;
            input.events = f.events;
            g.commands(world, view(), input, with_presses(f.widgets, f.events), 0, waiting);
            if (f.step) step();
        };
        for (const Frame& f : c.frames) frame(f);
        // The match plays on: a step, then a frame without input, which sends nothing.
        step();
        frame({});
        EXPECT_TRUE(waiting.empty()) << c.what;
        EXPECT_EQ(orders_of(world, player), names_of(c.left)) << c.what;
        EXPECT_EQ(world.ecs.get<parts::Treasury>(player)->credits, c.credits) << c.what;
    }
}

// Each event acts at the pointer of its own moment: where the frame's moves had
// brought it then, beginning where the last frame left it, not where it ends.
TEST(Eingabe, EachEventActsWhereThePointerWasAtIt) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const live::Pointer a = at_tile(3, 4);
    const live::Pointer b = at_tile(10, 12);
    const live::InputEvent to_a = live::event::PointerMoved{a.x, a.y};
    const live::InputEvent to_b = live::event::PointerMoved{b.x, b.y};
    const Sent order_at_a{7, CommandTarget::Cell{4 * 16 + 3}};
    const WidgetInput began_at_a = [&] {
        WidgetInput w;
        w.pointer_before = std::pair{a.x, a.y};
        return w;
    }();
    struct Case {
        const char* what;
        std::vector<live::InputEvent> events;
        WidgetInput widgets;
        std::vector<Sent> expected;
    };
    const Case cases[] = {
        {"a right press, then a move",
         {to_a, press(live::MouseButton::Right), to_b},
         {},
         {order_at_a}},
        {"a right press before the frame's first move",
         {press(live::MouseButton::Right), to_b},
         began_at_a,
         {order_at_a}},
        {"a cell key, then a move",
         {to_a, key(U'c'), to_b},
         {},
         {{8, CommandTarget::Cell{4 * 16 + 3}}}},
        {"a key before the frame's first move",
         {key(U'c'), to_b},
         began_at_a,
         {{8, CommandTarget::Cell{4 * 16 + 3}}}},
        {"presses at two places",
         {to_a, press(live::MouseButton::Right), to_b, press(live::MouseButton::Right)},
         {},
         {order_at_a, {7, CommandTarget::Cell{12 * 16 + 10}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(g, world, b, c.events, c.widgets), c.expected) << c.what;
    }
    // A left press selects the unit it was made on, and a box drawn within one
    // frame spans from the press to the release.
    const EntityId own = unit(world, 0, 3.0f, 4.0f);
    const EntityId other = unit(world, 0, 5.0f, 6.5f);
    run(g, world, b, {to_a, press(live::MouseButton::Left), to_b});
    EXPECT_EQ(g.selection, std::vector<EntityId>{own});
    run(g, world, b,
        {to_b, press(live::MouseButton::Left), to_a, release(live::MouseButton::Left), to_b});
    EXPECT_EQ(g.selection, (std::vector<EntityId>{own, other}));
}

// A building waits for its place only while it stands finished at the head of
// the line: once a take-back has removed it, or in the next match, a left press
// on the map places nothing and selects as any press does.
TEST(Eingabe, ABuildingWaitsForItsPlaceOnlyWhileItStandsFinished) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const parts::Bauart R = parts::Bauart::building(parts::BuildingKind::Raffinerie);
    parts::ProductionQueue queue;
    queue.entries.push_back({0, R, katalog::entry_of(R).build_ticks, 1400, 0});
    spawn(world, parts::Treasury{0, 0, 0, 0}, queue);
    const std::uint32_t raffinerie_row = row_of(R);
    EXPECT_TRUE(run(g, world, {}, kLeftClick, click(raffinerie_row)).empty());
    ASSERT_EQ(g.placement, parts::byte_of(parts::BuildingKind::Raffinerie));
    const live::Pointer in_sidebar{static_cast<std::int32_t>(kW) - 140, 300};
    step_with(world, run(g, world, in_sidebar, kRightClick, hover(raffinerie_row)));
    EXPECT_TRUE(run(g, world, at_tile(4, 5), {press(live::MouseButton::Left)}).empty());
    EXPECT_FALSE(g.placement);
    EXPECT_TRUE(g.selection.empty());
    ASSERT_TRUE(g.drag_start);
    g.drag_start.reset();

    g.placement = parts::byte_of(parts::BuildingKind::Raffinerie);
    const World next = builtin_match();
    EXPECT_TRUE(run(g, next, {}, {}).empty());
    EXPECT_FALSE(g.placement);
    reset_input_side(g);
}

// The map goes on behind the sidebar, but a right press there is no order on it: the
// selected units get none, a selected Kaserne starts no rally drag. Just left of the
// sidebar's edge the press orders as before.
TEST(Eingabe, ARightPressOverTheSidebarIsNoOrderOnTheMap) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const EntityId own = unit(world, 0, 8.0f, 8.0f);
    const EntityId kaserne = building(world, 0, 5.0f, 5.0f, parts::BuildingKind::Kaserne);
    const std::int32_t edge = static_cast<std::int32_t>(kW) - 280;
    const std::int32_t bottom = static_cast<std::int32_t>(kH) - 1;
    const live::Pointer in_sidebar[] = {
        {edge, 200}, {edge + 130, 100}, {edge + 130, 330}, {edge + 279, bottom}};
    const std::vector<live::InputEvent> click{press(live::MouseButton::Right),
                                              release(live::MouseButton::Right)};
    for (const live::Pointer p : in_sidebar) {
        ASSERT_TRUE(game::hover_tile(world, view(), p.x, p.y))
            << "a tile lies behind " << p.x << "," << p.y;
        g.selected_building.reset();
        g.selection = {own};
        EXPECT_TRUE(run(g, world, p, click).empty()) << p.x << "," << p.y;
        g.selection.clear();
        g.selected_building = kaserne;
        EXPECT_TRUE(run(g, world, p, {press(live::MouseButton::Right)}).empty())
            << p.x << "," << p.y;
        EXPECT_FALSE(g.rally_drag) << p.x << "," << p.y;
        EXPECT_TRUE(run(g, world, {p.x, p.y - 30}, {release(live::MouseButton::Right)}).empty());
    }
    const live::Pointer on_map{edge - 1, 200};
    g.selected_building.reset();
    g.selection = {own};
    const auto sent = run(g, world, on_map, click);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].verb, 7);
    g.selection.clear();
    g.selected_building = kaserne;
    run(g, world, on_map, {press(live::MouseButton::Right)});
    EXPECT_TRUE(g.rally_drag);
    g.selected_building.reset();
    g.rally_drag.reset();
}

TEST(Eingabe, ALeftPressOverTheSidebarLeavesTheMapAlone) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const EntityId own = unit(world, 0, 8.0f, 8.0f);
    const EntityId kaserne = building(world, 0, 5.0f, 5.0f, parts::BuildingKind::Kaserne);
    const std::int32_t edge = static_cast<std::int32_t>(kW) - 280;
    const live::Pointer in_sidebar{edge + 130, 330};
    ASSERT_TRUE(game::hover_tile(world, view(), in_sidebar.x, in_sidebar.y));
    const std::vector<live::InputEvent> click{press(live::MouseButton::Left),
                                              release(live::MouseButton::Left)};

    // A building waiting for its place is not put on the tile hidden there.
    const parts::Bauart kraftwerk = parts::Bauart::building(parts::BuildingKind::Kraftwerk);
    parts::ProductionQueue queue;
    queue.entries.push_back({0, kraftwerk, katalog::entry_of(kraftwerk).build_ticks, 0, 0});
    spawn(world, parts::Treasury{0, 0, 0, 0}, queue);
    g.placement = parts::byte_of(parts::BuildingKind::Kraftwerk);
    EXPECT_TRUE(run(g, world, in_sidebar, click).empty());
    EXPECT_EQ(g.placement, parts::byte_of(parts::BuildingKind::Kraftwerk));
    g.placement.reset();

    // What is selected stays selected, and no box starts there.
    g.selection = {own};
    EXPECT_TRUE(run(g, world, in_sidebar, {press(live::MouseButton::Left)}).empty());
    EXPECT_EQ(g.selection, std::vector<EntityId>{own});
    EXPECT_FALSE(g.drag_start);
    run(g, world, {edge - 200, 100}, {release(live::MouseButton::Left)});
    EXPECT_EQ(g.selection, std::vector<EntityId>{own});
    g.selection.clear();
    g.selected_building = kaserne;
    EXPECT_TRUE(run(g, world, in_sidebar, click).empty());
    EXPECT_EQ(g.selected_building, kaserne);

    // Just left of the edge the press is on the map again.
    run(g, world, {edge - 1, 330}, click);
    EXPECT_FALSE(g.selected_building);
}

TEST(Eingabe, KeysGroupsStanceSellAndDeploy) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const EntityId a = spawn(world, parts::Unit{}, parts::Owner{0}, parts::Position{8.0f, 8.0f}, parts::Stance{3});
    const EntityId b = unit(world, 0, 9.0f, 9.0f);
    const EntityId dead = unit(world, 0, 9.0f, 9.0f);
    const std::vector<live::Key> ctrl{live::Key(live::KeyKind::Control)};
    const live::InputEvent four = live::event::KeyPressed{live::Key::make_digit(4)};

    g.selection = {a, b, dead};
    run(g, world, {}, {four}, {}, ctrl);
    EXPECT_EQ(g.groups[4], (std::vector<EntityId>{a, b, dead}));
    ASSERT_TRUE(world.ecs.despawn(dead).ok());
    g.selection.clear();
    run(g, world, {}, {four});
    EXPECT_EQ(g.selection, (std::vector<EntityId>{a, b}));
    EXPECT_EQ(g.groups[4].size(), 3u);

    // A fixed action with Control held does nothing; the stance follows the first owned unit.
    EXPECT_TRUE(run(g, world, at_tile(1, 1), {key(U'c')}, {}, ctrl).empty());
    EXPECT_EQ(run(g, world, {}, {key(U's')}),
              (std::vector<Sent>{{22, CommandTarget::EntityAt{a, 0}}, {22, CommandTarget::EntityAt{b, 0}}}));
    g.selection = {b};
    EXPECT_EQ(run(g, world, {}, {key(U's')}), (std::vector<Sent>{{22, CommandTarget::EntityAt{b, 1}}}));

    // An assign binding assigns without Control.
    g.controls.bind(game::Aktion::assign(7).slug(), engine_input::actionmap::RawInput::of_key(live::Key::make_letter(U'q')));
    run(g, world, {}, {key(U'q')});
    EXPECT_EQ(g.groups[7], std::vector<EntityId>{b});

    EXPECT_EQ(run(g, world, at_tile(1, 2), {key(U'c')}), (std::vector<Sent>{{8, CommandTarget::Cell{33}}}));
    EXPECT_EQ(run(g, world, at_tile(1, 2), {key(U'd')}), (std::vector<Sent>{{18, CommandTarget::Cell{33}}}));
    EXPECT_TRUE(g.selection.empty());

    parts::Building building;
    building.origin = 40;
    const EntityId base = spawn(world, std::move(building), parts::Owner{0});
    EXPECT_TRUE(run(g, world, {}, {key(U'x')}).empty());
    g.selected_building = base;
    EXPECT_EQ(run(g, world, {}, {key(U'o')}), (std::vector<Sent>{{24, CommandTarget::EntityAt{base, 40}}}));
    EXPECT_EQ(g.selected_building, base);
    EXPECT_EQ(run(g, world, {}, {key(U'x')}), (std::vector<Sent>{{23, CommandTarget::EntityAt{base, 40}}}));
    EXPECT_FALSE(g.selected_building);
}

// Control counts as held when it was down at the digit's press, read from the
// frame's events in order: a brisk chord whose Control press and release fall in
// one frame assigns the group, as a Control held across frames does.
TEST(Eingabe, ControlAtTheDigitsPressDecidesAssignOrRecall) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const EntityId a = unit(world, 0, 8.0f, 8.0f);
    const EntityId b = unit(world, 0, 9.0f, 9.0f);
    const live::Key control(live::KeyKind::Control);
    const live::InputEvent ctrl_down = live::event::KeyPressed{control};
    const live::InputEvent ctrl_up = live::event::KeyReleased{control};
    const live::InputEvent four = live::event::KeyPressed{live::Key::make_digit(4)};
    const live::InputEvent four_up = live::event::KeyReleased{live::Key::make_digit(4)};
    struct Case {
        const char* what;
        std::vector<live::InputEvent> events;
        std::vector<live::Key> held_after;
        bool assigns;
    };
    const Case cases[] = {
        {"brisk chord in one frame", {ctrl_down, four, four_up, ctrl_up}, {}, true},
        {"Control held before, released after the digit", {four, four_up, ctrl_up}, {}, true},
        {"Control held across the frame", {four}, {control}, true},
        {"Control pressed in the frame and kept", {ctrl_down, four}, {control}, true},
        {"digit alone", {four, four_up}, {}, false},
        {"Control released before the digit", {ctrl_up, four}, {}, false},
        {"Control pressed and released before the digit", {ctrl_down, ctrl_up, four}, {}, false},
        {"Control pressed after the digit", {four, ctrl_down}, {control}, false},
    };
    for (const Case& c : cases) {
        g.groups[4] = {b};
        g.selection = {a};
        EXPECT_TRUE(run(g, world, {}, c.events, {}, c.held_after).empty()) << c.what;
        if (c.assigns) {
            EXPECT_EQ(g.groups[4], std::vector<EntityId>{a}) << c.what;
            EXPECT_EQ(g.selection, std::vector<EntityId>{a}) << c.what << ": the selection is kept";
        } else {
            EXPECT_EQ(g.groups[4], std::vector<EntityId>{b}) << c.what;
            EXPECT_EQ(g.selection, std::vector<EntityId>{b}) << c.what << ": the group is recalled";
        }
    }
    // A fixed action briskly chorded with Control does nothing, like one with Control held.
    EXPECT_TRUE(run(g, world, at_tile(1, 1), {ctrl_down, key(U'c'), ctrl_up}).empty());
    EXPECT_EQ(run(g, world, at_tile(1, 2), {ctrl_down, ctrl_up, key(U'c')}),
              (std::vector<Sent>{{8, CommandTarget::Cell{33}}}));
}

bool draws_drag_box(game::Morvane& g, const World& world) {
    std::vector<engine_render::text::Overlay> out;
    g.overlay(world, kW, kH, out);
    return std::any_of(out.begin(), out.end(), [](const engine_render::text::Overlay& o) {
        const auto* r = o.as<engine_render::text::Overlay::Rect>();
        return r != nullptr && r->tint == game::farbe::kDragFill;
    });
}

// A button released while the pause panel or the options screen is up never
// reaches the match: the pause closes the drag it would have ended, so after
// "Weiter" no box follows the pointer and no rally order goes out late.
TEST(Eingabe, APauseClosesOpenDrags) {
    game::Morvane& g = fresh_game();
    World world = grid_world();
    const EntityId own = unit(world, 0, 8.0f, 8.0f);
    parts::Building b;
    b.kind = parts::BuildingKind::Kaserne;
    b.origin = 5 * 16 + 5;
    const EntityId kaserne =
        spawn(world, std::move(b), parts::Owner{0}, parts::Position{5.0f, 5.0f});
    const auto [ux, uy] = view().point_on_image(8.0f, 8.0f);
    const live::Pointer empty_ground{ux - 60, uy - 30};
    const auto left = [](bool down) {
        return down ? press(live::MouseButton::Left) : release(live::MouseButton::Left);
    };
    const auto right = [](bool down) {
        return down ? press(live::MouseButton::Right) : release(live::MouseButton::Right);
    };
    // Through the pause panel alone, and through its options screen.
    for (const bool through_options : {false, true}) {
        const std::string how =
            through_options ? "through the options screen" : "through the pause panel";
        const auto pause_release_resume = [&](live::InputEvent released) {
            run(g, world, empty_ground, {kEscape});
            ASSERT_TRUE(g.paused);
            if (through_options) {
                run(g, world, empty_ground, {}, click(game::kPauseOptions));
                run(g, world, {empty_ground.x + 50, empty_ground.y + 40}, {released});
                run(g, world, empty_ground, {}, click(game::optionen_id::kBack));
            } else {
                run(g, world, {empty_ground.x + 50, empty_ground.y + 40}, {released});
            }
            EXPECT_TRUE(run(g, world, empty_ground, {}, click(game::kPauseResume)).empty());
            ASSERT_FALSE(g.paused);
        };

        // A selection box open at the pause.
        g.selection = {own};
        run(g, world, empty_ground, {left(true)});
        ASSERT_TRUE(g.drag_start);
        ASSERT_TRUE(draws_drag_box(g, world));
        pause_release_resume(left(false));
        EXPECT_FALSE(g.drag_start) << how;
        EXPECT_FALSE(draws_drag_box(g, world)) << how;
        // The next release selects nothing by a box the player let go of long ago.
        run(g, world, {ux + 60, uy + 30}, {left(false)});
        EXPECT_TRUE(g.selection.empty()) << how;

        // A rally drag open at the pause.
        g.selection.clear();
        g.selected_building = kaserne;
        EXPECT_TRUE(run(g, world, at_tile(8, 8), {right(true)}).empty());
        ASSERT_TRUE(g.rally_drag);
        pause_release_resume(right(false));
        EXPECT_FALSE(g.rally_drag) << how;
        // Another selection; the next right click orders only it.
        run(g, world, {ux, uy}, {left(true), left(false)});
        ASSERT_EQ(g.selection, std::vector<EntityId>{own});
        ASSERT_FALSE(g.selected_building);
        EXPECT_EQ(run(g, world, at_tile(3, 12), {right(true), right(false)}),
                  (std::vector<Sent>{{7, CommandTarget::EntityAt{own, 12 * 16 + 3}}}))
            << how;
    }
    g.selected_building.reset();
}

TEST(Eingabe, MinimapClicks) {
    game::Morvane& g = fresh_game();
    World world = grid_world(96, 96);
    g.match_ground = game::GroundCopy{std::vector<std::uint8_t>(96 * 96, 0), 96, 96};
    const std::int32_t left = static_cast<std::int32_t>(kW) - 268;
    // The key pressed in the same frame is carried out as well, at the pointer.
    const std::uint32_t behind = *game::hover_tile(world, view(), left, 12);
    EXPECT_EQ(run(g, world, {left, 12}, {press(live::MouseButton::Left), key(U'c')}),
              (std::vector<Sent>{{8, CommandTarget::Cell{behind}}}));
    EXPECT_EQ(g.camera_jump, (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    g.camera_jump.reset();
    EXPECT_EQ(run(g, world, {left, 12}, {key(U'c'), press(live::MouseButton::Left)}),
              (std::vector<Sent>{{8, CommandTarget::Cell{behind}}}));
    EXPECT_EQ(g.camera_jump, (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    run(g, world, {static_cast<std::int32_t>(kW) - 45, 235}, {press(live::MouseButton::Left)});
    EXPECT_EQ(g.camera_jump, (std::pair<std::uint32_t, std::uint32_t>{95, 95}));
    const EntityId enemy = unit(world, 1, 0.4f, 0.0f);
    const EntityId own = unit(world, 0, 50.0f, 50.0f);
    g.selection = {own};
    EXPECT_EQ(run(g, world, {left, 12}, {press(live::MouseButton::Right)}),
              (std::vector<Sent>{{21, CommandTarget::EntityAt{own, 0}}}));
    (void)enemy;
    g.match_ground.reset();
}

}  // namespace
}  // namespace morvane::testing
