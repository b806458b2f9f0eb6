/*
 * Draws the options screen with its four tabs and applies clicks, slider moves and key presses to
 * the fields of the game object. No state is kept here between frames: draw_controls reads a
 * Morvane and fills the overlay list, and controls_screen_input changes the same object by the
 * widget ids that come back, so both sides must agree on the ids. Layout runs from the scale to
 * the panel, then the back button, and what height remains goes to the chosen tab. Resolution and
 * full screen are left as requests, which Morvane::window_prefs collects.
 */
#include "spiele/morvane/game/optionen.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>

#include "engine/core/text.hpp"

#include "spiele/morvane/game/aktion.hpp"
#include "spiele/morvane/game/menue.hpp"
#include "spiele/morvane/game/morvane.hpp"

namespace morvane::game {

namespace {

namespace live = engine_input::live;
using engine_input::actionmap::RawInput;
using engine_input::actionmap::RawInputKind;

// The position in this list is the value of options_tab, and draw_controls picks the tab function
// by it.
constexpr std::array<std::string_view, 4> kTabs{"Steuerung", "Audio", "Grafik", "Anzeige"};
// Button ids are counted from kFirstResolution in this order, and button_click uses the difference
// as an index into this list.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 3> kResolutions{{{1280, 720}, {1600, 900}, {1920, 1080}}};
// The index is the stored ui_scale, with 0 for automatic.
constexpr std::array<std::string_view, 4> kScales{"Auto", "1x", "2x", "3x"};
// Upper limit of the rows drawn in the key list, and the row count from which its scroll height is
// worked out.
constexpr std::size_t kRows = 30;



std::string an_aus(std::string_view label, bool on) { return fmt::format("{}: {}", label, on ? "an" : "aus"); }

// Gives the German name shown on a key row. A kind without a case here shows as "?".
std::string key_name(const live::Key& key) {
    switch (key.kind) {
        case live::KeyKind::Escape: return "Esc";
        case live::KeyKind::Space: return "Leer";
        case live::KeyKind::Enter: return "Eingabe";
        case live::KeyKind::Left: return "Links";
        case live::KeyKind::Right: return "Rechts";
        case live::KeyKind::Up: return "Hoch";
        case live::KeyKind::Down: return "Runter";
        case live::KeyKind::Control: return "Strg";
        case live::KeyKind::Shift: return "Umschalt";
        case live::KeyKind::Digit: return std::to_string(key.digit);
        case live::KeyKind::Letter: {
            char32_t c = key.letter;
            // Only a to z are raised to capitals; other letters are shown as they are stored.
            // Appending as UTF-8 keeps letters outside ASCII readable.
            if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
            std::string text;
            engine_core::text::append_utf8(text, c);
            return text;
        }
    }
    return "?";
}

// What a tab function needs for one drawing: the scale s, the left edge and width of the content,
// and the top and height of the tab. It holds references, so it must not outlive the draw_controls
// call that fills it. The measures are 64-bit so that offsets times scale do not overflow before
// they are narrowed for the overlay.
struct Tab {
    const Morvane& game;
    std::vector<Overlay>& out;
    std::int64_t s, cx, cw, t0, th;
};

void controls_tab(const Tab& t) {
    const std::int64_t s = t.s;
    constexpr std::string_view kHelp =
        "Zeile anklicken, dann Taste drücken. Strg+Ziffer ordnet die Auswahl der Gruppe zu.";
    // Counts characters and not bytes, since "drücken" has a letter of two bytes in UTF-8. At 6
    // pixels a character per unit of scale, half the text is 3 * s * n, which centres the line.
    const auto n = static_cast<std::int64_t>(engine_render::text::char_count(kHelp));
    t.out.push_back(text_item(std::string(kHelp), clamp32(t.cx + t.cw / 2 - 3 * s * n), clamp32(t.t0), size32(s),
                              farbe::kGrey));
    const std::int64_t l0 = t.t0 + 26 * s;
    // Of the 68 units taken off, 26 lie above the list for the help line and 42 below it. The
    // divider at 40 from the bottom and the slider at 22 from the bottom fit into those 42. A very
    // low tab gives a list of height 0.
    const std::int64_t lh = std::max<std::int64_t>(t.th - 68 * s, 0);
    t.out.push_back(Overlay::ScrollBar{optionen_id::kControlsList, clamp32(t.cx), clamp32(l0), size32(t.cw),
                                       size32(lh), t.game.options_scroll, size32(30 * 30 * s)});
    const std::vector<Aktion> rows = steuerung_actions();
    for (std::size_t i = 0; i < rows.size() && i < kRows; ++i) {
        // The scroll offset is in pixels and already includes the scale, so it is subtracted as it
        // is. At scale 1 and an offset of 60, row 2 stands exactly at the top of the list.
        const std::int64_t y = l0 - std::int64_t{t.game.options_scroll} + static_cast<std::int64_t>(i) * 30 * s;
        // There is no clipping here, so a row that would stick out above or below the list is left
        // out whole.
        if (y < l0 || y + 26 * s > l0 + lh) continue;
        // The row waiting for a key shows the prompt in place of its binding until
        // controls_screen_input clears rebind_row.
        const std::string keys = t.game.rebind_row == rows[i] ? std::string("< Taste drücken >")
                                                              : key_text(t.game.controls, rows[i].slug());
        // The rows leave a gutter at the right, where the list's thumb shows.
        t.out.push_back(button_item(fmt::format("{}: {}", rows[i].label(), keys),
                                    optionen_id::kFirstRow + static_cast<std::uint32_t>(i),
                                    clamp32(t.cx), clamp32(y), size32(t.cw - 8 * s),
                                    size32(26 * s)));
    }
    t.out.push_back(rect_item(clamp32(t.cx), clamp32(t.t0 + t.th - 40 * s), size32(t.cw), 1, farbe::kMenuDivider));
    draw_labeled_slider(t.out, clamp32(t.cx), clamp32(t.t0 + t.th - 22 * s), clamp32(t.cw), "Scroll-Tempo",
                        optionen_id::kEdgeScroll, t.game.edge_scroll_speed, 200, clamp32(s));
}

void audio_tab(const Tab& t) {
    const std::array<std::pair<std::string_view, std::uint32_t>, 4> sliders{{{"Gesamt", t.game.volume_master},
                                                                             {"Musik", t.game.volume_music},
                                                                             {"Effekte", t.game.volume_effects},
                                                                             {"Sprache", t.game.volume_speech}}};
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        // The order of the list fixes the ids 161 to 164, which slider_change takes as total,
        // music, effects and speech. The sliders stand 54 units apart, at 8, 62, 116 and 170.
        draw_labeled_slider(t.out, clamp32(t.cx), clamp32(t.t0 + (8 + 54 * static_cast<std::int64_t>(i)) * t.s),
                            clamp32(t.cw), sliders[i].first, 161 + static_cast<std::uint32_t>(i), sliders[i].second,
                            100, clamp32(t.s));
    }
}

void graphics_tab(const Tab& t) {
    const std::int64_t s = t.s;
    t.out.push_back(button_item(an_aus("Leuchten (Bloom)", t.game.bloom_enabled), optionen_id::kBloom,
                                clamp32(t.cx), clamp32(t.t0 + 8 * s), size32(300 * s), size32(44 * s)));
    t.out.push_back(button_item(an_aus("Licht", t.game.lighting_enabled), optionen_id::kLight, clamp32(t.cx),
                                clamp32(t.t0 + 68 * s), size32(300 * s), size32(44 * s)));
    // The literal 165 has to stay the same as the particle case in slider_change.
    draw_labeled_slider(t.out, clamp32(t.cx), clamp32(t.t0 + 140 * s), clamp32(t.cw), "Partikel", 165,
                        t.game.particle_amount, 100, clamp32(s));
}

// A row of n buttons right of the label column: as wide as asked while the
// content width allows, narrower (never overlapping) when it does not.
struct ButtonRow {
    std::int64_t left, width, pitch;
};
// Subtracts the label column and the n - 1 gaps, then shares the rest. At scale 1 with a content
// width of 640 and three buttons there is room for (640 - 220 - 24) / 3 = 132, so a wanted 180
// becomes 132 and the pitch 144. The floor of 1 keeps the width positive in a tiny window.
ButtonRow button_row(std::int64_t s, std::int64_t cw, std::int64_t n, std::int64_t wanted) {
    const std::int64_t left = 220 * s;
    const std::int64_t gap = 12 * s;
    const std::int64_t room = (cw - left - (n - 1) * gap) / n;
    const std::int64_t width = std::max<std::int64_t>(std::min(wanted, room), 1);
    return {left, width, width + gap};
}

// Where the rows of the "Anzeige" tab stand, counted from the top of the tab. Where
// the tab has room (436 pixels per unit of scale down to the last switch) they stand
// as first designed; in a lower window they close up around shorter buttons, and
// the three switches share rows where the width allows, so that none runs under
// the back button. In the lowest windows (a tab 188 pixels high per unit of scale)
// the rows close up further and the switches go two to a row.
struct DisplayRows {
    // Except for switch_columns, which is a count, the values are pixels with the scale already
    // applied. `bottom` is the lower edge of the last switch and is what options_scale compares
    // with the tab height.
    std::int64_t button_height, y1, y2, note, y3, slider, switches, switch_columns, switch_width,
        switch_pitch, bottom;
};
constexpr std::int64_t kSwitchWidth = 360;
constexpr std::int64_t kSwitchGap = 12;
// The widest switch label, "Gruppen-Nummern: aus", at 12 pixels a character, and a margin.
constexpr std::int64_t kSwitchLabelRoom = 20 * 12 + 12;
// Rounds up: three switches in two columns need (3 + 2 - 1) / 2 = 2 rows.
std::int64_t switch_rows(std::int64_t columns) {
    return (3 + columns - 1) / columns;
}

// One gap is added to the width because the last column needs none after it. At scale 1 a width of
// 732 gives 744 / 372 = 2 columns, while 640 gives 1.
std::int64_t compact_columns(std::int64_t s, std::int64_t cw) {
    return std::clamp<std::int64_t>((cw + kSwitchGap * s) / ((kSwitchWidth + kSwitchGap) * s), 1,
                                    3);
}

// Whether the tab is too low even for the closed-up rows.
bool needs_lowest_rows(std::int64_t s, std::int64_t cw, std::int64_t th) {
    // Repeats the measures of the closed-up layout in display_rows: switches from 182, 40 a row,
    // 36 a button. At scale 1 and width 640 there are three rows, ending at 182 + 80 + 36 = 298,
    // so a tab of 290 needs the lowest rows and one of 300 does not. A change to either place must
    // be made in both.
    return th < 428 * s &&
           182 * s + (switch_rows(compact_columns(s, cw)) - 1) * 40 * s + 36 * s > th;
}

// Chooses among three layouts by the tab height. With `lowest` false the tightest one is withheld,
// so that `bottom` can show that a scale does not fit.
DisplayRows display_rows(std::int64_t s, std::int64_t cw, std::int64_t th, bool lowest = true) {
    // The last switch ends at 280 + 2 * 56 + 44 = 436, but 428 is enough: the missing 8 units come
    // out of the 16-unit gap above the back button.
    if (th >= 428 * s) {
        return {44 * s,  8 * s, 76 * s,           128 * s, 160 * s, 240 * s,
                280 * s, 1,     kSwitchWidth * s, 56 * s,  436 * s};
    }
    if (!lowest || !needs_lowest_rows(s, cw, th)) {
        const std::int64_t bh = 36 * s;
        const std::int64_t columns = compact_columns(s, cw);
        return {bh,
                8 * s,
                52 * s,
                92 * s,
                108 * s,
                154 * s,
                182 * s,
                columns,
                kSwitchWidth * s,
                bh + 4 * s,
                182 * s + (switch_rows(columns) - 1) * (bh + 4 * s) + bh};
    }
    const std::int64_t bh = 26 * s;
    // Here the columns are sized by the widest label and not by the full switch width. At scale 1
    // and width 640 this gives 652 / 264 = 2 columns of 314 pixels; the two rows start at 132 and
    // 162 and end at 188.
    const std::int64_t columns =
        std::clamp<std::int64_t>((cw + kSwitchGap * s) / (kSwitchLabelRoom + kSwitchGap * s), 1, 3);
    const std::int64_t width =
        std::min(kSwitchWidth * s, (cw - (columns - 1) * kSwitchGap * s) / columns);
    const std::int64_t switches = 132 * s;
    return {bh,
            4 * s,
            34 * s,
            64 * s,
            76 * s,
            108 * s,
            switches,
            columns,
            width,
            bh + 4 * s,
            switches + (switch_rows(columns) - 1) * (bh + 4 * s) + bh};
}

// The back button's height and the gap above it: lower in the lowest windows,
// where the tab needs the room.
struct BackButton {
    std::int64_t height, gap;
};
BackButton back_button(std::int64_t s, std::int64_t cw, std::int64_t ch) {
    // The test assumes the usual button, 52 high with a gap of 16, and the 56 units above the tab.
    // It must not use the height gained by the smaller button, or the choice would depend on its
    // own result.
    const std::int64_t th = std::max<std::int64_t>(ch - 52 * s - 16 * s - 56 * s, 0);
    if (needs_lowest_rows(s, cw, th)) return {40 * s, 8 * s};
    return {52 * s, 16 * s};
}

// The content width and the tab height for a scale under the usual back button,
// which decide whether that scale fits the window.
std::pair<std::int64_t, std::int64_t> tab_area(std::int64_t s, std::uint32_t width, std::uint32_t height) {
    // The panel size asked for here must match the one draw_controls passes to draw_panel,
    // otherwise the scale is judged for a different panel from the one drawn.
    const PanelArea area = panel_area(s, width, height, clamp32(900 * s), clamp32(680 * s));
    return {area.width,
            std::max<std::int64_t>(std::int64_t{area.height} - 52 * s - 16 * s - 56 * s, 0)};
}

// Takes the vertical positions from display_rows and centres the text beside the buttons by the
// button height: a label counted as 24 units high sits 10 below the top of a 44-unit button and 1
// below that of a 26-unit one.
void display_tab(const Tab& t) {
    const std::int64_t s = t.s;
    const DisplayRows r = display_rows(s, t.cw, t.th);
    const std::int64_t bh = r.button_height;
    const std::int64_t y1 = t.t0 + r.y1, y2 = t.t0 + r.y2, y3 = t.t0 + r.y3;
    t.out.push_back(button_item(an_aus("Vollbild", t.game.fullscreen), optionen_id::kFullscreen, clamp32(t.cx),
                                clamp32(y1), size32(300 * s), size32(bh)));
    t.out.push_back(text_item("auch mit F11", clamp32(t.cx + 316 * s), clamp32(y1 + (bh - 16 * s) / 2), size32(s),
                              farbe::kGrey));
    t.out.push_back(
        text_item("Auflösung", clamp32(t.cx), clamp32(y2 + (bh - 24 * s) / 2), size32(2 * s), farbe::kLight));
    const ButtonRow sizes = button_row(s, t.cw, static_cast<std::int64_t>(kResolutions.size()), 180 * s);
    for (std::size_t i = 0; i < kResolutions.size(); ++i) {
        const auto [w, h] = kResolutions[i];
        // Compares with the player's choice and not with the window's real size, so no button is
        // marked until one has been chosen.
        t.out.push_back(button_item(chosen_label(fmt::format("{}x{}", w, h), t.game.chosen_resolution == kResolutions[i]),
                                    optionen_id::kFirstResolution + static_cast<std::uint32_t>(i),
                                    clamp32(t.cx + sizes.left + sizes.pitch * static_cast<std::int64_t>(i)),
                                    clamp32(y2), size32(sizes.width), size32(bh)));
    }
    t.out.push_back(text_item("Auflösungswahl wirkt nur im Fenstermodus.", clamp32(t.cx), clamp32(t.t0 + r.note),
                              size32(s), farbe::kGrey));
    if (t.game.window_size) {
        // The size the window has, chosen or fitted to the display, at the row's right end.
        const std::string size =
            fmt::format("Fenster: {}x{}", t.game.window_size->first, t.game.window_size->second);
        const auto n = static_cast<std::int64_t>(engine_render::text::char_count(size));
        // Right-aligned at 6 pixels a character per unit of scale, so a longer size grows to the
        // left.
        t.out.push_back(text_item(size, clamp32(t.cx + t.cw - 6 * s * n), clamp32(t.t0 + r.note),
                                  size32(s), farbe::kGrey));
    }
    t.out.push_back(
        text_item("Schrift", clamp32(t.cx), clamp32(y3 + (bh - 24 * s) / 2), size32(2 * s), farbe::kLight));
    const ButtonRow scales = button_row(s, t.cw, static_cast<std::int64_t>(kScales.size()), 120 * s);
    for (std::size_t i = 0; i < kScales.size(); ++i) {
        t.out.push_back(button_item(chosen_label(kScales[i], t.game.ui_scale == i),
                                    optionen_id::kFirstScale + static_cast<std::uint32_t>(i),
                                    clamp32(t.cx + scales.left + scales.pitch * static_cast<std::int64_t>(i)),
                                    clamp32(y3), size32(scales.width), size32(bh)));
    }
    draw_labeled_slider(t.out, clamp32(t.cx), clamp32(t.t0 + r.slider), clamp32(t.cw), "Spieltempo",
                        optionen_id::kSpeed, t.game.speed_percent, 400, clamp32(s));
    const std::array<std::pair<std::string, std::uint32_t>, 3> toggles{
        {{an_aus("Gruppen-Nummern", t.game.show_group_numbers), optionen_id::kGroupNumbers},
         {an_aus("Energie-Warnung", t.game.energy_warning), optionen_id::kEnergyWarning},
         {an_aus("Boden-Schatten", t.game.ground_shadows), optionen_id::kGroundShadows}}};
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        // Fills the grid row by row. With two columns the third switch lands in row 1, column 0;
        // with one column the row is simply the index.
        const auto column = static_cast<std::int64_t>(i) % r.switch_columns;
        const auto row = static_cast<std::int64_t>(i) / r.switch_columns;
        t.out.push_back(button_item(toggles[i].first, toggles[i].second,
                                    clamp32(t.cx + column * (r.switch_width + kSwitchGap * s)),
                                    clamp32(t.t0 + r.switches + row * r.switch_pitch),
                                    size32(r.switch_width), size32(bh)));
    }
}

