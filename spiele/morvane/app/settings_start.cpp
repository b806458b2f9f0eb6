#include "spiele/morvane/app/settings_start.hpp"

#include <system_error>

#include "engine/core/file_read.hpp"
#include "engine/core/ron_read.hpp"
#include "spiele/morvane/app/settings_writeback.hpp"
#include "spiele/morvane/game/aktion.hpp"

namespace morvane {

namespace {

namespace fs = std::filesystem;
using engine_cli::settings::Settings;

// True when the settings file names a `controls` section. A file without one
// starts from the game's own key map: the engine's default bindings name no
// action of this game, so every key would be dead.
bool names_controls(const fs::path& path) {
    const auto file = engine_core::files::read_file(path, engine_core::files::bounds::kSettings);
    if (!file.ok()) return true;
    auto doc = engine_core::ron::parse(file.bytes);
    if (!doc.ok()) return true;
    for (const auto& field : doc->root.fields()) {
        if (field.name == "controls") return true;
    }
    return false;
}

}  // namespace

engine_core::Result<Start> read_start(const std::optional<fs::path>& path) {
    Start start;
    if (path) {
        std::error_code ec;
        (void)fs::status(*path, ec);
        if (!ec && fs::exists(*path, ec)) {
            ENGINE_TRY_ASSIGN(Settings read, Settings::load(*path));
            if (!names_controls(*path)) read.controls = game::morvane_default_controls();
            start.loaded = std::move(read);
        }
    }
    start.settings = start.loaded ? *start.loaded : Settings::defaults();
    start.controls = start.loaded ? start.loaded->controls : game::morvane_default_controls();
    return start;
}

game::Morvane game_for(const Start& start) {
    const Settings& s = start.settings;
    game::Morvane game = game::Morvane::with_controls(start.controls);
    game.edge_scroll_speed = s.camera.edge_scroll_speed;
    game.fullscreen = s.graphics.fullscreen;
    game.set_audio_prefs(s.audio.master, s.audio.music, s.audio.effects, s.audio.speech);
    game.set_graphics_switches(s.graphics.bloom, s.graphics.lighting, s.graphics.particle_density);
    game.chosen_resolution = chosen_of(s);
    game.set_ui_scale(s.graphics.ui_scale);
    return game;
}

}  // namespace morvane
