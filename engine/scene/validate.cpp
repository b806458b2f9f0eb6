// The rules a scene must satisfy after reading. Each check stops at the first
// broken rule; nothing is corrected or defaulted.

#include <fmt/format.h>

#include "engine/core/text.hpp"
#include "engine/core/time.hpp"
#include "engine/scene/format.hpp"

namespace engine_scene::format {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// Both tile limits are inclusive. For isometric tiles they apply to the height, so the width may
// reach 256.
constexpr std::uint32_t kMinTileEdge = 4;
constexpr std::uint32_t kMaxTileEdge = 128;
constexpr std::uint32_t kMaxImageEdge = 8192;

// The checks work on values already read, which hold no position in the text, so the line is given
// as 1.
EngineError invalid(std::string_view file, std::string message) {
    return EngineError(ErrorCode::SceneInvalid, std::move(message)).with_file(std::string(file), 1);
}

EngineError invalid(std::string_view file, std::string message, std::string hint) {
    return invalid(file, std::move(message)).with_hint(std::move(hint));
}

// Tests byte by byte. The bytes of a non-ASCII letter fail whether char is signed or not, since
// they are either negative or above 127. Length is not limited, and "-" alone passes.
bool usable_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Zero counts as outside, being below the minimum.
bool outside_tile_edge(std::uint32_t edge) { return edge < kMinTileEdge || edge > kMaxTileEdge; }

// Returns the first broken rule for the given grid kind. Where range and divisibility both fail,
// the range is reported, and range errors carry no hint.
Result<void> validate_tile_size(GridKind kind, std::uint32_t w, std::uint32_t h,
                                std::string_view file) {
    switch (kind) {
        case GridKind::Iso:
            // The product is unsigned and can wrap: a height of 2147483648 doubles to 0 and
            // matches a width of 0. The range check that follows refuses such a height, so the two
            // checks belong together.
            if (w != 2u * h) {
                return invalid(file, fmt::format("the tile size is {}x{}, which is not two to one", w, h),
                               fmt::format("the canonical diamond is {}x{}, as in the browser game",
                                           64, 32));
            }
            // The height is enough here, because the width is known to be twice as large and so
            // ends up within 8..=256.
            if (outside_tile_edge(h)) {
                return invalid(file, fmt::format("a tile height of {} is outside {}..={}", h,
                                                 kMinTileEdge, kMaxTileEdge));
            }
            // With the ratio already established, the width is then a multiple of eight. 64x32
            // passes; 12x6 is refused, as 6 % 4 is 2.
            if (h % 4 != 0) {
                return invalid(file, fmt::format("a tile height of {} is not a multiple of four", h),
                               "half the height and half the width must both be whole pixels, or "
                               "the diamonds stop tiling the plane without a seam");
            }
            return {};
        case GridKind::Ortho:
            // The edges need no fixed ratio, so each is compared separately and 4x128 is accepted.
            if (outside_tile_edge(w) || outside_tile_edge(h)) {
                return invalid(file, fmt::format("the tile size {}x{} is outside {}..={} on an edge",
                                                 w, h, kMinTileEdge, kMaxTileEdge));
            }
            if (w % 2 != 0 || h % 2 != 0) {
                return invalid(file, fmt::format("an orthogonal tile size {}x{} has an odd edge", w, h),
                               "width and height must both be even, so half a tile is a whole pixel");
            }
            return {};
        case GridKind::Hex:
            if (outside_tile_edge(w) || outside_tile_edge(h)) {
                return invalid(file, fmt::format("the tile size {}x{} is outside {}..={} on an edge",
                                                 w, h, kMinTileEdge, kMaxTileEdge));
            }
            // Tested before the height, so 31x30 is reported for its width.
            if (w % 2 != 0) {
                return invalid(file, fmt::format("a hex tile width of {} is not even", w),
                               "half a tile is the row offset, and it must be a whole pixel");
            }
            // A height of 28 gives rows 7 pixels apart; 30 would give 7.5.
            if (h % 4 != 0) {
                return invalid(file, fmt::format("a hex tile height of {} is not a multiple of four", h),
                               "hex rows sit a quarter tile apart, and a quarter tile must be a "
                               "whole pixel");
            }
            return {};
    }
    return {};
}

}  // namespace

// The spelling used in error messages, with a hyphen in "start-markers". The views refer to string
// literals and stay valid for the whole run.
std::string_view layer_label(TerrainLayer layer) {
    switch (layer) {
        case TerrainLayer::Ground: return "ground";
        case TerrainLayer::Cliffs: return "cliffs";
        case TerrainLayer::Morvane: return "morvane";
        case TerrainLayer::StartMarkers: return "start-markers";
    }
    return "ground";
}