/// The buttons that act at once and end the frame; false for every other id.
bool button_click(Morvane& game, std::uint32_t id) {
    // The ranges lean on the numbering of the ids: the tabs are four in a row, resolutions end
    // where scales begin, and scales end at kGroupNumbers. Changing tabs also gives up a pending
    // key assignment, as its row is no longer in view.
    if (id >= optionen_id::kFirstTab && id < optionen_id::kFirstTab + 4) {
        game.options_tab = static_cast<std::uint8_t>(id - optionen_id::kFirstTab);
        game.rebind_row.reset();
        return true;
    }
    if (id >= optionen_id::kFirstResolution && id < optionen_id::kFirstScale) {
        // The span from kFirstResolution to kFirstScale must not be longer than kResolutions,
        // since the index is not checked again.
        game.chosen_resolution = kResolutions[id - optionen_id::kFirstResolution];
        // chosen_resolution stays to mark the button, while the request is emptied once
        // window_prefs has passed it on.
        game.resolution_request = game.chosen_resolution;
        return true;
    }
    if (id >= optionen_id::kFirstScale && id < optionen_id::kGroupNumbers) {
        game.ui_scale = id - optionen_id::kFirstScale;
        return true;
    }
    switch (id) {
        case optionen_id::kFullscreen:
            // The label follows the click at once. The flag asks the shell for the change and
            // keeps window_fullscreen from overwriting the choice in the meantime.
            game.fullscreen = !game.fullscreen;
            game.fullscreen_toggle = true;
            return true;
        case optionen_id::kBloom: game.bloom_enabled = !game.bloom_enabled; return true;
        case optionen_id::kLight: game.lighting_enabled = !game.lighting_enabled; return true;
        case optionen_id::kGroupNumbers: game.show_group_numbers = !game.show_group_numbers; return true;
        case optionen_id::kEnergyWarning: game.energy_warning = !game.energy_warning; return true;
        case optionen_id::kGroundShadows: game.ground_shadows = !game.ground_shadows; return true;
        default: return false;
    }
}

