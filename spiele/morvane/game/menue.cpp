/*
 * Lays out and paints the titled panel and the main menu, and turns the menu's clicks into changes
 * of the game object. Drawing and measuring share panel_size and panel_area, so menu_scale can
 * test a scale before anything is painted. Items are appended back to front: background, panel,
 * then texts and buttons. The flag menu_options_open sends both draw_menu and menu_input to the
 * options screen instead.
 */
#include "spiele/morvane/game/menue.hpp"

#include <algorithm>
#include <array>

#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/game/optionen.hpp"

namespace morvane::game {

namespace {

constexpr std::uint32_t kPanelEdge = rgba(150, 122, 46, 255);



// The position in this list is the value kept in game.difficulty and the offset from
// menue_id::kEasy, so list and ids must keep the same order.
constexpr std::array<std::string_view, 3> kDifficulties{"Leicht", "Mittel", "Schwer"};

}  // namespace

// The minimum is applied last and wins over the window. A window 500 wide leaves 452, which is
// raised to 560, and centring then puts the left edge at -30. Signed 64-bit values keep `w - 48`
// from wrapping in a tiny window.
PanelSize panel_size(std::uint32_t width, std::uint32_t height, std::int32_t requested_width,
                     std::int32_t requested_height) {
    const std::int64_t w = width;
    const std::int64_t h = height;
    return {std::max<std::int64_t>(std::min<std::int64_t>(std::max<std::int64_t>(w - 48, 0), requested_width), 560),
            std::max<std::int64_t>(std::min<std::int64_t>(std::max<std::int64_t>(h - 48, 0), requested_height), 420)};
}

// The content keeps 28 units of scale free at the left, right and bottom, and 92 at the top for
// the title strip. At scale 1 a request of 820 x 520 in a 1280 x 720 window stands at (230, 100)
// and yields x 258, y 192, width 764, height 400.
PanelArea panel_area(std::int64_t scale, std::uint32_t width, std::uint32_t height,
                     std::int32_t requested_width, std::int32_t requested_height) {
    const auto [pw, ph] = panel_size(width, height, requested_width, requested_height);
    const std::int64_t x0 = (std::int64_t{width} - pw) / 2;
    const std::int64_t y0 = (std::int64_t{height} - ph) / 2;
    return {clamp32(x0 + 28 * scale), clamp32(y0 + 92 * scale), clamp32(pw - 56 * scale),
            clamp32(std::max<std::int64_t>(ph - 120 * scale, 0))};
}

PanelArea draw_panel(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out,
                     std::string_view title, std::int32_t requested_width, std::int32_t requested_height) {
    const std::int64_t s = ui_factor(ui_scale, width, height);
    const std::int64_t w = width;
    const std::int64_t h = height;
    const auto [pw, ph] = panel_size(width, height, requested_width, requested_height);
    const std::int32_t x0 = clamp32((w - pw) / 2);
    const std::int32_t y0 = clamp32((h - ph) / 2);
    // The bands overlap, each one painted over the upper part of the one before, so this order
    // makes the panel lighter towards the top. The frame comes last because the fills would
    // otherwise cover it.
    out.push_back(rect_item(x0, y0, size32(pw), size32(ph), rgba(27, 33, 39, 255)));
    out.push_back(rect_item(x0, y0, size32(pw), size32(2 * (ph / 3)), rgba(33, 40, 47, 255)));
    out.push_back(rect_item(x0, y0, size32(pw), size32(ph / 3), rgba(40, 48, 55, 255)));
    out.push_back(rect_item(x0, y0, size32(pw), size32(64 * s), rgba(46, 39, 20, 255)));
    // The title is centred by reckoning 24 * s pixels for each character.
    const auto n = static_cast<std::int64_t>(engine_render::text::char_count(title));
    out.push_back(text_item(std::string(title), clamp32(x0 + (pw - 24 * s * n) / 2), clamp32(y0 + 14 * s),
                            size32(2 * s), farbe::kGold, true));
    out.push_back(rect_item(x0, clamp32(y0 + 64 * s - 2), size32(pw), 2, kPanelEdge));
    push_frame(out, x0, y0, clamp32(x0 + pw), clamp32(y0 + ph), kPanelEdge, 2);
    return panel_area(s, width, height, requested_width, requested_height);
}

std::int32_t menu_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height) {
    // The buttons are 420 pixels wide per unit of scale; the block under the
    // title line, down to the last button, 284 pixels high and one more.
    return fitting_scale(ui_scale, width, height, [&](std::int64_t s) {
        // In a 1280 x 720 window scale 2 fails, since the panel is held to 672 high and leaves 672
        // - 240 = 432 of the 569 needed. Scale 1 passes in any window, because the minimum panel
        // still leaves 504 x 300 for 420 x 285.
        const PanelArea area = panel_area(s, width, height, clamp32(820 * s), clamp32(520 * s));
        return area.width >= 420 * s && area.height >= 284 * s + 1;
    });
}