// Checks the terrain name, tile size, image size and layers in that order. The centre tile is left
// to validate_against_terrain, because its limits depend on the map.
Result<void> TerrainViewSpec::validate(std::string_view file) const {
    if (terrain.empty()) return invalid(file, "the view names no terrain");
    ENGINE_TRY(validate_tile_size(grid_kind, tile_size[0], tile_size[1], file));
    const auto [w, h] = size;
    if (w == 0 || w > kMaxImageEdge || h == 0 || h > kMaxImageEdge) {
        return invalid(file, fmt::format("the image is {}x{}, outside 1..={} on each edge", w, h,
                                         kMaxImageEdge));
    }
    // Has to come before the ground check, which would otherwise report an empty list as a missing
    // ground.
    if (layers.empty()) {
        return invalid(file, "the view draws no layers at all",
                       "a view of nothing would still produce a stable reference image");
    }
    // One flag per layer, indexed by the enumerator's numeric value. The size and the two
    // comparisons with 4 must grow together with the enum, or repeats of a new layer go unnoticed.
    bool seen[4] = {false, false, false, false};
    for (TerrainLayer layer : layers) {
        const auto index = static_cast<std::size_t>(layer);
        // The bound is tested first so that the array is not read past its end. For cliffs,
        // ground, cliffs the third entry finds its flag set and is reported.
        if (index < 4 && seen[index]) {
            return invalid(file, fmt::format("the layer {} is listed twice", layer_label(layer)),
                           "the list is an order; a repeat has no meaning");
        }
        if (index < 4) seen[index] = true;
    }
    // The ground may stand anywhere in the list; only its presence is required.
    if (!seen[static_cast<std::size_t>(TerrainLayer::Ground)]) {
        return invalid(file, "the view does not draw the ground",
                       "every other layer sits on the ground; a view without it shows holes");
    }
    return {};
}

// Needs a loaded map, which is why validate does not call it. Coordinates are unsigned and count
// from zero, so the upper limits suffice: on a map 96 wide, column 95 passes and 96 does not.
Result<void> TerrainViewSpec::validate_against_terrain(const engine_assets::terrain::Terrain& map,
                                                       std::string_view file) const {
    const auto [column, row] = center_tile;
    if (column >= map.width() || row >= map.height()) {
        return invalid(file,
                       fmt::format("the centre tile ({},{}) is outside this {}x{} map", column, row,
                                   map.width(), map.height()),
                       "the centre of a map this size is its middle tile");
    }
    return {};
}

Result<void> Scene::validate(std::string_view file) const {
    // Tested for equality, so lower format numbers are refused as well as higher ones.
    if (format != kSceneFormat) {
        return invalid(file,
                       fmt::format("this scene states format {}, this engine reads {}", format,
                                   kSceneFormat),
                       "raise the engine, or write the scene in the format it reads");
    }
    if (!usable_name(name)) {
        // Quoting keeps an empty name visible in the message.
        return invalid(file, fmt::format("the scene name {} is not usable", engine_core::text::quoted(name)),
                       "lower case letters, digits and hyphens only: the name becomes a file name");
    }
    // Past this point at least one part is present, and each is checked only if it is.
    if (!simulation && !view) {
        return invalid(file, "this scene neither simulates nor draws anything",
                       "give it a simulation, a view, or both");
    }
    if (simulation) {
        const SimulationSpec& sim = *simulation;
        // Together with the next check this leaves exactly one of the two names filled.
        if (!sim.demo.empty() && !sim.game.empty()) {
            return invalid(file,
                           fmt::format("the simulation names both a demo ({}) and a game ({})",
                                       engine_core::text::quoted(sim.demo), engine_core::text::quoted(sim.game)),
                           "fill exactly one of `demo` and `game`");
        }
        if (sim.demo.empty() && sim.game.empty()) {
            return invalid(file, "the simulation names neither a demo nor a game",
                           "fill exactly one of `demo` and `game`");
        }
        // Created only to have the rate checked; the value itself is not kept.
        auto rate = engine_core::time::TickRate::create(sim.rate_hz);
        // Returned unchanged, so it keeps its own code and hint and gains no file or line, unlike
        // errors made by `invalid`.
        if (!rate.ok()) return std::move(rate).error();
    }
    if (view) ENGINE_TRY(view->validate(file));
    return {};
}

// Tests presence only and does not validate. The pointer refers to the view inside this scene and
// is good only while the scene lives and its view is not reset.
Result<const TerrainViewSpec*> Scene::require_view(std::string_view file) const {
    if (!view) {
        return invalid(file,
                       fmt::format("the scene {} has no view and cannot be drawn", engine_core::text::quoted(name)),
                       "add a view(...) to it, or use a scene that has one");
    }
    return &*view;
}

// Lends a pointer into the scene under the same conditions as require_view.
Result<const SimulationSpec*> Scene::require_simulation(std::string_view file) const {
    if (!simulation) {
        return invalid(file,
                       fmt::format("the scene {} has no simulation and cannot be stepped",
                                   engine_core::text::quoted(name)),
                       "add a simulation(...) to it, or use a scene that has one");
    }
    return &*simulation;
}

}  // namespace engine_scene::format
