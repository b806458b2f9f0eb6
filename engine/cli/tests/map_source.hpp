#pragma once
// The text of a small valid map, a source for bakes; `seed` tells maps apart.

#include <cstdint>
#include <string>

#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"

namespace engine_cli_test {

inline std::string map_text(std::uint64_t seed = 3) {
    using engine_assets::terrain::Ground;
    return engine_core::expect(engine_assets::terrain::Terrain::from_parts(
                                   2, 1, 1, seed, {Ground::Earth, Ground::Sand}, {0, 5}, {0}, {1}),
                               "map")
        .to_text();
}

}  // namespace engine_cli_test