// Limits each value to the range of its slider before storing it. The tempo slider starts at 0 on
// screen, but a value of 10 is stored as 25, so the game cannot be slowed to a stop with it.
void slider_change(Morvane& game, std::uint32_t id, std::uint32_t value) {
    switch (id) {
        case 160: game.edge_scroll_speed = std::min(value, 200u); break;
        case 161: game.volume_master = std::min(value, 100u); break;
        case 162: game.volume_music = std::min(value, 100u); break;
        case 163: game.volume_effects = std::min(value, 100u); break;
        case 164: game.volume_speech = std::min(value, 100u); break;
        case 165: game.particle_amount = std::min(value, 100u); break;
        case 166: game.speed_percent = std::clamp(value, 25u, 400u); break;
        default: break;
    }
}

}  // namespace

// Shows the first binding alone, even when the action has several. An action without one reads
// "frei".
std::string key_text(const engine_input::actionmap::ActionMap& controls, std::string_view action) {
    const std::vector<RawInput> inputs = controls.inputs_for(action);
    if (inputs.empty()) return "frei";
    const RawInput& first = inputs.front();
    switch (first.kind) {
        case RawInputKind::Key: return key_name(first.key);
        case RawInputKind::MouseButton: return "Maus";
        default: return "?";
    }
}

