#pragma once
// The in-game HUD: markers over the map, the sidebar (minimap, power, credits,
// build list, selection), the result banner and the pause panel or options screen.
// It only reads the game object and the world; it issues no commands.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/sim/world.hpp"
#include "spiele/morvane/game/zeichnen.hpp"

namespace morvane::game {

class Morvane;

/// One entry of the build list: button id, label, what it builds.
struct BuildRow {
    std::uint32_t id = 0;
    std::string_view label;
    bool is_unit = false;
    std::uint8_t kind = 0;
};

/// The build list shown for a building kind (255: no kind, empty list).
std::vector<BuildRow> build_rows(std::uint8_t building_kind);

/// Appends the whole HUD for a frame of width × height pixels.
void hud_overlay(Morvane& game, const engine_sim::world::World& world, std::uint32_t width, std::uint32_t height,
                 std::vector<Overlay>& out);

}  // namespace morvane::game
