#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace engine_core::layer {

/// The drawable layers of a map.
enum class TerrainLayer : std::uint8_t { Ground = 0, Cliffs = 1, Morvane = 2, StartMarkers = 3 };

/// Variant names in declaration order, as the RON form writes them.
inline constexpr std::array<std::string_view, 4> kTerrainLayerNames{"Ground", "Cliffs", "Morvane",
                                                                    "StartMarkers"};

inline std::string_view terrain_layer_name(TerrainLayer layer) {
    return kTerrainLayerNames[static_cast<std::size_t>(layer)];
}

/// Index of the first element equal to `layer` in a view's layer order, or none.
inline std::optional<std::size_t> layer_rank(std::span<const TerrainLayer> order, TerrainLayer layer) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == layer) return i;
    }
    return std::nullopt;
}

}  // namespace engine_core::layer
