// Windowed play up to the event loop: the checks, the match world, the
// schedule, the sheets and fonts, and the shell record that gathers them.
#include <utility>

#include "engine/app/crash.hpp"
#include "engine/app/shell.hpp"
#include "engine/app/shell_math.hpp"
#include "engine/core/panic.hpp"
#include "engine/core/time.hpp"
#include "engine/render/text.hpp"
#include "engine/render/ttf_font.hpp"

namespace engine_app::shell {

// Keeps a reference to the game and the address of the terrain inside the play settings, so both
// must outlive the shell. The camera starts on the view's centre tile, and the shake uses the
// match seed. World, sheets and fonts are filled in afterwards by prepare_shell.
Shell::Shell(Game& g, const PlaySettings& play, engine_app::clock::StepClock c, engine_app::clock::FrameLimiter l)
    : game(g),
      title(play.title),
      view_size{play.view.size[0], play.view.size[1]},
      logical_size{play.view.size[0], play.view.size[1]},
      frame_limit(play.frame_limit),
      window_size(play.resolution),
      vsync(play.vsync),
      fullscreen(play.fullscreen),
      terrain(&play.terrain),
      events{{}, kEventBound, 0, 0},
      local_player(play.local_player),
      seed(play.seed),
      tick_rate(play.tick_rate_hz),
      layers(play.view.layers),
      layer_above(engine_render::sprite_layer_above(play.view.layers)),
      background(play.view.background),
      map_size{play.terrain.width(), play.terrain.height()},
      camera_cell{play.view.center_tile[0], play.view.center_tile[1]},
      shake_seed(play.seed),
      clock(std::move(c)),
      limiter(std::move(l)) {}

// Returns copies with the main sheet at index 0 and the extra ones after it in their own order.
std::vector<SpriteSheet> Shell::all_sheets() const {
    std::vector<SpriteSheet> out;
    out.reserve(1 + extra_sheets.size());
    out.push_back(sheet);
    out.insert(out.end(), extra_sheets.begin(), extra_sheets.end());
    return out;
}

void Shell::set_resolution(std::uint32_t width, std::uint32_t height) {
    // In full screen, or before there is a window, the request is dropped and not kept for later.
    if (fullscreen || !live) return;
    const auto [w, h] = fitted_window_size({width, height}, usable_area);
    live->window->request_inner_size(w, h);
}

void Shell::toggle_fullscreen() {
    // The flag flips even without a window, so the choice is remembered.
    fullscreen = !fullscreen;
    if (live) live->window->set_fullscreen(fullscreen);
}

Result<std::unique_ptr<Shell>> prepare_shell(Game& game, const PlaySettings& play,
                                             const engine_app::clock::TimeSource& time) {
    // Only the check matters here: an unacceptable tick rate ends the preparation before the step
    // length is divided by it.
    ENGINE_TRY_ASSIGN(auto rate, engine_core::time::TickRate::create(play.tick_rate_hz));
    (void)rate;
    std::vector<PlayerId> computers = computer_players(game.player_count(), play.local_player);
    std::optional<World> world;
    // A game that opens in its menu gets no world yet, so the shell's world stays empty.
    if (!game.starts_in_menu()) {
        const engine_app::game::BuildArgs args{play.terrain, computers, {}, play.seed, play.tick_rate_hz, 0};
        ENGINE_TRY_ASSIGN(World built, game.build(args));
        world.emplace(std::move(built));
    }
    ENGINE_TRY_ASSIGN(Schedule schedule, game.schedule());
    IsoGrid grid = IsoGrid::with_kind(play.view.grid_kind, play.view.tile_size[0], play.view.tile_size[1]);
    // Set before the sheets are requested, since they are made from this grid.
    if (game.tall_cells()) grid.tall_cells = true;
    ENGINE_TRY_ASSIGN(SpriteSheet sheet, game.sheet(grid));
    ENGINE_TRY_ASSIGN(std::vector<SpriteSheet> extra, game.extra_sheets(grid));

    auto ttf = engine_render::ttf_font::ttf_font_sheet();
    // The built-in font does not depend on the player's settings, so a failure panics instead of
    // becoming an error result.
    if (!ttf.ok()) engine_core::panic("das gebackene TTF-Sheet laedt: " + ttf.error().to_text());

    // Seconds per step: 20 ticks per second give 0.05. A missing frame limit reaches the limiter
    // as 0.
    const float step = 1.0f / static_cast<float>(play.tick_rate_hz);
    auto shell = std::make_unique<Shell>(game, play, engine_app::clock::StepClock(step, time),
                                         engine_app::clock::FrameLimiter(play.frame_limit.value_or(0), time));
    shell->computers = std::move(computers);
    shell->world = std::move(world);
    shell->schedule = std::move(schedule);
    shell->grid = grid;
    shell->sheet = std::move(sheet);
    shell->extra_sheets = std::move(extra);
    shell->font_sheet = engine_render::text::font_sheet();
    shell->ttf_sheet = std::move(ttf).value();
    return shell;
}

Result<void> finish_windowed(std::unique_ptr<Shell> shell, Result<void> loop_outcome) {
    std::optional<EngineError> failure;
    // A failure of the loop takes precedence over one the shell recorded.
    if (!loop_outcome.ok()) {
        failure = EngineError(engine_core::ErrorCode::WindowUnavailable,
                              "the event loop stopped: " + loop_outcome.error().message());
    } else if (shell->error) {
        // Moved out now, because the shell that holds it is destroyed next.
        failure = std::move(*shell->error);
    }
    // Window, GPU resources and the audio sink go before anything is written.
    shell.reset();
    if (!failure) return {};
    return report_windowed_error(std::move(*failure));
}

}  // namespace engine_app::shell
