/*
 * Drives the main menu and the options screen without a window: widget clicks, slider values and
 * key events go in, and the tests read the game's fields or the list of overlay items it draws.
 * Buttons are found by id, and square brackets in a label mark the current choice. The layout
 * tests turn items into plain boxes and check that these stay inside the panel and the window and
 * do not overlap. All tests share one game object, so they begin with menu_game() and clean up the
 * fields it leaves alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "spiele/morvane/game/hud.hpp"
#include "spiele/morvane/game/menue.hpp"
#include "spiele/morvane/game/optionen.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"
#include "spiele/morvane/game/tests/widgets_fixture.hpp"

namespace morvane::testing {
namespace {

namespace live = engine_input::live;
using engine_app::game::WidgetInput;
using engine_input::actionmap::RawInput;
using engine_render::text::Overlay;

// Puts the menu and options fields of the shared game back to a known start. Fields not listed
// here, such as window_size, fullscreen or the volumes, keep what an earlier test left, so a test
// that depends on them has to set them itself.
game::Morvane& menu_game() {
    game::Morvane& g = shared_game();
    g.menu_options_open = false;
    g.difficulty = 1;
    g.ui_scale = 0;
    g.options_tab = 0;
    g.options_scroll = 0;
    g.rebind_row.reset();
    g.controls = game::morvane_default_controls();
    return g;
}

// Keeps the drawing order, which the layout tests index into.
std::vector<Overlay::Button> buttons(const std::vector<Overlay>& items) {
    std::vector<Overlay::Button> out;
    for (const Overlay& item : items) {
        if (const auto* b = item.as<Overlay::Button>()) out.push_back(*b);
    }
    return out;
}

// Returns the first button with this id, or nullptr if none was drawn. The pointer goes into items
// and dies when the vector is cleared or destroyed.
const Overlay::Button* button(const std::vector<Overlay>& items, std::uint32_t id) {
    for (const Overlay& item : items) {
        if (const auto* b = item.as<Overlay::Button>(); b != nullptr && b->id == id) return b;
    }
    return nullptr;
}

// Sends one frame of input to the menu and returns its answer, which is true when a match is to
// start.
bool menu_start(game::Morvane& g, WidgetInput widgets, std::vector<live::InputEvent> events = {}) {
    live::InputState input;
    input.events = std::move(events);
    return g.menu_start(input, widgets);
}

TEST(Menue, UiScaleFollowsTheWindow) {
    struct Case {
        std::uint32_t setting, w, h;
        std::int32_t expected;
    };
    // Setting 0 chooses by window size. Any other setting is taken as it is, even in a 640 x 480
    // window, except that 7 is cut to the largest scale, 3.
    for (const Case& c : {Case{0, 1920, 1080, 2}, Case{0, 1280, 720, 1}, Case{0, 3840, 2160, 3}, Case{0, 3440, 1440, 3},
                          Case{0, 2560, 1440, 3}, Case{2, 640, 480, 2}, Case{7, 640, 480, 3}}) {
        EXPECT_EQ(game::ui_factor(c.setting, c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

TEST(Menue, PanelAndButtonsOfA1280Window) {
    game::Morvane& g = menu_game();
    std::vector<Overlay> items;
    g.menu(1280, 720, items);
    ASSERT_GE(items.size(), 5u);
    // Both boxes are centred: (1280 - 1068) / 2 = 106 and (720 - 600) / 2 = 60, then (1280 - 820)
    // / 2 = 230 and (720 - 520) / 2 = 100. The fixed indices rely on the drawing order.
    EXPECT_EQ(items[1], Overlay(Overlay::Rect{106, 60, 1068, 600, engine_render::text::rgba(14, 17, 21, 255)}));
    EXPECT_EQ(items[4], Overlay(Overlay::Rect{230, 100, 820, 520, engine_render::text::rgba(27, 33, 39, 255)}));
    const auto* title = items[8].as<Overlay::Text>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "OPERATION MORVANE");
    EXPECT_TRUE(title->ttf);
    const std::vector<Overlay::Button> b = buttons(items);
    // Three difficulties, then start and options. The brackets on the second one come from
    // difficulty 1, which menu_game() sets.
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0], (Overlay::Button{"Leicht", 104, 430, 314, 130, 60, false}));
    EXPECT_EQ(b[1].label, "[Mittel]");
    EXPECT_EQ(b[3], (Overlay::Button{"Gefecht gegen den Rechner", 100, 430, 394, 420, 60, false}));
    EXPECT_EQ(b[4].label, "Einstellungen");

    // A small window keeps the panel's least size and lets it overhang.
    std::vector<Overlay> small;
    const game::PanelArea area = game::draw_panel(0, 600, 400, small, "X", 820, 520);
    // Centring 420 pixels in 400 gives (400 - 420) / 2 = -10. The content area returned is 28
    // pixels in from the left, right and bottom and 92 below the top, so its height is 420 - 92 -
    // 28 = 300.
    EXPECT_EQ(small[0], Overlay(Overlay::Rect{20, -10, 560, 420, engine_render::text::rgba(27, 33, 39, 255)}));
    EXPECT_EQ(area, (game::PanelArea{48, 82, 504, 300}));
}

TEST(Menue, StartChoicesAndOptions) {
    game::Morvane& g = menu_game();
    EXPECT_FALSE(menu_start(g, click(104)));
    // A second click on the same difficulty keeps it chosen; these buttons do not toggle.
    EXPECT_FALSE(menu_start(g, click(104)));
    EXPECT_EQ(g.difficulty, 0);
    std::vector<Overlay> items;
    g.menu(1280, 720, items);
    EXPECT_EQ(button(items, 104)->label, "[Leicht]");
    EXPECT_FALSE(menu_start(g, {}));
    EXPECT_FALSE(menu_start(g, click(101)));
    EXPECT_TRUE(g.menu_options_open);
    // While the options screen is open the menu's own ids do nothing.
    EXPECT_FALSE(menu_start(g, click(100)));
    // button() returns the first match, so items of an earlier draw must be gone before the next
    // look.
    items.clear();
    g.menu(1280, 720, items);
    EXPECT_NE(button(items, 102), nullptr);
    EXPECT_EQ(button(items, 100), nullptr);
    EXPECT_FALSE(menu_start(g, click(102)));
    EXPECT_FALSE(g.menu_options_open);
    // Id 100 starts the match only now that the options are closed again.
    EXPECT_TRUE(menu_start(g, click(100)));
}

TEST(Optionen, LayoutOfA1280Window) {
    game::Morvane& g = menu_game();
    std::vector<Overlay> items;
    game::draw_controls(g, 1280, 720, items);
    EXPECT_EQ(items[0], Overlay(Overlay::Rect{190, 24, 900, 672, engine_render::text::rgba(27, 33, 39, 255)}));
    const std::vector<Overlay::Button> b = buttons(items);
    ASSERT_GE(b.size(), 4u);
    for (std::uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(b[k].id, 120 + k);
        // The four tabs share the 844 pixels between the panel's margins with gaps of 10: (844 -
        // 30) / 4 is 203 in whole pixels, and 203 + 10 = 213 is the step.
        EXPECT_EQ(b[k].x, static_cast<std::int32_t>(218 + 213 * k));
        EXPECT_EQ(b[k].width, 203u);
    }
    EXPECT_EQ(b[0].label, "[Steuerung]");
    // Key rows have ids from 200 up, by their place in the list. Rows are 30 pixels high, so the
    // list's 360 pixels show 12 of them.
    const auto rows = std::count_if(b.begin(), b.end(), [](const auto& x) { return x.id >= 200; });
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(button(items, 200)->label, "Raffinerie bauen: E");
    EXPECT_EQ(button(items, 200)->y, 198);
    const Overlay* list = nullptr;
    for (const Overlay& item : items) {
        if (item.as<Overlay::ScrollBar>() != nullptr) list = &item;
    }
    ASSERT_NE(list, nullptr);
    // The last two numbers are the scroll position and the full content height: 900 pixels are 30
    // rows of 30.
    EXPECT_EQ(*list, Overlay(Overlay::ScrollBar{150, 218, 198, 844, 360, 0, 900}));
    EXPECT_EQ(button(items, 102)->y, 616);

    // Scrolled past the top rows, those rows are left out.
    g.options_scroll = 45;
    items.clear();
    game::draw_controls(g, 1280, 720, items);
    EXPECT_EQ(button(items, 200), nullptr);
    EXPECT_EQ(button(items, 201), nullptr);
    // Row 1 would start at 198 - 45 + 30 = 183, 15 pixels above the list, and is left out although
    // half of it would show. Row 2 starts at 213 and is the first one drawn.
    EXPECT_EQ(button(items, 202)->y, 198 - 45 + 60);
}

// What an options item covers on screen, with what it shows inside.
struct Shown {
    std::string what;
    // 64 bits wide, so that a negative position plus an unsigned width neither wraps nor
    // overflows.
    std::int64_t x, y, w, h;
};

// Counts characters instead of bytes, as labels contain letters such as ü that take two bytes in
// UTF-8.
std::int64_t chars(const std::string& text) { return static_cast<std::int64_t>(engine_render::text::char_count(text)); }

// Turns texts, buttons and sliders into boxes. Rects and the scroll area are left out on purpose:
// they lie beneath other items and would count as overlaps.
std::vector<Shown> shown(const std::vector<Overlay>& items) {
    std::vector<Shown> out;
    for (const Overlay& item : items) {
        if (const auto* t = item.as<Overlay::Text>()) {
            // A scale of 0 counts as 1. A ten-character ttf text at scale 2 thus covers 12 * 2 *
            // 10 = 240 by 36 pixels.
            const std::int64_t s = std::max(t->scale, 1u);
            const std::int64_t gw = t->ttf ? 12 : 6, gh = t->ttf ? 18 : 8;
            out.push_back({t->text, t->x, t->y, gw * s * chars(t->text), gh * s});
        } else if (const auto* b = item.as<Overlay::Button>()) {
            out.push_back({b->label, b->x, b->y, b->width, b->height});
        } else if (const auto* sl = item.as<Overlay::Slider>()) {
            // The knob stands 2 pixels out above and below the track.
            out.push_back({"slider " + std::to_string(sl->id), sl->x, sl->y - 2, sl->width, sl->height + 4});
        }
    }
    return out;
}

// Boxes that only touch do not overlap: one ending at pixel 421 and another starting there pass.
bool overlap(const Shown& a, const Shown& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every tab at the three window sizes players use: each row and button lies
// inside the panel and the window, no two overlap, and every button label fits
// its button (12 x 16 pixels per character).
TEST(Optionen, EveryRowAndButtonFitsThePanel) {
    for (const auto& [w, h] : {std::pair{800u, 450u}, std::pair{800u, 600u}, std::pair{1280u, 720u},
                               std::pair{1920u, 1080u}}) {
        for (std::uint8_t tab = 0; tab < 4; ++tab) {
            game::Morvane& g = menu_game();
            g.options_tab = tab;
            // With both sizes set, the display tab has to find room for its window size line and
            // for a size label in brackets as well.
            g.chosen_resolution = {1920, 1080};
            g.window_size = {1920, 1080};
            std::vector<Overlay> items;
            game::draw_controls(g, w, h, items);
            // menu_game() does not clear this field, and a later test expects to start without a
            // window size.
            g.window_size.reset();
            // The panel's background is drawn first, and its box is the bound for everything that
            // follows.
            const auto* panel = items.at(0).as<Overlay::Rect>();
            ASSERT_NE(panel, nullptr);
            const std::string where = std::to_string(w) + "x" + std::to_string(h) + " tab " + std::to_string(tab);
            const std::vector<Shown> all = shown(items);
            for (std::size_t i = 0; i < all.size(); ++i) {
                const Shown& a = all[i];
                EXPECT_TRUE(a.x >= panel->x && a.y >= panel->y && a.x + a.w <= panel->x + std::int64_t{panel->width} &&
                            a.y + a.h <= panel->y + std::int64_t{panel->height})
                    << where << ": " << a.what << " leaves the panel";
                EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= w && a.y + a.h <= h)
                    << where << ": " << a.what << " leaves the window";
                // Starting at i + 1 compares each pair once and no box with itself.
                for (std::size_t j = i + 1; j < all.size(); ++j) {
                    EXPECT_FALSE(overlap(a, all[j])) << where << ": " << a.what << " and " << all[j].what;
                }
            }
            for (const Overlay::Button& b : buttons(items)) {
                EXPECT_LE(12 * chars(b.label), std::int64_t{b.width}) << where << ": " << b.label;
                EXPECT_GE(b.height, 16u) << where << ": " << b.label;
            }
        }
    }
}

// The overlay is painted in item order: the key list's thumb (the scroll area's
// right 4 pixels) is covered by no row drawn after the area, however far the
// list is scrolled.
TEST(Optionen, TheKeyListThumbShows) {
    for (const auto& [w, h] :
         {std::pair{800u, 450u}, std::pair{1280u, 720u}, std::pair{1920u, 1080u}}) {
        for (const std::uint32_t scroll : {0u, 120u}) {
            game::Morvane& g = menu_game();
            g.options_scroll = scroll;
            std::vector<Overlay> items;
            game::draw_controls(g, w, h, items);
            const auto area = std::find_if(items.begin(), items.end(), [](const Overlay& o) {
                return o.as<Overlay::ScrollBar>() != nullptr;
            });
            ASSERT_NE(area, items.end());
            const auto& list = *area->as<Overlay::ScrollBar>();
            // The box takes the list's whole height, not just the thumb's current place, so the
            // check holds for any thumb position.
            const Shown thumb{"thumb", list.x + std::int64_t{list.width} - 4, list.y, 4,
                              list.height};
            std::size_t rows = 0;
            for (auto it = area + 1; it != items.end(); ++it) {
                const auto* b = it->as<Overlay::Button>();
                if (b == nullptr) continue;
                rows += b->id >= 200;
                EXPECT_FALSE(overlap(thumb, {b->label, b->x, b->y, b->width, b->height}))
                    << w << "x" << h << ": " << b->label << " covers the thumb";
            }
            // Without this lower bound the test would also pass if no rows were drawn at all.
            EXPECT_GE(rows, 4u) << w << "x" << h;
        }
    }
    // Leaves the shared game without the scroll position of the last round.
    menu_game();
}

TEST(Optionen, ScaleDropsUntilThePanelFits) {
    struct Case {
        std::uint32_t setting, w, h;
        std::int32_t scale;
    };
    // At 2560 x 1440 the automatic scale is 3 in ui_factor(), but the options panel does not fit
    // at that size and gets 2. An explicit setting drops as well: 2 becomes 1 in a 1000 x 800
    // window, while 3 stays where 2800 x 2200 pixels leave room.
    for (const Case& c : {Case{0, 1920, 1080, 2}, Case{0, 1280, 720, 1}, Case{0, 800, 600, 1}, Case{0, 3840, 2160, 3},
                          Case{0, 2560, 1440, 2}, Case{3, 2800, 2200, 3}, Case{2, 1000, 800, 1}}) {
        EXPECT_EQ(game::options_scale(c.setting, c.w, c.h), c.scale) << c.w << "x" << c.h;
    }
}

// The full-screen row shows the window as it is, F11 included; a click of its own
// keeps the player's choice until the shell has carried it out.
TEST(Optionen, FullScreenRowFollowsTheWindow) {
    game::Morvane& g = menu_game();
    g.options_tab = 3;
    g.fullscreen = false;
    g.fullscreen_toggle = false;
    // Draws anew on each call and returns the label by value, so the string outlives the local
    // items.
    const auto row = [&] {
        std::vector<Overlay> items;
        game::draw_controls(g, 1280, 720, items);
        return button(items, 103)->label;
    };
    g.window_fullscreen(true);
    EXPECT_EQ(row(), "Vollbild: an");
    EXPECT_FALSE(game::controls_screen_input(g, {}, click(103)));
    EXPECT_EQ(row(), "Vollbild: aus");
    // While a request is pending, a report of the old state must not overwrite the player's
    // choice.
    g.window_fullscreen(true);
    EXPECT_EQ(row(), "Vollbild: aus") << "the request is not carried out yet";
    // The shell picks up the request here.
    EXPECT_TRUE(g.window_prefs().toggle_fullscreen);
    g.window_fullscreen(false);
    EXPECT_EQ(row(), "Vollbild: aus");
    // With the request settled, a report from the window counts again, as it does when F11 changes
    // the mode.
    g.window_fullscreen(true);
    EXPECT_EQ(row(), "Vollbild: an");
    g.fullscreen = false;
}

// The display tab states the window's size as the shell tells it, also when
// no size was chosen and the window was fitted to the display; no size button
// claims a choice that was not made.
TEST(Optionen, TheDisplayTabStatesTheWindowSize) {
    game::Morvane& g = menu_game();
    g.options_tab = 3;
    g.chosen_resolution.reset();
    const auto texts = [&] {
        std::vector<Overlay> items;
        game::draw_controls(g, 1280, 720, items);
        std::vector<std::string> out;
        for (const Overlay& item : items) {
            if (const auto* t = item.as<Overlay::Text>()) out.push_back(t->text);
        }
        // A chosen size would start with a bracket, so a leading 1 shows that none of the three is
        // marked.
        for (std::uint32_t id = 140; id < 143; ++id)
            EXPECT_EQ(button(items, id)->label.front(), '1') << id;
        return out;
    };
    // Exactly one line may state the size; a second one would fail as well.
    const auto states = [](const std::vector<std::string>& t, const std::string& size) {
        return std::count(t.begin(), t.end(), "Fenster: " + size) == 1;
    };
    const std::vector<std::string> without_window = texts();
    // rfind with position 0 tests for a prefix only. This step needs window_size to be empty,
    // which the tests that set it see to at their end.
    EXPECT_EQ(std::count_if(without_window.begin(), without_window.end(),
                            [](const std::string& t) { return t.rfind("Fenster", 0) == 0; }),
              0)
        << "no window, no size";
    g.window_inner_size(1848, 1040);
    EXPECT_TRUE(states(texts(), "1848x1040"));
    g.window_inner_size(400, 300);
    EXPECT_TRUE(states(texts(), "400x300"));
    // Clears the size for the tests that follow, as menu_game() does not.
    g.window_size.reset();
}

TEST(Optionen, RebindingSkipsModifiersAndTakesTheKeyAway) {
    game::Morvane& g = menu_game();
    const std::vector<live::InputEvent> keys{live::event::KeyPressed{live::Key(live::KeyKind::Control)},
                                             live::event::KeyPressed{live::Key(live::KeyKind::Shift)},
                                             live::event::KeyPressed{live::Key::make_letter(U'q')},
                                             live::event::KeyPressed{live::Key::make_letter(U'y')}};
    // The click is handled before the keys of the same frame: it opens row 0 for rebinding,
    // Control and Shift are passed over, q is taken, and y comes after the rebind has ended and
    // binds nothing.
    EXPECT_FALSE(game::controls_screen_input(g, keys, click(200)));
    EXPECT_FALSE(g.rebind_row);
    EXPECT_EQ(g.controls.action_for(RawInput::of_key(live::Key::make_letter(U'q'))), "build_refinery");
    // The old key is released, not kept as a second binding.
    EXPECT_EQ(g.controls.action_for(RawInput::of_key(live::Key::make_letter(U'e'))), std::nullopt);
    EXPECT_EQ(g.controls.action_for(RawInput::of_key(live::Key::make_letter(U'y'))), std::nullopt);

    // Row 20 is recall of group 1; binding it to q leaves the refinery row free.
    EXPECT_FALSE(game::controls_screen_input(g, {}, click(220)));
    EXPECT_EQ(g.rebind_row, game::Aktion::recall(1));
    std::vector<Overlay> items;
    game::draw_controls(g, 1280, 720, items);
    EXPECT_EQ(button(items, 200)->label, "Raffinerie bauen: Q");
    // Unscrolled, the list shows rows 0 to 11, so row 20 is not drawn. Twenty rows of 30 pixels
    // bring it into view.
    g.options_scroll = 20 * 30;
    items.clear();
    game::draw_controls(g, 1280, 720, items);
    EXPECT_EQ(button(items, 220)->label, "Gruppe 1 abrufen: < Taste drücken >");
    // The wait for a key lasts across frames: the click came in an earlier call, the key arrives
    // in this one without any click.
    game::controls_screen_input(g, std::vector<live::InputEvent>{live::event::KeyPressed{live::Key::make_letter(U'q')}}, {});
    // An input belongs to one action at a time, so q moves to the group and the refinery is left
    // with no key.
    EXPECT_EQ(game::key_text(g.controls, "build_refinery"), "frei");
    EXPECT_EQ(game::key_text(g.controls, "control_group_recall_1"), "Q");
    // The back button ends the screen and drops a pending rebind.
    game::controls_screen_input(g, {}, click(205));
    EXPECT_TRUE(game::controls_screen_input(g, {}, click(102)));
    EXPECT_FALSE(g.rebind_row);
}

TEST(Optionen, KeyTexts) {
    engine_input::actionmap::ActionMap map;
    struct Case {
        RawInput input;
        std::string text;
    };
    // ASCII letters are shown in upper case, while ä stays as it is. Gamepad buttons have no name
    // here and show a question mark.
    const Case cases[] = {
        {RawInput::of_key(live::Key(live::KeyKind::Escape)), "Esc"},
        {RawInput::of_key(live::Key(live::KeyKind::Space)), "Leer"},
        {RawInput::of_key(live::Key(live::KeyKind::Enter)), "Eingabe"},
        {RawInput::of_key(live::Key(live::KeyKind::Down)), "Runter"},
        {RawInput::of_key(live::Key(live::KeyKind::Control)), "Strg"},
        {RawInput::of_key(live::Key(live::KeyKind::Shift)), "Umschalt"},
        {RawInput::of_key(live::Key::make_digit(7)), "7"},
        {RawInput::of_key(live::Key::make_letter(U'z')), "Z"},
        {RawInput::of_key(live::Key::make_letter(U'ä')), "ä"},
        {RawInput::of_mouse(live::MouseButton::Middle), "Maus"},
        {RawInput::of_gamepad_button(live::GamepadButton::South), "?"},
    };
    for (const Case& c : cases) {
        // Rebinding the same action replaces its input, so one map serves all cases.
        map.rebind("a", c.input);
        EXPECT_EQ(game::key_text(map, "a"), c.text);
    }
    // An action that was never bound reads the same as one whose key was taken away.
    EXPECT_EQ(game::key_text(map, "b"), "frei");
}

TEST(Optionen, SwitchesSlidersAndChoices) {
    game::Morvane& g = menu_game();
    // Values out of range are pulled to the nearest limit: 120 becomes 100 for the volume and 10
    // becomes 25 for the speed. The edge scroll speed has a wider range and takes 150 unchanged.
    game::controls_screen_input(g, {}, slide(161u, 120u));
    EXPECT_EQ(g.volume_master, 100u);
    game::controls_screen_input(g, {}, slide(166u, 10u));
    EXPECT_EQ(g.speed_percent, 25u);
    game::controls_screen_input(g, {}, slide(160u, 150u));
    EXPECT_EQ(g.edge_scroll_speed, 150u);
    game::controls_screen_input(g, {}, scrolled_to(150u, 64u));
    EXPECT_EQ(g.options_scroll, 64u);

    // Changing the tab must drop a rebind that waits for a key, or the next key press would bind
    // an action on a screen no longer shown.
    g.rebind_row = game::Aktion::fixed(game::Aktion::Sell);
    game::controls_screen_input(g, {}, click(123));
    EXPECT_EQ(g.options_tab, 3);
    EXPECT_FALSE(g.rebind_row);
    const bool fullscreen = g.fullscreen;
    game::controls_screen_input(g, {}, click(103));
    EXPECT_NE(g.fullscreen, fullscreen);
    EXPECT_TRUE(g.fullscreen_toggle);
    game::controls_screen_input(g, {}, click(141));
    // One click sets two fields: the chosen size marks the button from now on, the request is a
    // single order to the window.
    EXPECT_EQ(g.chosen_resolution, (std::pair<std::uint32_t, std::uint32_t>{1600, 900}));
    EXPECT_EQ(g.resolution_request, (std::pair<std::uint32_t, std::uint32_t>{1600, 900}));
    game::controls_screen_input(g, {}, click(145));
    // The scale buttons have ids 143 plus the setting, so 145 stands for 2.
    EXPECT_EQ(g.ui_scale, 2u);
    const bool numbers = g.show_group_numbers;
    game::controls_screen_input(g, {}, click(147));
    EXPECT_NE(g.show_group_numbers, numbers);

    std::vector<Overlay> items;
    game::draw_controls(g, 1280, 720, items);
    EXPECT_EQ(button(items, 141)->label, "[1600x900]");
    EXPECT_EQ(button(items, 140)->label, "1280x720");
    EXPECT_EQ(button(items, 145)->label, "[2x]");
    // The variable holds the state before the click, so the label shows the opposite.
    EXPECT_EQ(button(items, 147)->label, numbers ? "Gruppen-Nummern: aus" : "Gruppen-Nummern: an");

    // The switches go back; the one-shot requests stay for the window preferences.
    game::controls_screen_input(g, {}, click(103));
    game::controls_screen_input(g, {}, click(147));
    // Clicking twice restores the mode but leaves the request flag set, so it is cleared by hand.
    g.fullscreen_toggle = false;
    g.resolution_request.reset();
    g.chosen_resolution.reset();
    // Set by hand because menu_game() does not cover these values, and later tests share the same
    // game.
    g.volume_master = 100;
    g.speed_percent = 100;
    g.edge_scroll_speed = 35;
    g.ui_scale = 0;
}

// The UI scale a screen is drawn at stays the player's choice where the screen's
// panel holds it and drops (never below 1) where it does not, each screen for its
// own panel; automatic scale and the scales that fit draw as before.
TEST(Menue, EveryScreenFitsTheWindowAtEveryScale) {
    struct Scales {
        std::uint32_t setting, w, h;
        std::int32_t menu, pause, options;
    };
    // The three panels differ in size, so one setting can give different scales: 3 at 1920 x 1080
    // stays 3 for the pause panel but drops to 2 for the menu and the options.
    for (const Scales& c : {Scales{3, 1280, 720, 1, 1, 1}, Scales{3, 800, 450, 1, 1, 1},
                            Scales{2, 1280, 720, 1, 1, 1}, Scales{3, 1920, 1080, 2, 3, 2},
                            Scales{2, 1920, 1080, 2, 2, 2}, Scales{3, 2560, 1440, 3, 3, 2},
                            Scales{3, 3840, 2160, 3, 3, 3}, Scales{0, 1920, 1080, 2, 2, 2},
                            Scales{0, 3840, 2160, 3, 3, 3}}) {
        const std::string where =
            std::to_string(c.setting) + " at " + std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(game::menu_scale(c.setting, c.w, c.h), c.menu) << where;
        EXPECT_EQ(game::pause_scale(c.setting, c.w, c.h), c.pause) << where;
        EXPECT_EQ(game::options_scale(c.setting, c.w, c.h), c.options) << where;
    }

    const World world = empty_world();
    for (const auto& [w, h] :
         {std::pair{800u, 450u}, std::pair{1280u, 720u}, std::pair{1920u, 1080u}}) {
        for (const std::uint32_t setting : {1u, 2u, 3u}) {
            const std::string at =
                std::to_string(w) + "x" + std::to_string(h) + " scale " + std::to_string(setting);
            // Every screen of the game: the main menu, the pause panel, each options tab.
            std::vector<std::pair<std::string, std::vector<Overlay>>> screens;
            game::Morvane& g = menu_game();
            g.ui_scale = setting;
            // emplace_back returns a reference to the new pair, and the screen is drawn straight
            // into its vector. The reference is used up before the next emplace_back can move the
            // pairs.
            g.menu(w, h, screens.emplace_back("menu", std::vector<Overlay>{}).second);
            // overlay() shows the pause panel only for a paused game, and with options_open set it
            // shows the options in its place.
            reset_input_side(g).paused = true;
            g.overlay(world, w, h, screens.emplace_back("pause", std::vector<Overlay>{}).second);
            g.options_open = true;
            for (std::uint8_t tab = 0; tab < 4; ++tab) {
                g.options_tab = tab;
                g.overlay(
                    world, w, h,
                    screens
                        .emplace_back("options tab " + std::to_string(tab), std::vector<Overlay>{})
                        .second);
            }
            reset_input_side(g);
            for (const auto& [screen, items] : screens) {
                std::vector<Overlay::Button> b = buttons(items);
                // The pause screens stand over the sidebar, whose buttons are not theirs.
                std::erase_if(b, [](const Overlay::Button& x) { return x.id < 100; });
                // The lower bound keeps a screen that draws too little from passing the checks
                // below.
                EXPECT_GE(b.size(), screen == "pause" ? 3u : 5u) << at << " " << screen;
                for (std::size_t i = 0; i < b.size(); ++i) {
                    // Widened to 64 bits first: a button at -140 with an unsigned width of 130
                    // would otherwise wrap to a huge right edge.
                    EXPECT_TRUE(b[i].x >= 0 && b[i].y >= 0 &&
                                b[i].x + std::int64_t{b[i].width} <= w &&
                                b[i].y + std::int64_t{b[i].height} <= h && b[i].width > 0 &&
                                b[i].height > 0)
                        << at << " " << screen << ": " << b[i].label
                        << " is not wholly in the window";
                    for (std::size_t j = i + 1; j < b.size(); ++j) {
                        // Two buttons are apart when one ends before or exactly where the other
                        // starts, on either axis.
                        const bool apart = b[i].x + std::int64_t{b[i].width} <= b[j].x ||
                                           b[j].x + std::int64_t{b[j].width} <= b[i].x ||
                                           b[i].y + std::int64_t{b[i].height} <= b[j].y ||
                                           b[j].y + std::int64_t{b[j].height} <= b[i].y;
                        EXPECT_TRUE(apart)
                            << at << " " << screen << ": " << b[i].label << " and " << b[j].label;
                    }
                }
            }
            // The choice itself stays, marked as the player made it.
            EXPECT_EQ(g.ui_scale, setting) << at;
            // The last screen drawn is the display tab, which holds the scale buttons. It marks
            // the chosen setting even where the screen itself is drawn at a smaller scale.
            EXPECT_EQ(button(screens.back().second, 143 + setting)->label,
                      "[" + std::to_string(setting) + "x]")
                << at;
        }
    }

    // Where the chosen scale fits, the screens are what the same automatic scale draws.
    game::Morvane& g = menu_game();
    // Automatic scale gives 2 at 1920 x 1080, so choosing 2 must produce the same items in the
    // same order.
    std::vector<Overlay> automatic, chosen;
    g.menu(1920, 1080, automatic);
    g.ui_scale = 2;
    g.menu(1920, 1080, chosen);
    EXPECT_EQ(chosen, automatic);
    // Takes the chosen scale back out of the shared game.
    menu_game();
}

}  // namespace
}  // namespace morvane::testing
