#pragma once
// The overlay pictures of the shot module: a game scene with the game's HUD on
// top, the game's main menu over its background colour, and the closing step
// both share, the TrueType text of an overlay. No tool calls the two pictures;
// each draws on its own headless GPU context and releases it before returning.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/core/image.hpp"
#include "engine/core/result.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"
#include "engine/render/text.hpp"

namespace engine_cli::cmd_shot {

/// A game scene ready to be drawn: the opened scene, the game's world at the
/// frame, the sheets and sorted batch of the terrain and the game's sprites, and
/// a headless GPU context that takes the view's size.
struct GamePicture {
    OpenedScene opened;
    engine_sim::world::World world;
    GameSceneBatch drawn;
    engine_gpu::context::GpuContext ctx;
};

/// Opens the scene, steps its game to `frame`, batches the picture at `zoom`
/// (culled) and creates the GPU context. A scene naming no game is
/// INVALID_ARGUMENT "the scene {} names no game, and {needs}" with `hint`; a view
/// larger than the context's 2D limit is INVALID_DIMENSIONS.
engine_core::Result<GamePicture> open_game_picture(const Path& scene, const std::vector<Path>& mods,
                                                   const std::optional<Path>& baked,
                                                   engine_app::game::Game* game,
                                                   std::uint64_t frame, std::uint32_t zoom,
                                                   std::string_view needs, std::string_view hint);

/// A game scene at step `frame` and zoom 1 with the game's `overlay` items drawn
/// on top: bitmap text, images, icons (on the game's main sheet), TrueType text.
/// The picture has the view's size. A scene that names no game is INVALID_ARGUMENT.
engine_core::Result<engine_core::image::Rgba8Image> render_scene_hud(const Path& scene,
                                                                     const std::vector<Path>& mods,
                                                                     const std::optional<Path>& baked,
                                                                     engine_app::game::Game* game,
                                                                     std::uint64_t frame);

/// The game's `menu` items over the background of its default view, width x
/// height pixels. A side of 0, or one above the device limit, is INVALID_DIMENSIONS.
engine_core::Result<engine_core::image::Rgba8Image> render_menu(engine_app::game::Game& game,
                                                                std::uint32_t width,
                                                                std::uint32_t height);

/// Draws the TrueType-flagged texts and button labels of `items` over the
/// target (width x height) without clearing. When no item asks for the
/// TrueType face, nothing is done and the font sheet is not even read.
engine_core::Result<void> draw_ttf_overlay(const engine_gpu::context::GpuContext& ctx,
                                           const engine_gpu::window::ColorTarget& target,
                                           std::span<const engine_render::text::Overlay> items,
                                           std::uint32_t width, std::uint32_t height);

}  // namespace engine_cli::cmd_shot