void draw_labeled_slider(std::vector<Overlay>& out, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::string_view label, std::uint32_t id, std::uint32_t value, std::uint32_t max,
                         std::int32_t scale) {
    const std::int64_t s = scale;
    // The 330 units taken off are 240 for the label and 90 for the value with its gap. At scale 1
    // and width 900 the bar is 570 wide, from 240 to 810, and the value starts at 826. In narrow
    // windows the bar stays at 40 pixels, even if the row then runs past its width.
    const std::int64_t sw = std::max<std::int64_t>(std::int64_t{width} - 330 * s, 40);
    out.push_back(text_item(std::string(label), x, y, size32(2 * s), farbe::kLight));
    out.push_back(Overlay::Slider{id, clamp32(x + 240 * s), y, size32(sw), size32(18 * s), value, max});
    out.push_back(text_item(fmt::format("{}%", value), clamp32(x + 256 * s + sw), y, size32(2 * s), farbe::kGrey));
}

// Passes fitting_scale a test that decides whether a scale fits this window, so that both drawing
// and the test rest on the same rows.
std::int32_t options_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height) {
    // The tallest tab is "Anzeige"; the widest row the window sizes, whose labels
    // need 132 pixels a button.
    return fitting_scale(ui_scale, width, height, [&](std::int64_t scale) {
        const auto [cw, th] = tab_area(scale, width, height);
        // A scale is lowered rather than closed up to the lowest windows' rows.
        return display_rows(scale, cw, th, false).bottom <= th + 8 * scale &&
               244 * scale + 3 * 132 <= cw;
    });
}

