// The pretty RON form of a scene: every field written, in declaration order.

#include "engine/core/ron_core_types.hpp"
#include "engine/core/ron_value.hpp"
#include "engine/core/ron_write.hpp"
#include "engine/scene/format.hpp"

namespace engine_scene::format {

namespace ron = engine_core::ron;

namespace {

// The empty name makes a plain tuple. The order of the pair is kept, so a tile size is written
// width first and a centre tile column first.
ron::Value pair_value(const std::array<std::uint32_t, 2>& pair) {
    return ron::Value::tuple("", {ron::Value::unsigned_integer(pair[0]),
                                  ron::Value::unsigned_integer(pair[1])});
}

// Demo and game are both written even though a valid scene fills just one; the other appears as an
// empty string.
ron::Value simulation_value(const SimulationSpec& sim) {
    return ron::Value::structure("SimulationSpec",
                                 {
                                     {"demo", ron::Value::string(sim.demo)},
                                     {"game", ron::Value::string(sim.game)},
                                     {"seed", ron::Value::unsigned_integer(sim.seed)},
                                     {"rate_hz", ron::Value::unsigned_integer(sim.rate_hz)},
                                 });
}

// The enum fields go through shared helpers instead of being spelled here. The three background
// numbers form one unnamed tuple, as the pairs do.
ron::Value view_value(const TerrainViewSpec& view) {
    return ron::Value::structure(
        "TerrainViewSpec",
        {
            {"terrain", ron::Value::string(view.terrain)},
            {"grid_kind", ron::grid_kind_value(view.grid_kind)},
            {"tile_size", pair_value(view.tile_size)},
            {"center_tile", pair_value(view.center_tile)},
            {"size", pair_value(view.size)},
            {"layers", ron::terrain_layers_value(view.layers)},
            {"background", ron::Value::tuple("", {ron::Value::unsigned_integer(view.background[0]),
                                                  ron::Value::unsigned_integer(view.background[1]),
                                                  ron::Value::unsigned_integer(view.background[2])})},
        });
}

}  // namespace

// Does not call validate, so a scene that breaks the rules is turned into text as well. An absent
// simulation or view is written as an explicit none rather than left out, and a present one is
// wrapped in some. The conditional also ensures that an empty optional is not dereferenced.
Result<std::string> Scene::to_ron() const {
    const ron::Value value = ron::Value::structure(
        "Scene",
        {
            {"format", ron::Value::unsigned_integer(format)},
            {"name", ron::Value::string(name)},
            {"simulation", simulation ? ron::Value::some(simulation_value(*simulation))
                                      : ron::Value::none()},
            {"view", view ? ron::Value::some(view_value(*view)) : ron::Value::none()},
        });
    return ron::to_pretty(value);
}

}  // namespace engine_scene::format
