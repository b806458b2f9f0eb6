#pragma once
// Decorative props (trees, rocks, houses, clutter, wreckage, street furniture)
// scattered over a map from the map alone: no seed and no generator, so every run
// of a map shows the same props. They have no effect on the match.

#include <cstdint>
#include <vector>

#include "engine/assets/terrain.hpp"

namespace morvane::look {

struct PropInstance {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    /// 2^30 plus the prop's position in the list.
    std::uint32_t tie = 0;
    /// Index into the prop table, 0 to 51.
    std::uint16_t prop = 0;

    bool operator==(const PropInstance&) const = default;
};

/// The props of a map, row by row; the border ring, water, resource tiles and the
/// surroundings of every start position stay free.
std::vector<PropInstance> prop_field(const engine_assets::terrain::Terrain& terrain);

}  // namespace morvane::look
