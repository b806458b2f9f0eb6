#pragma once
// The in-game HUD: markers over the map, the sidebar (minimap, power, credits,
// build list, selection), the result banner and the pause panel or options screen.
// It only reads the game object and the world; it issues no commands.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/sim/world.hpp"
#include "spiele/morvane/game/zeichnen.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::game {

class Morvane;

/// One entry of the build list: button id, label, what it builds.
struct BuildRow {
    std::uint32_t id = 0;
    std::string_view label;
    bool is_unit = false;
    std::uint8_t kind = 0;

    constexpr parts::Bauart what() const {
        return parts::Bauart{is_unit ? parts::Bauart::kUnitTag : parts::Bauart::kBuildingTag, kind};
    }
};

/// The build list shown for a building kind (255: no kind, empty list).
std::vector<BuildRow> build_rows(std::uint8_t building_kind);

/// The entry of a build button id (1 to 14); none for any other id.
std::optional<BuildRow> build_row(std::uint32_t id);

/// The scroll area of the build list when its rows do not all fit the sidebar.
inline constexpr std::uint32_t kBuildListArea = 15;

/// Where the sidebar's sections stand in a frame of a given height. Where the
/// window is tall enough the build list has one full-width row per item; in a
/// lower window the rows go into two columns of smaller rows, and where even
/// those do not fit, the blocks close up, the help lines give way and the list
/// scrolls, so that every row stays reachable and nothing overlaps.
struct SidebarLayout {
    /// Credits at scale 2 and both counts on one bitmap line, "BAUEN" right below.
    bool compact_counts = false;
    std::int64_t list_top = 0;
    std::int64_t columns = 1;
    std::int64_t row_width = 256;
    std::int64_t row_height = 34;
    std::int64_t pitch = 40;
    /// The first item shown and how many are shown (all unless the list scrolls).
    std::size_t first = 0;
    std::size_t shown = 0;
    /// Present when the list scrolls: its visible and its whole height.
    bool scrolls = false;
    std::int64_t visible_height = 0;
    std::int64_t content_height = 0;
    /// The selection section's reference line (its heading stands 24 lower).
    std::int64_t selection = 0;
    bool help_lines = true;
    /// The placement hint stands over the map at the bottom left when the
    /// sidebar has no room for it.
    bool hint_over_map = false;
};

/// The sidebar's layout for a frame `height` high, with or without the minimap,
/// for a build list of `rows` items scrolled by `scroll` pixels.
SidebarLayout sidebar_layout(std::int64_t height, bool minimap, std::size_t rows,
                             std::uint32_t scroll);

/// The scale the pause panel is drawn at: the UI scale, lowered (never below 1)
/// while the window's panel could not hold the panel's three buttons.
std::int32_t pause_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height);

/// Appends the whole HUD for a frame of width × height pixels.
void hud_overlay(Morvane& game, const engine_sim::world::World& world, std::uint32_t width, std::uint32_t height,
                 std::vector<Overlay>& out);

}  // namespace morvane::game
