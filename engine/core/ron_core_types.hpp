#pragma once
// RON forms of the small shared enumerations: a grid kind and a terrain layer are bare
// variant names ("Iso", "Ortho", "Hex"; "Ground", "Cliffs", "Morvane", "StartMarkers"),
// a layer list is a bracketed list of them.
//
// Usage:
//   ENGINE_TRY_ASSIGN(grid::GridKind kind, ron::read_grid_kind(decoder, value));
//   fields.push_back({"grid_kind", ron::grid_kind_value(kind)});

#include <span>
#include <vector>

#include "engine/core/grid.hpp"
#include "engine/core/layer.hpp"
#include "engine/core/result.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_value.hpp"

namespace engine_core::ron {

Result<grid::GridKind> read_grid_kind(const Decoder& decoder, const Value& value);
Result<layer::TerrainLayer> read_terrain_layer(const Decoder& decoder, const Value& value);
Result<std::vector<layer::TerrainLayer>> read_terrain_layers(const Decoder& decoder, const Value& value);

Value grid_kind_value(grid::GridKind kind);
Value terrain_layer_value(layer::TerrainLayer layer);
Value terrain_layers_value(std::span<const layer::TerrainLayer> layers);

}  // namespace engine_core::ron
