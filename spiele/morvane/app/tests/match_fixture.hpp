#pragma once
// One game object for every test of a file (building it synthesises the music),
// maps from a few rows of map text, and a built-in match world.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"
#include "spiele/morvane/game/morvane.hpp"

namespace morvane::testing {

inline game::Morvane& shared_game() {
    static game::Morvane* game = new game::Morvane();
    return *game;
}

/// Map text of the ground rows (digits 0 to 6) with the given start tiles and no morvane.
inline std::string map_text(const std::vector<std::string>& ground, const std::vector<std::uint32_t>& starts) {
    const std::size_t width = ground.empty() ? 0 : ground.front().size();
    std::string text = "# operation-morvane kartenformat v1\n";
    text += "breite " + std::to_string(width) + "\n";
    text += "hoehe " + std::to_string(ground.size()) + "\n";
    text += "spieler " + std::to_string(starts.size()) + "\n";
    text += "startwert 7\nstartplaetze ";
    for (std::size_t i = 0; i < starts.size(); ++i) text += (i == 0 ? "" : ",") + std::to_string(starts[i]);
    text += "\nblueten 0\nboden\n";
    for (const std::string& row : ground) text += row + "\n";
    text += "morvane\n";
    for (std::size_t r = 0; r < ground.size(); ++r) text += std::string(width, '0') + "\n";
    return text;
}

inline engine_assets::terrain::Terrain parse_map(const std::string& text) {
    return engine_core::expect(engine_assets::terrain::Terrain::parse_text(text, "<test>"), "test map parses");
}

inline engine_assets::terrain::Terrain builtin_map() {
    return parse_map(std::string(shared_game().default_map_text()));
}

inline engine_core::Result<engine_sim::world::World> build_on(const engine_assets::terrain::Terrain& map,
                                                            std::uint32_t swap = 0, std::uint64_t seed = 1,
                                                            std::vector<std::uint8_t> computers = {}) {
    std::vector<std::uint8_t> levels;
    engine_app::game::BuildArgs args{map, computers, levels, seed, 60, swap};
    return shared_game().build(args);
}

}  // namespace morvane::testing
