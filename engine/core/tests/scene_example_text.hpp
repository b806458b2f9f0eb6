#pragma once
// The example scene as the pretty writer lays it out, and the line joining the
// writer uses; both the plain RON writer and the scene format pin this text.

#include <initializer_list>
#include <string>
#include <string_view>

namespace engine_core_test {

/// Lines joined with CR LF, the last one ending in a bare LF.
inline std::string crlf_text(std::initializer_list<std::string_view> lines) {
    std::string out;
    std::size_t i = 0;
    for (std::string_view line : lines) {
        out += line;
        out += ++i == lines.size() ? "\n" : "\r\n";
    }
    return out;
}

inline const std::string kSceneExampleText = crlf_text({
    "Scene(",
    "    format: 1,",
    "    name: \"morvane-2p\",",
    "    simulation: Some(SimulationSpec(",
    "        demo: \"skirmish\",",
    "        game: \"\",",
    "        seed: 7,",
    "        rate_hz: 60,",
    "    )),",
    "    view: Some(TerrainViewSpec(",
    "        terrain: \"karten/morvane-2p.map\",",
    "        grid_kind: Iso,",
    "        tile_size: (64, 32),",
    "        center_tile: (48, 48),",
    "        size: (640, 360),",
    "        layers: [",
    "            Ground,",
    "            Cliffs,",
    "            Morvane,",
    "            StartMarkers,",
    "        ],",
    "        background: (18, 20, 26),",
    "    )),",
    ")",
});

}  // namespace engine_core_test
