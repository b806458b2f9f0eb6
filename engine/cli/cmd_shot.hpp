#pragma once
// `engine shot` and the plain headless render paths the picture tools share: a
// built-in demo drawn through a demo camera, or a scene's terrain view. Every
// render creates its own headless GPU context and releases it before returning,
// so two pictures never overlap.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/cli/entry.hpp"
#include "engine/core/image.hpp"
#include "engine/core/result.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"
#include "engine/scene/format.hpp"
#include "engine/scene/handle.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::cmd_shot {

using Path = std::filesystem::path;

/// What the shot and test tools ask to be drawn.
struct RenderRequest : entry::Commands::Picture {
    std::uint32_t zoom = 1;
    engine_app::game::Game* game = nullptr;
};

/// The world a scene render draws: the scene's match advanced a number of
/// steps, or a world the caller holds (only read).
struct SceneWorld {
    std::uint64_t step = 0;
    const engine_sim::world::World* given = nullptr;

    static SceneWorld Step(std::uint64_t n) { return SceneWorld{n, nullptr}; }
    static SceneWorld Given(const engine_sim::world::World& world) { return SceneWorld{0, &world}; }
};

struct RenderedScene {
    engine_core::image::Rgba8Image image;
    /// A copy of the scene's name.
    std::string name;
};

/// A picture with the name the test tool files its references under.
struct RenderedPicture {
    engine_core::image::Rgba8Image image;
    std::string name;
};

/// Runs exactly one of the demo and the scene path (INVALID_ARGUMENT for both or neither).
engine_core::Result<RenderedPicture> render_either(const RenderRequest& request);

/// A built-in demo ("cube", "textured") through a demo camera ("perspective", "isometric").
engine_core::Result<engine_core::image::Rgba8Image> render_demo(std::string_view demo,
                                                                std::string_view camera,
                                                                std::uint32_t width,
                                                                std::uint32_t height);

/// A scene's terrain view (and, once games can draw, the game's sprites of the world).
/// A zoom of 0 is INVALID_ARGUMENT before the scene is read.
engine_core::Result<RenderedScene> render_scene_from(const Path& scene,
                                                     const std::vector<Path>& mods,
                                                     const std::optional<Path>& baked,
                                                     bool keep_all, engine_app::game::Game* game,
                                                     SceneWorld world, std::uint32_t zoom);

/// render_scene_from with the world at step `frame` and zoom 1.
engine_core::Result<RenderedScene> render_scene(const Path& scene, const std::vector<Path>& mods,
                                                const std::optional<Path>& baked, bool keep_all,
                                                engine_app::game::Game* game, std::uint64_t frame);

/// The game a scene is drawn with: none when its simulation names no game;
/// GAME_MISSING when the named game is not the carried one.
engine_core::Result<engine_app::game::Game*> game_for_scene(
    const engine_scene::format::Scene& scene, std::string_view scene_text,
    engine_app::game::Game* game);

/// INVALID_ARGUMENT for a zoom of 0, which would make tiles of no size.
engine_core::Result<void> check_zoom(std::uint32_t zoom);

/// A scene opened for drawing: its files and roots, the display text of its
/// path, a copy of its view, the view's map (checked against the view) and the
/// game it is drawn with (none when its simulation names no game).
struct OpenedScene {
    engine_scene::handle::SceneAndRoots source;
    std::string scene_text;
    engine_scene::format::TerrainViewSpec view;
    engine_assets::terrain::Terrain terrain;
    engine_app::game::Game* game = nullptr;
};

/// Reads the scene with its roots, requires its view, loads the map (from the
/// baked directory when one is given), checks the centre tile and decides the game.
engine_core::Result<OpenedScene> open_scene_view(const Path& scene, const std::vector<Path>& mods,
                                                 const std::optional<Path>& baked,
                                                 engine_app::game::Game* game);

/// What a game scene draws: the game's sheets (its `sheet`, then `extra_sheets`)
/// and one batch of the terrain and the game's sprites, sorted, with the view
/// they were placed in.
struct GameSceneBatch {
    std::vector<engine_render::sheet::SpriteSheet> sheets;
    engine_render::sprite::SpriteBatch batch;
    engine_render::iso::IsoView view;
};

/// The grid (tall as the game says), the view at `zoom`, the terrain quads with
/// the game's cells, the game's sprites lifted on cliffs, one batch (culled
/// unless `keep_all`).
engine_core::Result<GameSceneBatch> game_scene_batch(
    engine_app::game::Game& game, const engine_assets::terrain::Terrain& terrain,
    const engine_scene::format::TerrainViewSpec& spec, const engine_sim::world::World& world,
    std::uint32_t zoom, bool keep_all);

/// A game scene at step `frame` passed through bloom and/or 2D lighting; the
/// picture has the view's size. A scene that names no game is INVALID_ARGUMENT.
/// Lighting applies only when `light` is on and the game supplies lights; bloom
/// uses the game's settings or, when it gives none, the defaults of BloomParams.
engine_core::Result<engine_core::image::Rgba8Image> render_scene_effects(
    const Path& scene, const std::vector<Path>& mods, const std::optional<Path>& baked,
    engine_app::game::Game* game, std::uint64_t frame, std::uint32_t zoom, bool bloom, bool light);

/// The game's match world at step `frame` (at most 1,000,000,000), every seat
/// played by the computer.
engine_core::Result<engine_sim::world::World> game_world_for_scene(
    engine_app::game::Game& game, const engine_assets::terrain::Terrain& map,
    const engine_scene::format::SimulationSpec& simulation, std::uint64_t frame);

/// `engine shot`: renders and writes the PNG, then prints "written: ..." (or JSON).
entry::Outcome run(entry::Commands::Shot&& args, engine_app::game::Game* game, bool json,
                   entry::Io io);

}  // namespace engine_cli::cmd_shot
