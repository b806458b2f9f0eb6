// Reading and writing scene files. The reader walks each record's fields in file
// order, so the first problem in the text is the one reported; required fields
// that never appeared are reported after that, the first in declaration order.

#include "engine/scene/format.hpp"

#include <fmt/format.h>
#include <functional>

#include "engine/core/ron_core_types.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"

namespace engine_scene::format {

namespace ron = engine_core::ron;
using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// These tables decide which names reach the handlers below. Each handler's last else takes
// whatever name is left, so a name added here needs its own branch there, or its value lands in
// the wrong member.
constexpr std::string_view kSceneFields[] = {"format", "name", "simulation", "view"};
// Fields missing from a Required table may be absent in the file and then leave the member's
// default in place.
constexpr std::string_view kSceneRequired[] = {"format", "name"};
constexpr std::string_view kSimulationFields[] = {"demo", "game", "seed", "rate_hz"};
constexpr std::string_view kSimulationRequired[] = {"seed", "rate_hz"};
constexpr std::string_view kViewFields[] = {"terrain", "grid_kind", "tile_size", "center_tile",
                                            "size",    "layers",    "background"};
constexpr std::string_view kViewRequired[] = {"terrain", "tile_size", "center_tile",
                                              "size",    "layers",    "background"};

using FieldHandler = std::function<Result<void>(std::string_view field, const ron::Value& value)>;

// Reads one record: its name (when written) must be `name`, no field may repeat,
// fields the record does not define are refused where they stand, each known field
// is handed to `handle` in file order, and the first missing required field in
// declaration order is refused at the closing parenthesis.
Result<void> read_record(const ron::Decoder& d, const ron::Value& node, std::string_view name,
                         std::span<const std::string_view> names,
                         std::span<const std::string_view> required, const FieldHandler& handle) {
    // Unknown names are skipped at this point so that the walk below can refuse them in file
    // order. A scene holding only a misspelt `nme` is thus reported for `nme`, not for the missing
    // `format`.
    ENGINE_TRY_ASSIGN(ron::Fields fields, d.fields(node, name, names, ron::Unknown::Skip));
    // Walked one field at a time, so a large record is never built whole.
    ENGINE_TRY(ron::each_field(node, [&](const ron::Field& field) -> Result<void> {
        bool known = false;
        for (std::string_view n : names) known = known || n == field.name;
        if (!known) {
            // The error points at the start of the field itself, and its text lists the names the
            // record does accept.
            return ron::error_at(field.begin,
                                 fmt::format("Unexpected field named `{}` in `{}`, {}", field.name,
                                             name, ron::expected_list(names, "there are no fields")));
        }
        return handle(field.name, field.value);
    }));
    // Runs only once the walk has succeeded, so a bad value anywhere in the record wins over a
    // missing field.
    for (std::string_view n : required) ENGINE_TRY(fields.require(n));
    return {};
}

// The order of the two numbers is kept: width then height for sizes, column then row for the
// centre tile.
Result<std::array<std::uint32_t, 2>> read_pair(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(auto items, d.tuple(v, 2));
    ENGINE_TRY_ASSIGN(std::uint32_t a, d.integer<std::uint32_t>(items[0]));
    ENGINE_TRY_ASSIGN(std::uint32_t b, d.integer<std::uint32_t>(items[1]));
    return std::array<std::uint32_t, 2>{a, b};
}

// demo and game may both be absent or both be present here, because neither is required and
// nothing compares them. That rule is left to the validation Scene::parse runs afterwards.
Result<SimulationSpec> read_simulation(const ron::Decoder& d, const ron::Value& node) {
    SimulationSpec sim;
    ENGINE_TRY(read_record(d, node, "SimulationSpec", kSimulationFields, kSimulationRequired,
                           [&](std::string_view field, const ron::Value& v) -> Result<void> {
                               if (field == "demo") {
                                   ENGINE_TRY_ASSIGN(sim.demo, d.string(v));
                               } else if (field == "game") {
                                   ENGINE_TRY_ASSIGN(sim.game, d.string(v));
                               } else if (field == "seed") {
                                   ENGINE_TRY_ASSIGN(sim.seed, d.integer<std::uint64_t>(v));
                               } else {
                                   // Reached only for rate_hz, since read_record has already
                                   // refused names outside kSimulationFields.
                                   ENGINE_TRY_ASSIGN(sim.rate_hz, d.integer<std::uint32_t>(v));
                               }
                               return {};
                           }));
    return sim;
}

Result<TerrainViewSpec> read_view(const ron::Decoder& d, const ron::Value& node) {
    TerrainViewSpec view;
    // Captures view by reference and fills it in place. That holds because read_record runs the
    // handler before it returns, while view is still alive.
    auto handle = [&](std::string_view field, const ron::Value& v) -> Result<void> {
        if (field == "terrain") {
            ENGINE_TRY_ASSIGN(view.terrain, d.string(v));
        } else if (field == "grid_kind") {
            // Not a required field: without it the view keeps GridKind::Iso.
            ENGINE_TRY_ASSIGN(view.grid_kind, ron::read_grid_kind(d, v));
        } else if (field == "tile_size") {
            ENGINE_TRY_ASSIGN(view.tile_size, read_pair(d, v));
        } else if (field == "center_tile") {
            ENGINE_TRY_ASSIGN(view.center_tile, read_pair(d, v));
        } else if (field == "size") {
            ENGINE_TRY_ASSIGN(view.size, read_pair(d, v));
        } else if (field == "layers") {
            ENGINE_TRY_ASSIGN(view.layers, ron::read_terrain_layers(d, v));
        } else {
            // The remaining name is background, read as three numbers. The tuple length, the loop
            // bound and the array size must stay equal.
            ENGINE_TRY_ASSIGN(auto items, d.tuple(v, 3));
            for (std::size_t i = 0; i < 3; ++i) {
                ENGINE_TRY_ASSIGN(view.background[i], d.integer<std::uint8_t>(items[i]));
            }
        }
        return {};
    };
    ENGINE_TRY(read_record(d, node, "TerrainViewSpec", kViewFields, kViewRequired, handle));
    return view;
}

Result<Scene> read_scene(const ron::Decoder& d, const ron::Value& root) {
    Scene scene;
    ENGINE_TRY(read_record(d, root, "Scene", kSceneFields, kSceneRequired,
                           [&](std::string_view field, const ron::Value& v) -> Result<void> {
                               if (field == "format") {
                                   ENGINE_TRY_ASSIGN(scene.format, d.integer<std::uint32_t>(v));
                               } else if (field == "name") {
                                   ENGINE_TRY_ASSIGN(scene.name, d.string(v));
                               } else if (field == "simulation") {
                                   // An option without a value gives a null pointer, so simulation
                                   // stays empty exactly as if the field had not been written. The
                                   // view field below works the same way.
                                   ENGINE_TRY_ASSIGN(const ron::Value* inner, d.option(v));
                                   if (inner) {
                                       ENGINE_TRY_ASSIGN(scene.simulation, read_simulation(d, *inner));
                                   }
                               } else {
                                   ENGINE_TRY_ASSIGN(const ron::Value* inner, d.option(v));
                                   if (inner) {
                                       ENGINE_TRY_ASSIGN(scene.view, read_view(d, *inner));
                                   }
                               }
                               return {};
                           }));
    return scene;
}

// The parsed document must live until read_scene is done, as the decoder and the root node come
// from it. The returned Scene holds its own strings and vectors and needs neither the document nor
// the text.
Result<Scene> read_text(std::string_view text) {
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    const ron::Decoder d(doc.extensions);
    return read_scene(d, doc.root);
}

}  // namespace

Result<Scene> Scene::parse(std::string_view text, std::string_view file) {
    // Two kinds of failure leave this method. Reading errors are rewrapped below with one code,
    // the file and the line; validation errors are passed on as validate made them.
    auto read = read_text(text);
    if (!read.ok()) {
        // Refers into read, so the new error has to be built while read is still intact.
        const EngineError& e = read.error();
        return EngineError(ErrorCode::SceneParseFailed,
                           fmt::format("cannot read this scene: {}", ron::description_of(e)))
            .with_file(std::string(file), ron::line_of(e))
            .with_hint("a scene is RON; see spiele/morvane/morvane-2p.ron for a working one");
    }
    // Validation works on the scene inside read, which is moved out only after it has passed, so
    // no caller receives an unvalidated scene from here.
    ENGINE_TRY(read->validate(file));
    return std::move(read).value();
}

}  // namespace engine_scene::format