void draw_controls(const Morvane& game, std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out) {
    // A scale whose panel the window cannot hold would push rows off the panel.
    const std::int64_t s = options_scale(game.ui_scale, width, height);
    const PanelArea area = draw_panel(static_cast<std::uint32_t>(s), width, height, out, "OPTIONEN", clamp32(900 * s),
                                      clamp32(680 * s));
    const std::int64_t cx = area.x;
    const std::int64_t cy = area.y;
    const std::int64_t cw = area.width;
    const std::int64_t ch = area.height;
    // Four tabs share the width less three gaps of 10. A width of 640 at scale 1 gives 152 each,
    // so the last one ends at 638. The floor of 1 keeps a button in a window too narrow for them.
    std::int64_t z = (cw - 30 * s) / 4;
    if (z < 2) z = 1;
    for (std::size_t k = 0; k < kTabs.size(); ++k) {
        out.push_back(button_item(chosen_label(kTabs[k], game.options_tab == k),
                                  optionen_id::kFirstTab + static_cast<std::uint32_t>(k),
                                  clamp32(cx + static_cast<std::int64_t>(k) * (z + 10 * s)), clamp32(cy), size32(z),
                                  size32(40 * s)));
    }
    out.push_back(rect_item(clamp32(cx), clamp32(cy + 46 * s), size32(cw), 1, farbe::kMenuDivider));
    const std::int64_t t0 = cy + 56 * s;
    const BackButton back = back_button(s, cw, ch);
    const std::int64_t by = cy + ch - back.height;
    // With the usual button this equals the height back_button tested; with the small one it is 20
    // units more. At scale 1, width 640 and a content height of 414, the test sees 290 and picks
    // the small button, the tab gets 310, and the closed-up rows ending at 298 fit after all.
    const std::int64_t th = std::max<std::int64_t>(by - back.gap - t0, 0);
    const Tab tab{game, out, s, cx, cw, t0, th};
    switch (game.options_tab) {
        case 0: controls_tab(tab); break;
        case 1: audio_tab(tab); break;
        case 2: graphics_tab(tab); break;
        case 3: display_tab(tab); break;
        default: break;
    }
    out.push_back(button_item("Zurücklegen", optionen_id::kBack, clamp32(cx + cw / 2 - 150 * s),
                              clamp32(by), size32(300 * s), size32(back.height)));
}

