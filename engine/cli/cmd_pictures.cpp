/*
 * Renders the world of one step through the scene named in the snapshot context and saves it as a
 * PNG beside the JSON snapshot.
 */
#include "engine/cli/cmd_pictures.hpp"

#include <fmt/format.h>

#include "engine/cli/cmd_shot.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::cmd_pictures {

// Six digits is a minimum width, not a limit: step 1234567 gives "tick-1234567.png".
std::string tick_picture_name(std::uint64_t tick) {
    return fmt::format("tick-{:06}.png", tick);
}

engine_core::Result<std::string> write_tick_picture(const cmd_play::SnapshotContext& context,
                                                    const engine_sim::world::World& world) {
    ENGINE_TRY_ASSIGN(
        cmd_shot::RenderedScene drawn,
        cmd_shot::render_scene_from(context.scene, context.mods, std::nullopt, false, context.game,
                                    cmd_shot::SceneWorld::Given(world), 1));
    const std::filesystem::path path = context.directory / tick_picture_name(world.tick);
    ENGINE_TRY(drawn.image.save(path));
    return engine_core::text::display_path(path);
}

}  // namespace engine_cli::cmd_pictures
