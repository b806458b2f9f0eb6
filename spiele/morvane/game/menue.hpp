#pragma once
// The main menu, and the titled panel that every menu-like screen stands on.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/app/game.hpp"
#include "spiele/morvane/game/zeichnen.hpp"

namespace morvane::game {

class Morvane;

/// The main menu's buttons.
namespace menue_id {
inline constexpr std::uint32_t kStart = 100;
inline constexpr std::uint32_t kOptions = 101;
inline constexpr std::uint32_t kEasy = 104;
inline constexpr std::uint32_t kMedium = 105;
inline constexpr std::uint32_t kHard = 106;
}  // namespace menue_id

/// The area inside a panel where its caller places items.
struct PanelArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PanelArea&) const = default;
};

/// The size of a panel of the requested size in a window: at most the window less
/// 24 pixels on each side, at least 560 x 420.
struct PanelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
PanelSize panel_size(std::uint32_t width, std::uint32_t height, std::int32_t requested_width,
                     std::int32_t requested_height);

/// The content rectangle of a panel of the requested size drawn at UI scale `scale`.
PanelArea panel_area(std::int64_t scale, std::uint32_t width, std::uint32_t height,
                     std::int32_t requested_width, std::int32_t requested_height);

/// Appends a centred panel with its title for the UI scale setting and window,
/// at least 560 × 420 pixels, and returns its content rectangle.
PanelArea draw_panel(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out,
                     std::string_view title, std::int32_t requested_width, std::int32_t requested_height);

/// The scale the main menu is drawn at: the UI scale, lowered (never below 1)
/// while the window's panel could not hold the menu's buttons.
std::int32_t menu_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height);

/// Appends the main menu (or, while its options screen is open, the options screen).
void draw_menu(const Morvane& game, std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out);

/// One frame of the main menu's input; true when the match is to begin.
bool menu_input(Morvane& game, const engine_input::live::InputState& input, const engine_app::game::WidgetInput& widgets);

}  // namespace morvane::game
