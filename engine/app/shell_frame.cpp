// The per-turn driver: measures the frame, runs the menu or the match (local
// commands, window preferences, camera, fixed steps, scene switch), starts music
// and sounds, asks for the redraw and caps the frame rate.
#include <algorithm>
#include <utility>

#include "engine/app/shell.hpp"
#include "engine/app/shell_math.hpp"
#include "engine/core/panic.hpp"
#include "engine/core/tween.hpp"

namespace engine_app::shell {

namespace ev = engine_input::live::event;

namespace {

// Panics rather than returning when there is no world, so callers need no check. The reference
// holds only until the world is replaced, which is why run_match calls this again after its steps
// and touches no world after switch_scene.
World& match_world(Shell& shell) {
    if (!shell.world) engine_core::panic("a match in progress has a world");
    return *shell.world;
}

// The offset within the camera cell is first turned into pixels at zoom 1 and then scaled. On an
// orthogonal grid with 64-pixel tiles, an offset of 0.25 is 16 pixels, or 32 at zoom 2.
IsoView frame_view(const Shell& shell, std::uint32_t width, std::uint32_t height) {
    auto [px, py] = camera_pixel_offset(shell.grid, shell.camera_offset.first, shell.camera_offset.second);
    const float z = static_cast<float>(shell.zoom);
    return IsoView::with_zoom_offset(shell.grid, width, height, static_cast<std::int32_t>(shell.camera_cell.first),
                                     static_cast<std::int32_t>(shell.camera_cell.second), shell.zoom, px * z,
                                     py * z);
}

engine_app::game::WidgetInput widgets_of_frame(Shell& shell) {
    // The frame's events begin where the last frame's ended: a press before the
    // frame's first move happened there, not where the pointer is now.
    const auto [x, y] = shell.widget_state.pointer;
    auto widgets = hit_buttons(shell.input.events, x, y, shell.button_rects);
    resolve_widgets(shell.input.events, x, y, shell.overlays, shell.widget_state, widgets);
    widgets.pointer_before = std::pair{x, y};
    // Stored only after both hit tests have used the old position; this becomes the starting point
    // of the next frame's events.
    shell.widget_state.pointer = {shell.input.pointer.x, shell.input.pointer.y};
    shell.hovered = widgets.hovered;
    return widgets;
}

void apply_fullscreen_request(Shell& shell, const engine_app::game::WindowPrefs& prefs) {
    if (prefs.toggle_fullscreen) shell.toggle_fullscreen();
}

// One frame without a world. Once the menu asks to start, the world is built here and drive_frame
// takes the match branch from the next frame on.
void run_menu(Shell& shell) {
    shell.ticked = false;
    const auto widgets = widgets_of_frame(shell);
    const bool start = shell.game.menu_start(shell.input, widgets);
    const auto prefs = shell.game.window_prefs();
    apply_fullscreen_request(shell, prefs);
    if (prefs.resolution) shell.set_resolution(prefs.resolution->first, prefs.resolution->second);
    // Kept in the shell because the choice may arrive in an earlier frame than the start itself; a
    // frame without a choice leaves the last one standing.
    if (prefs.start_choice) shell.start_choice = prefs.start_choice;
    // Cleared before the early return, so the events are consumed whether or not the match starts.
    shell.input.events.clear();
    if (!start) return;
    std::vector<std::uint8_t> levels;
    // Every computer player gets the same level: choice 2 with three computers gives 2, 2, 2.
    // Without a choice the list stays empty.
    if (shell.start_choice) levels.assign(shell.computers.size(), *shell.start_choice);
    const engine_app::game::BuildArgs args{*shell.terrain, shell.computers, levels, shell.seed, shell.tick_rate, 0};
    auto built = shell.game.build(args);
    if (!built.ok()) {
        shell.fail(std::move(built).error());
        return;
    }
    shell.world.reset();
    shell.world.emplace(std::move(built).value());
}

// Takes over what the game asks of the camera. A new shake replaces a running one, with total and
// remaining steps equal again, so it begins at full strength.
void apply_camera_effect(Shell& shell, World& world) {
    const auto effect = shell.game.camera_effect(world);
    if (effect.shake) {
        shell.shake_strength = effect.shake->strength;
        shell.shake_total = effect.shake->ticks;
        shell.shake_left = effect.shake->ticks;
    }
    if (effect.smoothing) {
        // Smoothing that is already on only changes its factor and goes on from where it is. When
        // it is switched on, the position starts at the camera cell's own target, so the view does
        // not glide in from a stale place.
        if (shell.smoothing) {
            shell.smooth_factor = *effect.smoothing;
        } else {
            shell.smoothing = true;
            shell.smooth_factor = *effect.smoothing;
            shell.smooth_pos = camera_target(shell.grid, shell.camera_cell);
        }
    }
}

// Runs up to the due number of steps and stops once the outcome is decided: with three due and a
// decision in the second, the third is not run. With none due, the local commands stay queued for
// a later frame.
void run_steps(Shell& shell, World& world, const IsoView& view, std::uint32_t due) {
    for (std::uint32_t i = 0; i < due && !shell.outcome.decided(); ++i) {
        // Both sprite lists are refilled on each step, so after the loop they hold the scene on
        // either side of the last step, not of the whole frame.
        shell.sprites_before.clear();
        shell.game.visible_sprites(world, view, shell.layer_above, shell.sprites_before);
        shell.computer_commands.clear();
        shell.game.computer_commands(world, shell.computer_commands);
        shell.step_commands.clear();
        // The local player's commands go ahead of the computers' in every step, which keeps the
        // order of the list fixed.
        shell.step_commands.insert(shell.step_commands.end(), shell.local_commands.begin(),
                                   shell.local_commands.end());
        shell.step_commands.insert(shell.step_commands.end(), shell.computer_commands.begin(),
                                   shell.computer_commands.end());
        engine_sim::schedule::step(world, *shell.schedule, shell.step_commands, shell.events);
        // Emptied after the first step, so a frame with three steps due carries out each local
        // command once and not three times.
        shell.local_commands.clear();
        shell.outcome = shell.game.outcome(world);
        shell.sprites_after.clear();
        shell.game.visible_sprites(world, view, shell.layer_above, shell.sprites_after);
        shell.ticked = true;
    }
}

// Replaces the running match with another map. Parsing and building work on locals, so a failure
// in either leaves the old scene's fields as they were; only then are view, sheets, counters and
// world taken over.
void switch_scene(Shell& shell, engine_app::game::SceneSwitch request) {
    auto parsed = Terrain::parse_text(request.map_text, request.map_name);
    if (!parsed.ok()) return shell.fail(std::move(parsed).error());
    Terrain map = std::move(parsed).value();
    const engine_app::game::BuildArgs args{map, shell.computers, {}, request.seed, shell.tick_rate, 0};
    auto built = shell.game.build(args);
    if (!built.ok()) return shell.fail(std::move(built).error());

    const auto& view = request.view;
    IsoGrid grid = IsoGrid::with_kind(view.grid_kind, view.tile_size[0], view.tile_size[1]);
    // Must be set before the grid is copied into the shell and handed to the two sheet calls, or
    // they would work with a different grid.
    if (shell.game.tall_cells()) grid.tall_cells = true;
    shell.grid = grid;
    shell.layer_above = engine_render::sprite_layer_above(view.layers);
    shell.layers = view.layers;
    shell.background = view.background;
    shell.view_size = {view.size[0], view.size[1]};
    shell.camera_cell = {view.center_tile[0], view.center_tile[1]};
    shell.map_size = {map.width(), map.height()};
    auto sheet = shell.game.sheet(grid);
    if (!sheet.ok()) return shell.fail(std::move(sheet).error());
    auto extra = shell.game.extra_sheets(grid);
    if (!extra.ok()) return shell.fail(std::move(extra).error());

    shell.sheet = std::move(sheet).value();
    shell.extra_sheets = std::move(extra).value();
    shell.seed = request.seed;
    shell.shake_seed = request.seed;
    shell.step_counter = 0;
    shell.shake_left = 0;
    shell.shake_total = 0;
    shell.smooth_pos = {0.0f, 0.0f};
    shell.shake_strength = 0.0f;
    shell.smooth_factor = 1.0f;
    shell.smoothing = false;
    // The fresh log and the zero sound mark belong together: play_sounds starts at the mark, so an
    // old value would skip the new scene's first events.
    shell.events = engine_sim::events::EventLog{{}, Shell::kEventBound, 0, 0};
    shell.sounded = 0;
    shell.outcome = engine_app::game::Outcome::running();
    shell.local_commands.clear();
    shell.world.reset();
    shell.world.emplace(std::move(built).value());
    // The map is a local that ends with this function, so it moves into the shell and the terrain
    // pointer is aimed at that copy. Resetting destroys the previous owned map, so a pointer to it
    // must be replaced here.
    shell.owned_terrain.reset();
    shell.owned_terrain.emplace(std::move(map));
    shell.terrain = &*shell.owned_terrain;
    // Steps run earlier in this frame belonged to the old scene, so the frame no longer counts as
    // ticked.
    shell.ticked = false;
    // The renderer is built from the sheets, so this has to follow their replacement. Without a
    // live window there is nothing to rebuild.
    if (shell.live) {
        auto& live = *shell.live;
        const auto sheets = shell.all_sheets();
        auto renderer = engine_render::sprite_renderer::SpriteRenderer::new_multi(live.gpu, sheets, live.target);
        if (!renderer.ok()) return shell.fail(std::move(renderer).error());
        live.sprite_renderer = std::move(renderer).value();
    }
}

/// Arrow keys and the screen edge move the camera, clamped to the map.
void pan_camera(Shell& shell, const engine_app::game::WindowPrefs& prefs, std::uint32_t view_width,
                std::uint32_t view_height) {
    // Cell and offset are joined into one fractional position for panning: cell 10 with offset
    // -0.25 is 9.75. A negative edge speed counts as zero.
    const auto position = panned(
        static_cast<float>(shell.camera_cell.first) + shell.camera_offset.first,
        static_cast<float>(shell.camera_cell.second) + shell.camera_offset.second, shell.input,
        shell.map_size.first, shell.map_size.second, shell.input.pointer.x, shell.input.pointer.y,
        view_width, view_height, shell.pointer_moved, std::max(prefs.edge_scroll_speed, 0.0f));
    const auto settled = settle_camera(position, shell.map_size);
    shell.camera_cell = settled.cell;
    shell.camera_offset = settled.offset;
}

// One frame of a match. Input becomes commands before the steps, so steps of the same frame can
// carry them out. The view was measured before the camera moves, so input and sprite lists share
// one view throughout the frame.
void run_match(Shell& shell, const IsoView& view, std::uint32_t due, std::uint32_t view_width,
               std::uint32_t view_height) {
    World& world = match_world(shell);
    const auto widgets = widgets_of_frame(shell);
    if (!shell.outcome.decided()) {
        shell.game.commands(world, view, shell.input, widgets, shell.local_player, shell.local_commands);
    } else {
        // A finished match keeps its pause menu, so the player can still leave it.
        shell.game.decided_input(view, shell.input, widgets);
    }
    // Latches on the first pointer move and is not cleared here; pan_camera passes it on with the
    // pointer position. The scan has to come before the events are cleared below.
    for (const auto& e : shell.input.events) {
        if (std::holds_alternative<ev::PointerMoved>(e)) shell.pointer_moved = true;
    }
    const auto prefs = shell.game.window_prefs();
    apply_fullscreen_request(shell, prefs);
    if (prefs.quit) shell.quit = true;
    // Volumes are sent on each frame with audio, ahead of play_sounds, so a changed preference
    // already applies to this frame's sounds.
    if (shell.live && shell.live->audio) {
        auto& audio = *shell.live->audio;
        audio.set_master(prefs.master);
        audio.set_bus_volume("musik", prefs.music);
        audio.set_bus_volume("sfx", prefs.effects);
        audio.set_bus_volume("sprache", prefs.speech);
    }
    if (prefs.resolution) shell.set_resolution(prefs.resolution->first, prefs.resolution->second);

    // A paused match stands still: the frame's time is dropped, so no step (and no
    // computer player) runs, nothing catches up on resuming and the sprites keep
    // their place between two steps; the camera behind the pause menu stays too.
    if (prefs.paused) {
        due = 0;
        shell.clock.drop_last_count();
    } else {
        pan_camera(shell, prefs, view_width, view_height);
    }
    // Comes after panning, so a jump overrides this frame's pan, and outside the pause check, so
    // it also works while paused.
    if (prefs.camera_jump) {
        shell.camera_cell = jump_cell(*prefs.camera_jump, shell.map_size);
        shell.camera_offset = {0.0f, 0.0f};
    }
    if (!over_scroll_area(shell.overlays, shell.input.pointer.x, shell.input.pointer.y)) {
        shell.zoom = zoomed(shell.zoom, shell.input.events);
    }
    // An explicit zoom request wins over the zoom taken from this frame's events.
    if (prefs.zoom) shell.zoom = requested_zoom(*prefs.zoom);
    // The steps due were counted before this, so a new speed does not change how many run in this
    // frame.
    if (auto length = changed_step_length(shell.tick_rate, prefs.speed_percent, shell.clock.seconds_per_step())) {
        shell.clock.set_seconds_per_step(*length);
    }
    apply_camera_effect(shell, world);
    const auto target = camera_target(shell.grid, shell.camera_cell);
    shell.step_counter += due;
    // Taking the smaller value keeps the unsigned counter from wrapping: with 5 left and 8 due it
    // ends at 0.
    shell.shake_left -= std::min<std::uint64_t>(shell.shake_left, due);
    if (shell.smoothing) {
        // Advances once per due step and not once per frame, so the glide does not depend on the
        // frame rate. With factor 0.5, going from 0 to 100 reaches 50 after one step and 75 after
        // two.
        for (std::uint32_t i = 0; i < due; ++i) {
            shell.smooth_pos.first = engine_core::tween::lerp(shell.smooth_pos.first, target.first, shell.smooth_factor);
            shell.smooth_pos.second =
                engine_core::tween::lerp(shell.smooth_pos.second, target.second, shell.smooth_factor);
        }
    } else {
        shell.smooth_pos = target;
    }
    // Everything that reads this frame's events is above; the steps work from the commands alone.
    shell.input.events.clear();
    run_steps(shell, world, view, due);
    if (auto request = shell.game.scene_switch(match_world(shell))) switch_scene(shell, std::move(*request));
}

// Needs a live window with audio, which drive_frame checks. Music follows the current world, while
// sounds come from the log entries added since the mark.
void play_sounds(Shell& shell) {
    auto& audio = *shell.live->audio;
    if (shell.world) {
        if (auto music = shell.game.music_for(*shell.world); music && music->sample != nullptr) {
            audio.crossfade_music(*music->sample, "musik", music->fade_seconds);
        }
    }
    const auto& log = shell.events.events;
    // With the mark at 7 and ten entries, 7 to 9 are played. Should the log be shorter than the
    // mark, the smaller value starts at its end and nothing is played.
    for (std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(shell.sounded, log.size())); i < log.size();
         ++i) {
        auto request = shell.game.sound_for(log[i]);
        if (!request || request->sample == nullptr) continue;
        engine_audio::wave::Voice voice;
        voice.samples = audio.prepare(*request->sample);
        voice.pan = request->pan;
        (void)audio.play_voice(std::move(voice).on_bus(std::string(request->bus)));
    }
}

}  // namespace

void Shell::about_to_wait(EventLoop& loop) {
    if (!live) return;
    const auto [w, h] = live->target.size();
    drive_frame(loop, w, h);
}

// Takes the view size as arguments, so a frame can also run without a live window. The branch is
// chosen once, so a world built by the menu gets its first steps in the next frame.
void Shell::drive_frame(EventLoop& loop, std::uint32_t view_width, std::uint32_t view_height) {
    const IsoView view = frame_view(*this, view_width, view_height);
    const std::uint32_t due = clock.steps_due();
    if (!world) {
        run_menu(*this);
    } else {
        run_match(*this, view, due, view_width, view_height);
    }
    // Leaves before sounds, redraw and throttling, so the frame that fails or quits is not shown.
    if (error || quit) {
        loop.exit();
        return;
    }
    if (live && live->audio) play_sounds(*this);
    // Moves on even without audio, so events logged in the meantime are not played late.
    sounded = events.events.size();
    redraw_requested = true;
    if (live) live->window->request_redraw();
    limiter.throttle();
}

}  // namespace engine_app::shell