void draw_menu(const Morvane& game, std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out) {
    constexpr std::array<std::uint32_t, 4> kVignette{rgba(8, 10, 13, 255), rgba(14, 17, 21, 255),
                                                     rgba(19, 23, 27, 255), rgba(24, 29, 34, 255)};
    const std::int64_t w = width;
    const std::int64_t h = height;
    // Four nested rectangles, each inset by a further twelfth of the window per side and lighter
    // than the last. The first has no inset and covers the whole window.
    for (std::int64_t k = 0; k < 4; ++k) {
        const std::int64_t mx = k * w / 12;
        const std::int64_t my = k * h / 12;
        out.push_back(rect_item(clamp32(mx), clamp32(my), size32(std::max<std::int64_t>(w - 2 * mx, 0)),
                                size32(std::max<std::int64_t>(h - 2 * my, 0)), kVignette[static_cast<std::size_t>(k)]));
    }
    if (game.menu_options_open) {
        draw_controls(game, width, height, out);
        return;
    }
    // A scale whose panel the window cannot hold would push the buttons off screen.
    const std::int64_t s = menu_scale(game.ui_scale, width, height);
    const PanelArea area = draw_panel(static_cast<std::uint32_t>(s), width, height, out,
                                      "OPERATION MORVANE", clamp32(820 * s), clamp32(520 * s));
    const std::int64_t px = area.x;
    const std::int64_t py = area.y;
    const std::int64_t cx = px + area.width / 2;
    // The factor 18 is the number of characters in the text, at 12 * s pixels each, and 13 does
    // the same for the heading below. A changed text needs its count changed too.
    out.push_back(text_item("Echtzeit-Strategie", clamp32(cx - (18 * 12 * s) / 2), clamp32(py), size32(2 * s),
                            farbe::kGrey));
    out.push_back(rect_item(clamp32(px), clamp32(py + 36 * s), size32(area.width), 1, farbe::kMenuDivider));
    // The block from this line to the end of the last button is 188 + 60 = 248 units high, and
    // with the 36 above the divider that makes the 284 tested in menu_scale. Spare height is
    // halved to centre the block: at scale 1 and height 400 it moves down by 57.
    const std::int64_t line = py + 36 * s + 1 + std::max<std::int64_t>(area.height - 284 * s - 1, 0) / 2;
    out.push_back(text_item("Schwierigkeit", clamp32(cx - (13 * 12 * s) / 2), clamp32(line), size32(2 * s),
                            farbe::kGrey));
    // The three difficulty buttons end flush with the wide ones below, as 2 * 145 + 130 = 420.
    const std::int64_t bx = cx - 210 * s;
    for (std::size_t i = 0; i < kDifficulties.size(); ++i) {
        out.push_back(button_item(chosen_label(kDifficulties[i], game.difficulty == i),
                                  menue_id::kEasy + static_cast<std::uint32_t>(i),
                                  clamp32(bx + static_cast<std::int64_t>(i) * 145 * s), clamp32(line + 28 * s),
                                  size32(130 * s), size32(60 * s)));
    }
    out.push_back(button_item("Gefecht gegen den Rechner", menue_id::kStart, clamp32(bx), clamp32(line + 108 * s),
                              size32(420 * s), size32(60 * s)));
    out.push_back(button_item("Einstellungen", menue_id::kOptions, clamp32(bx), clamp32(line + 188 * s),
                              size32(420 * s), size32(60 * s)));
}

bool menu_input(Morvane& game, const engine_input::live::InputState& input, const engine_app::game::WidgetInput& widgets) {
    if (game.menu_options_open) {
        // While the options screen is open the menu's own ids are not looked at, and the frame
        // that closes it still returns false, so it cannot start a match.
        if (controls_screen_input(game, input.events, widgets)) game.menu_options_open = false;
        return false;
    }
    if (!widgets.clicked) return false;
    switch (*widgets.clicked) {
        case menue_id::kStart:
            return true;
        case menue_id::kOptions:
            game.menu_options_open = true;
            // Clears any row left from an earlier visit, so the screen opens without one.
            game.rebind_row.reset();
            return false;
        case menue_id::kEasy:
        case menue_id::kMedium:
        case menue_id::kHard:
            // Relies on the three ids being consecutive: 105 - 104 stores 1, "Mittel".
            game.difficulty = static_cast<std::uint8_t>(*widgets.clicked - menue_id::kEasy);
            return false;
        default:
            return false;
    }
}

}  // namespace morvane::game
