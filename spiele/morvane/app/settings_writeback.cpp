/*
 * Compares the game object after a run with the settings it began with, and saves a new record
 * only when they differ. write_back asks settings_changed first; record_to_save then copies the
 * game's values over the starting settings, so fields it does not set keep their starting values.
 * The comparison and the copy must cover the same fields: a change to one missing from the
 * comparison would not cause a save by itself.
 */
#include "spiele/morvane/app/settings_writeback.hpp"

namespace morvane {

using engine_cli::settings::Settings;
using game::Morvane;

std::optional<std::pair<std::uint32_t, std::uint32_t>> chosen_of(const Settings& s) {
    if (!s.graphics.resolution_chosen) return std::nullopt;
    return std::pair{s.graphics.width, s.graphics.height};
}

bool settings_changed(const Settings& start,
                      const engine_input::actionmap::ActionMap& start_controls, const Morvane& game,
                      bool loaded) {
    const auto& g = start.graphics;
    const auto& a = start.audio;
    // With a loaded file stating 1280x720, no chosen resolution and a window of 1600x900 this is
    // true; an empty window_size makes it false.
    const bool window_moved_on = loaded && !game.chosen_resolution && game.window_size &&
                                 *game.window_size != std::pair{g.width, g.height};
    // The key map is compared with start_controls, not start.controls: without a settings file the
    // latter holds the engine's default bindings while the game runs on its own, which would count
    // as a change.
    return game.controls_snapshot() != start_controls ||
           game.edge_scroll_speed != start.camera.edge_scroll_speed ||
           game.fullscreen != g.fullscreen || game.volume_master != a.master ||
           game.volume_music != a.music || game.volume_effects != a.effects ||
           game.volume_speech != a.speech || game.bloom_enabled != g.bloom ||
           game.lighting_enabled != g.lighting || game.particle_amount != g.particle_density ||
           game.ui_scale != g.ui_scale || game.chosen_resolution != chosen_of(start) ||
           window_moved_on;
}

Settings record_to_save(Settings base, const Morvane& game) {
    base.controls = game.controls_snapshot();
    base.camera.edge_scroll_speed = game.edge_scroll_speed;
    base.graphics.fullscreen = game.fullscreen;
    // The game object keeps every volume, density and scale clamped to a byte's range.
    base.audio.master = static_cast<std::uint8_t>(game.volume_master);
    base.audio.music = static_cast<std::uint8_t>(game.volume_music);
    base.audio.effects = static_cast<std::uint8_t>(game.volume_effects);
    base.audio.speech = static_cast<std::uint8_t>(game.volume_speech);
    base.graphics.bloom = game.bloom_enabled;
    base.graphics.lighting = game.lighting_enabled;
    base.graphics.particle_density = static_cast<std::uint8_t>(game.particle_amount);
    base.graphics.ui_scale = static_cast<std::uint8_t>(game.ui_scale);
    base.graphics.resolution_chosen = game.chosen_resolution.has_value();
    // A chosen resolution wins over the window's size; with neither, width and height stay as they
    // are in base.
    if (const auto size = game.chosen_resolution ? game.chosen_resolution : game.window_size) {
        base.graphics.width = size->first;
        base.graphics.height = size->second;
    }
    return base;
}

void write_back(const std::optional<std::filesystem::path>& path, const Start& start,
                const Morvane& game, std::ostream& err) {
    if (!path ||
        !settings_changed(start.settings, start.controls, game, start.loaded.has_value())) {
        return;
    }
    auto saved = record_to_save(start.settings, game).save(*path);
    if (!saved.ok()) err << saved.error().to_text() << '\n';
}

}  // namespace morvane
