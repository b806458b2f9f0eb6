#pragma once
// The options screen: key bindings, volumes, graphics switches and display
// choices, shown over the main menu or over the paused match.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/input/actionmap.hpp"
#include "spiele/morvane/game/zeichnen.hpp"

namespace morvane::game {

class Morvane;

/// The screen's widget ids.
namespace optionen_id {
inline constexpr std::uint32_t kBack = 102;
inline constexpr std::uint32_t kFullscreen = 103;
inline constexpr std::uint32_t kFirstTab = 120;
inline constexpr std::uint32_t kBloom = 130;
inline constexpr std::uint32_t kLight = 131;
inline constexpr std::uint32_t kFirstResolution = 140;
inline constexpr std::uint32_t kFirstScale = 143;
inline constexpr std::uint32_t kGroupNumbers = 147;
inline constexpr std::uint32_t kEnergyWarning = 148;
inline constexpr std::uint32_t kGroundShadows = 149;
inline constexpr std::uint32_t kControlsList = 150;
inline constexpr std::uint32_t kEdgeScroll = 160;
inline constexpr std::uint32_t kSpeed = 166;
inline constexpr std::uint32_t kFirstRow = 200;
}  // namespace optionen_id

/// The text a controls row shows for the first input bound to an action.
std::string key_text(const engine_input::actionmap::ActionMap& controls, std::string_view action);

/// Label, slider and value text ("{}%") of one setting.
void draw_labeled_slider(std::vector<Overlay>& out, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::string_view label, std::uint32_t id, std::uint32_t value, std::uint32_t max,
                         std::int32_t scale);

/// The scale the options screen is drawn at: the UI scale, lowered (never below
/// 1) while the window's panel could not hold the tallest tab or the row of
/// window-size buttons.
std::int32_t options_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height);

/// Appends the whole options screen for a window of width × height pixels.
void draw_controls(const Morvane& game, std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out);

/// Applies one frame of input to the screen; true when the player left it.
bool controls_screen_input(Morvane& game, std::span<const engine_input::live::InputEvent> events,
                           const engine_app::game::WidgetInput& widgets);

}  // namespace morvane::game