// Returns true when the player leaves the screen. The order matters: back comes first, then the
// buttons that end the frame, then sliders, and last the key assignment.
bool controls_screen_input(Morvane& game, std::span<const live::InputEvent> events,
                           const engine_app::game::WidgetInput& widgets) {
    if (widgets.scrolled && widgets.scrolled->first == optionen_id::kControlsList) {
        game.options_scroll = widgets.scrolled->second;
    }
    if (widgets.clicked == optionen_id::kBack) {
        // Dropping the pending row keeps the next opening of the screen from taking a key for it.
        game.rebind_row.reset();
        return true;
    }
    // A handled button ends the call before keys are looked at, so a pending row survives a click
    // on a switch and goes on waiting.
    if (widgets.clicked && button_click(game, *widgets.clicked)) return false;
    if (widgets.slider) slider_change(game, widgets.slider->first, widgets.slider->second);
    if (widgets.clicked && *widgets.clicked >= optionen_id::kFirstRow) {
        const std::uint32_t row = *widgets.clicked - optionen_id::kFirstRow;
        const std::vector<Aktion> rows = steuerung_actions();
        // Ids from kFirstRow upwards have no upper limit here, so the row is checked against the
        // list. Clicking another row while one is waiting moves the prompt to it.
        if (row < rows.size()) game.rebind_row = rows[row];
    }
    if (!game.rebind_row) return false;
    for (const live::InputEvent& event : events) {
        const auto* press = std::get_if<live::event::KeyPressed>(&event);
        // Control and Shift alone do not end the wait, so they cannot be assigned here. Other keys
        // are taken, Escape included; it does not cancel.
        if (press == nullptr || press->key.kind == live::KeyKind::Control || press->key.kind == live::KeyKind::Shift) {
            continue;
        }
        game.controls.rebind(game.rebind_row->slug(), RawInput::of_key(press->key));
        game.rebind_row.reset();
        // The first usable key settles the row; further presses of the same frame are left alone.
        break;
    }
    return false;
}

}  // namespace morvane::game
