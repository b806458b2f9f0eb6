#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace engine_core::grid {

/// The kind of tile grid a map is drawn on; the geometry belongs to the renderer.
enum class GridKind : std::uint8_t { Iso = 0, Ortho = 1, Hex = 2 };

/// Variant names in declaration order, as the RON form writes them.
inline constexpr std::array<std::string_view, 3> kGridKindNames{"Iso", "Ortho", "Hex"};

inline std::string_view grid_kind_name(GridKind kind) {
    return kGridKindNames[static_cast<std::size_t>(kind)];
}

}  // namespace engine_core::grid
