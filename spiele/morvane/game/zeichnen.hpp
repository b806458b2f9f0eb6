#pragma once
// Small drawing routines shared by the HUD and the menu screens: the palette,
// outlined frames, dotted arrows, the power-bar fill and the integer UI scale.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/text.hpp"

namespace morvane::game {

using engine_render::text::Overlay;
using engine_render::text::rgba;

namespace farbe {
inline constexpr std::uint32_t kGold = rgba(216, 179, 42, 255);
inline constexpr std::uint32_t kLight = rgba(213, 221, 226, 255);
inline constexpr std::uint32_t kGrey = rgba(139, 151, 159, 255);
inline constexpr std::uint32_t kRed = rgba(207, 58, 44, 255);
inline constexpr std::uint32_t kYellow = rgba(224, 196, 52, 255);
inline constexpr std::uint32_t kGreen = rgba(63, 174, 79, 255);
inline constexpr std::uint32_t kProgressBlue = rgba(61, 130, 196, 255);
inline constexpr std::uint32_t kMarkerBlue = rgba(120, 220, 255, 255);
inline constexpr std::uint32_t kDragFill = rgba(120, 220, 255, 90);
inline constexpr std::uint32_t kDragShade = rgba(8, 16, 24, 255);
inline constexpr std::uint32_t kAmber = rgba(255, 205, 70, 255);
inline constexpr std::uint32_t kZoneGreen = rgba(74, 120, 92, 255);
inline constexpr std::uint32_t kPlacementOk = rgba(80, 210, 100, 255);
inline constexpr std::uint32_t kPlacementBad = rgba(214, 74, 58, 255);
inline constexpr std::uint32_t kSidebar = rgba(22, 27, 31, 235);
inline constexpr std::uint32_t kDivider = rgba(44, 54, 61, 255);
inline constexpr std::uint32_t kWell = rgba(5, 7, 10, 255);
inline constexpr std::uint32_t kViewport = rgba(236, 242, 248, 255);
/// The menu screens' divider, one step lighter than the HUD's.
inline constexpr std::uint32_t kMenuDivider = rgba(58, 68, 76, 255);
}  // namespace farbe

/// A coordinate computed in 64 bits, limited to the signed 32-bit range.
inline std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
/// A size computed in 64 bits, limited to 0 and the unsigned 32-bit range.
inline std::uint32_t size32(std::int64_t v) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, UINT32_MAX));
}

/// A filled rectangle item.
Overlay rect_item(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, std::uint32_t tint);
/// A text item.
Overlay text_item(std::string text, std::int32_t x, std::int32_t y, std::uint32_t scale, std::uint32_t tint,
                  bool ttf = false);
/// A button item with a bitmap-font label unless `ttf` is set.
Overlay button_item(std::string label, std::uint32_t id, std::int32_t x, std::int32_t y, std::uint32_t width,
                    std::uint32_t height, bool ttf = false);

/// The outline of the box from (x0, y0) to (x1, y1) as four strips (top, bottom,
/// left, right) of min(thickness, width, height); nothing for an empty box.
void push_frame(std::vector<Overlay>& out, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::uint32_t colour, std::uint32_t thickness);

/// A dotted amber arrow from the first point to the second; nothing under 4 pixels.
void push_arrow(std::vector<Overlay>& out, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

struct EnergyFill {
    std::uint32_t fill = 0;
    std::uint32_t colour = 0;
    bool operator==(const EnergyFill&) const = default;
};
/// The power bar's fill for a supply percent: the height share of the percent
/// clamped to 0..100; green from 100, yellow from 50, red below.
EnergyFill energy_fill(std::int32_t percent, std::uint32_t height);

/// The integer UI scale 1 to 3 for a window: the setting when it is 1 to 3
/// (larger settings count as 3), else chosen from the window's size.
std::int32_t ui_factor(std::uint32_t setting, std::uint32_t width, std::uint32_t height);

/// The scale a screen is drawn at: `ui_factor`, lowered (never below 1) while
/// `fits` says the screen's panel cannot hold its content at that scale. The
/// setting itself is left as the player chose it, so a larger window shows the
/// larger scale again.
template <typename Fits>
std::int32_t fitting_scale(std::uint32_t setting, std::uint32_t width, std::uint32_t height,
                           Fits fits) {
    std::int32_t s = ui_factor(setting, width, height);
    while (s > 1 && !fits(std::int64_t{s})) --s;
    return s;
}

/// "[label]" for the current choice, else the label.
std::string chosen_label(std::string_view label, bool current);

}  // namespace morvane::game
