/*
 * Maps grid kinds and terrain layers to RON identifiers and back: readers look the name up through
 * the Decoder, while writers wrap the text given by the enum's own name function.
 */
#include "engine/core/ron_core_types.hpp"

namespace engine_core::ron {

Result<grid::GridKind> read_grid_kind(const Decoder& decoder, const Value& value) {
    ENGINE_TRY_ASSIGN(std::size_t i, decoder.unit_variant(value, "GridKind", grid::kGridKindNames));
    // The index in the name table is cast straight to the enumerator, so the table must list its
    // names in the order of the enumerators' values, starting at 0.
    return static_cast<grid::GridKind>(i);
}

Result<layer::TerrainLayer> read_terrain_layer(const Decoder& decoder, const Value& value) {
    ENGINE_TRY_ASSIGN(std::size_t i, decoder.unit_variant(value, "TerrainLayer", layer::kTerrainLayerNames));
    return static_cast<layer::TerrainLayer>(i);
}

Result<std::vector<layer::TerrainLayer>> read_terrain_layers(const Decoder& decoder, const Value& value) {
    // Walked one element at a time: a long list costs one byte per layer, not a tree.
    std::vector<layer::TerrainLayer> out;
    // The first element that fails ends the walk and its error is returned, dropping the layers
    // gathered so far.
    ENGINE_TRY(decoder.each_element(value, [&](const Value& item) -> Result<void> {
        ENGINE_TRY_ASSIGN(layer::TerrainLayer l, read_terrain_layer(decoder, item));
        out.push_back(l);
        return {};
    }));
    return out;
}

Value grid_kind_value(grid::GridKind kind) { return Value::ident(std::string(grid::grid_kind_name(kind))); }

Value terrain_layer_value(layer::TerrainLayer layer) {
    return Value::ident(std::string(layer::terrain_layer_name(layer)));
}

Value terrain_layers_value(std::span<const layer::TerrainLayer> layers) {
    std::vector<Value> items;
    items.reserve(layers.size());
    for (auto l : layers) items.push_back(terrain_layer_value(l));
    return Value::list(std::move(items));
}

}  // namespace engine_core::ron
