/*
 * Draws a picture of a built-in demo or of a scene file and writes it to disk. For a scene, the
 * file is opened, its terrain map loaded and its game matched against the one this binary carries;
 * then a world is stepped or borrowed, and terrain and sprites are drawn together. A scene that
 * names no game gets its terrain alone. Games are passed as borrowed pointers, where null means
 * that there is none. The run function chooses between this plain path and the effects path, then
 * saves the image and reports it.
 */
#include "engine/cli/cmd_shot.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/app/game.hpp"
#include "engine/assets/bake_manifest.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/cli/same_file.hpp"
#include "engine/cli/simulate.hpp"
#include "engine/cli/tool_common.hpp"
#include "engine/core/text.hpp"
#include "engine/render/headless.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/terrain_view.hpp"
#include "engine/scene/handle.hpp"

namespace engine_cli::cmd_shot {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using engine_core::image::Rgba8Image;
using engine_core::text::display_path;

namespace {

// Shared by the two opposite mistakes in render_either, giving both --demo and --scene or giving
// neither, since the same hint answers both.
EngineError exactly_one(std::string message) {
    return EngineError(ErrorCode::InvalidArgument, std::move(message))
        .with_hint("pass exactly one of them");
}

/// The map a scene's view names: from the bake when one is given (checked
/// against its source when the source can still be found), else the map text.
Result<engine_assets::terrain::Terrain> load_view_map(
    const engine_scene::handle::SceneAndRoots& opened,
    const engine_scene::format::TerrainViewSpec& view, const std::optional<Path>& baked) {
    // Without a bake the map text is the only source, so a failure to resolve it is returned as an
    // error.
    if (!baked) {
        ENGINE_TRY_ASSIGN(Path map, opened.roots.resolve(view.terrain));
        return engine_assets::terrain::Terrain::load_text(map);
    }
    std::optional<Path> source;
    // The result is inspected by hand instead of being passed straight up, because a missing
    // source is acceptable when a bake is at hand.
    auto found = opened.roots.resolve(view.terrain);
    if (found.ok()) {
        source = std::move(found).value();
    } else if (found.error().code() != ErrorCode::AssetMissing) {
        // Only a missing asset is tolerated. Another failure to resolve the name is returned, so
        // it cannot pass for an absent source.
        return found.error();
    }
    return engine_assets::bake::load_baked_from_manifest(*baked, view.terrain, source);
}

/// The terrain and the game's sprites of `world`, on the game's sheets.
Result<Rgba8Image> draw_game_scene(engine_app::game::Game& game,
                                   const engine_assets::terrain::Terrain& terrain,
                                   const engine_scene::format::TerrainViewSpec& spec,
                                   const engine_sim::world::World& world, std::uint32_t zoom,
                                   bool keep_all) {
    // The batch is built separately by game_scene_batch, which is not local to this file; this
    // function only adds the drawing at the view's size and background.
    ENGINE_TRY_ASSIGN(GameSceneBatch drawn,
                      game_scene_batch(game, terrain, spec, world, zoom, keep_all));
    return engine_render::headless::render_batch(drawn.sheets, drawn.batch, spec.size[0],
                                                 spec.size[1], spec.background);
}

}  // namespace

// Collects what one picture needs: the sheets, the sorted-out batch of quads and the view they
// were placed with. Terrain quads are made first and the game's sprites are added behind them in
// the same list, because a later step must treat the two groups differently.
Result<GameSceneBatch> game_scene_batch(engine_app::game::Game& game,
                                        const engine_assets::terrain::Terrain& terrain,
                                        const engine_scene::format::TerrainViewSpec& spec,
                                        const engine_sim::world::World& world, std::uint32_t zoom,
                                        bool keep_all) {
    ENGINE_TRY_ASSIGN(engine_render::headless::TerrainScene plain,
                      engine_render::headless::terrain_scene(spec, zoom));
    // A copy of the plain terrain grid, adjusted before use, because the view and the game's
    // sheets must be built from the same grid.
    engine_render::iso::IsoGrid grid = plain.grid;
    // The game can switch tall cells on but not off: a grid that already has them keeps them when
    // the game answers false.
    if (game.tall_cells()) grid.tall_cells = true;
    const engine_render::iso::IsoView view = engine_render::iso::IsoView::with_zoom(
        grid, spec.size[0], spec.size[1], static_cast<std::int32_t>(spec.center_tile[0]),
        static_cast<std::int32_t>(spec.center_tile[1]), zoom);
    std::vector<engine_render::sheet::SpriteSheet> sheets;
    ENGINE_TRY_ASSIGN(engine_render::sheet::SpriteSheet main_sheet, game.sheet(grid));
    // The main sheet goes in first and the extra ones follow in the order the game returns them.
    // Changing this order changes the position of each sheet in the list given to the batch.
    sheets.push_back(std::move(main_sheet));
    ENGINE_TRY_ASSIGN(std::vector<engine_render::sheet::SpriteSheet> extra,
                      game.extra_sheets(grid));
    for (engine_render::sheet::SpriteSheet& sheet : extra) sheets.push_back(std::move(sheet));
    std::vector<engine_render::sprite::SpriteQuad> quads =
        engine_render::terrain_view::terrain_quads_with_cells(terrain, view, spec.layers,
                                                              game.terrain_cells());
    // Marks where terrain ends and sprites begin. With 400 terrain quads and 25 sprites appended,
    // the subspan below starts at index 400 and covers just the 25. The game must therefore append
    // to the list and leave the existing quads in place.
    const std::size_t terrain_count = quads.size();
    // The sprites are given a layer derived from the terrain's layers, placing them above the
    // ground.
    game.sprites(world, view, engine_render::sprite_layer_above(spec.layers), quads);
    // Adjusts the sprites to the cliffs of the map. Passing the whole list would move the terrain
    // quads as well. If the game added no sprites, the subspan is empty.
    engine_render::terrain_view::raise_on_cliffs(
        terrain, view, std::span<engine_render::sprite::SpriteQuad>(quads).subspan(terrain_count));
    engine_render::sprite::SpriteBatch batch = engine_render::sprite::SpriteBatch::build_multi(
        std::move(quads), std::span<const engine_render::sheet::SpriteSheet>(sheets), spec.size[0],
        spec.size[1], keep_all);
    // The view is returned too, so a caller can place further things with the same projection as
    // the batch.
    return GameSceneBatch{std::move(sheets), std::move(batch), view};
}

Result<Rgba8Image> render_demo(std::string_view demo, std::string_view camera, std::uint32_t width,
                               std::uint32_t height) {
    return engine_render::headless::render_demo(demo, camera, width, height);
}

// Has three outcomes: null with success when the scene names no game, the carried game when the
// names match, and GameMissing when the scene names a game this binary cannot supply. Callers must
// therefore read null as "nothing to step", not as an error.
Result<engine_app::game::Game*> game_for_scene(const engine_scene::format::Scene& scene,
                                               std::string_view scene_text,
                                               engine_app::game::Game* game) {
    // A simulation block with an empty game name is treated like a scene with no simulation at
    // all.
    if (!scene.simulation || scene.simulation->game.empty()) return nullptr;
    const std::string& wanted = scene.simulation->game;
    if (game == nullptr) {
        return EngineError(
                   ErrorCode::GameMissing,
                   fmt::format("the scene {} asks for the game {}, and this build carries none",
                               scene_text, engine_core::text::quoted(wanted)))
            .with_hint("run the game's own binary, such as morvane, instead of engine");
    }
    const std::string carried(game->name());
    if (carried != wanted) {
        return EngineError(
                   ErrorCode::GameMissing,
                   fmt::format("the scene {} asks for the game {}, and this build carries {}",
                               scene_text, engine_core::text::quoted(wanted),
                               engine_core::text::quoted(carried)))
            .with_hint("run the binary of the game the scene names");
    }
    return game;
}

Result<void> check_zoom(std::uint32_t zoom) {
    // A zoom of 0 would make tiles of no size; refused before any file is read.
    if (zoom == 0) {
        return EngineError(ErrorCode::InvalidArgument,
                           "--zoom 0 shows no tile; the zoom is at least 1")
            .with_hint("pass --zoom 1 or more");
    }
    return {};
}

// Opens a scene and checks it as a whole before anything is drawn. The view is needed to find the
// map, the map to validate the view, and the game is matched last.
Result<OpenedScene> open_scene_view(const Path& scene, const std::vector<Path>& mods,
                                    const std::optional<Path>& baked,
                                    engine_app::game::Game* game) {
    ENGINE_TRY_ASSIGN(engine_scene::handle::SceneAndRoots opened,
                      engine_scene::handle::load_scene_only(scene, mods));
    std::string scene_text = display_path(scene);
    ENGINE_TRY_ASSIGN(const engine_scene::format::TerrainViewSpec* view,
                      opened.scene.require_view(scene_text));
    ENGINE_TRY_ASSIGN(engine_assets::terrain::Terrain terrain, load_view_map(opened, *view, baked));
    // The view can only be checked once the map is loaded, since the check compares the two.
    ENGINE_TRY(view->validate_against_terrain(terrain, scene_text));
    ENGINE_TRY_ASSIGN(engine_app::game::Game * drawing_game,
                      game_for_scene(opened.scene, scene_text, game));
    // The view pointer leads into the opened scene, which is moved away in the return below.
    // Copying the view first gives the result its own value instead of a pointer into a moved
    // object.
    engine_scene::format::TerrainViewSpec view_copy = *view;
    return OpenedScene{std::move(opened), std::move(scene_text), std::move(view_copy),
                       std::move(terrain), drawing_game};
}

// Builds a fresh world from the scene's seed and rate, with no recorded input, and advances it to
// the requested frame. Frame 0 asks for no steps, so the world is returned as prepared.
Result<engine_sim::world::World> game_world_for_scene(
    engine_app::game::Game& game, const engine_assets::terrain::Terrain& map,
    const engine_scene::format::SimulationSpec& simulation, std::uint64_t frame) {
    // Refused before the game is prepared, since the frame number sets how many steps are
    // simulated.
    if (frame > tool_common::kMaxSteps) return tool_common::beyond_range("frame", frame);
    ENGINE_TRY_ASSIGN(
        simulate::Prepared run,
        simulate::prepare_game(game, map, simulation.seed, simulation.rate_hz, std::nullopt));
    ENGINE_TRY(simulate::advance(run, frame, simulate::no_check));
    // The world is a member of a local, which a plain return would not move from automatically, so
    // the move is spelled out.
    return std::move(run.world);
}

// Draws a scene with either a world the caller already has or one stepped here. A given world
// takes precedence, and then the step number is not used.
Result<RenderedScene> render_scene_from(const Path& scene, const std::vector<Path>& mods,
                                        const std::optional<Path>& baked, bool keep_all,
                                        engine_app::game::Game* game, SceneWorld world,
                                        std::uint32_t zoom) {
    ENGINE_TRY(check_zoom(zoom));
    ENGINE_TRY_ASSIGN(OpenedScene opened, open_scene_view(scene, mods, baked, game));
    // These names refer into opened or copy its game pointer, so opened must stay alive and
    // unmoved until the picture is done.
    const std::string& scene_text = opened.scene_text;
    const engine_scene::format::TerrainViewSpec* view = &opened.view;
    const engine_assets::terrain::Terrain& terrain = opened.terrain;
    engine_app::game::Game* drawing_game = opened.game;
    // Asking for step 5 of a scene without a game is an error, as the terrain would look the same
    // at any step. Step 0 is let through, because it is also what a caller passes when no frame
    // was asked for.
    if (drawing_game == nullptr && world.given == nullptr && world.step != 0) {
        return EngineError(
                   ErrorCode::InvalidArgument,
                   fmt::format(
                       "--frame {0} asks for step {0} of a simulation, and the scene {1} names no "
                       "game to step",
                       world.step, scene_text))
            .with_hint("--frame belongs to a scene whose simulation names a game");
    }
    if (drawing_game == nullptr) {
        // Without a game no world is drawn: the picture is the terrain alone.
        ENGINE_TRY_ASSIGN(Rgba8Image image,
                          engine_render::headless::render_terrain(terrain, *view, zoom, keep_all));
        return RenderedScene{std::move(image), opened.source.scene.name};
    }
    // Owns the world when it is built here. It is declared outside the branch so that the pointer
    // drawn stays valid for the drawing call at the end.
    std::optional<engine_sim::world::World> stepped;
    const engine_sim::world::World* drawn = world.given;
    if (drawn == nullptr) {
        // The simulation block is needed just for building a world, so it is not required when the
        // caller supplied one.
        ENGINE_TRY_ASSIGN(const engine_scene::format::SimulationSpec* simulation,
                          opened.source.scene.require_simulation(scene_text));
        ENGINE_TRY_ASSIGN(engine_sim::world::World built,
                          game_world_for_scene(*drawing_game, terrain, *simulation, world.step));
        stepped.emplace(std::move(built));
        // Taken after the world has been moved into the optional, so it points at the final object
        // and not at the local built, which ends with this block.
        drawn = &*stepped;
    }
    ENGINE_TRY_ASSIGN(Rgba8Image image,
                      draw_game_scene(*drawing_game, terrain, *view, *drawn, zoom, keep_all));
    return RenderedScene{std::move(image), opened.source.scene.name};
}

// A shortcut for callers that want a numbered frame at zoom 1.
Result<RenderedScene> render_scene(const Path& scene, const std::vector<Path>& mods,
                                   const std::optional<Path>& baked, bool keep_all,
                                   engine_app::game::Game* game, std::uint64_t frame) {
    return render_scene_from(scene, mods, baked, keep_all, game, SceneWorld::Step(frame), 1);
}

// Settles the choice between demo and scene. The case of both is tested first, so the branches
// below can each assume that the other option is absent.
Result<RenderedPicture> render_either(const RenderRequest& r) {
    if (r.demo && r.scene) return exactly_one("both --demo and --scene were given");
    if (r.demo) {
        // A demo has no simulation to step, so a frame number is refused instead of being silently
        // ignored.
        if (r.frame != 0) {
            return EngineError(
                       ErrorCode::InvalidArgument,
                       fmt::format("--frame {} was given with --demo {}, which has no steps",
                                   r.frame, *r.demo))
                .with_hint("--frame belongs to a --scene whose simulation names a game");
        }
        ENGINE_TRY_ASSIGN(Rgba8Image image, render_demo(*r.demo, r.camera, r.width, r.height));
        return RenderedPicture{std::move(image), *r.demo};
    }
    if (r.scene) {
        // The false leaves keep_all off, so the batch is built without that option on this path.
        ENGINE_TRY_ASSIGN(RenderedScene drawn,
                          render_scene_from(*r.scene, r.mods, r.baked, false, r.game,
                                            SceneWorld::Step(r.frame), r.zoom));
        return RenderedPicture{std::move(drawn.image), std::move(drawn.name)};
    }
    // Reached when neither branch returned, which means that neither option was set.
    return exactly_one("neither --demo nor --scene was given");
}

// Produces the image by one of two routes and then shares the saving and reporting between them.
entry::Outcome run(entry::Commands::Shot&& a, engine_app::game::Game* game, bool json,
                   entry::Io io) {
    if (a.bloom || a.light) {
        // The effects route reads the scene path without testing it again, so this check must come
        // before it. The same goes for the game check below.
        if (!a.scene) {
            return EngineError(ErrorCode::InvalidArgument,
                               "--bloom and --light draw a scene through the effect compositor and "
                               "need --scene")
                .with_hint("pass --scene, and a game binary that carries the scene's game");
        }
        if (game == nullptr) {
            return EngineError(
                       ErrorCode::InvalidArgument,
                       "--bloom and --light need the scene's game, and this build carries none")
                .with_hint("run the binary of the game the scene names");
        }
    }
    // Declared ahead of the branches so that both routes fill the same variable and the code after
    // them need not know which one ran.
    Rgba8Image image;
    if (a.bloom || a.light) {
        ENGINE_TRY_ASSIGN(image, render_scene_effects(*a.scene, a.mods, a.baked, game, a.frame,
                                                      a.zoom, a.bloom, a.light));
    } else {
        RenderRequest request{a, a.zoom, game};
        ENGINE_TRY_ASSIGN(RenderedPicture picture, render_either(request));
        image = std::move(picture.image);
    }
    // Tested after drawing but before saving, so a refused path leaves the existing file
    // untouched.
    ENGINE_TRY(same_file::refuse_input("out", a.out));
    ENGINE_TRY(image.save(a.out));
    const std::string file = display_path(a.out);
    nlohmann::json report;
    report["file"] = file;
    // The size is taken from the finished image, which for a scene follows the scene's view and
    // not the requested width and height.
    report["height"] = image.height;
    report["status"] = "written";
    report["width"] = image.width;
    tool_common::print_report(
        io, json, report, fmt::format("written: {} ({}x{})\n", file, image.width, image.height));
    return true;
}

}  // namespace engine_cli::cmd_shot
