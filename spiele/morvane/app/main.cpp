// The `morvane` executable: reads the player's settings file beside it, builds the
// game object with the stored key bindings and preferences, runs the command line
// with it, and writes the settings back when the run changed any of them.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/cli/edge.hpp"
#include "engine/cli/entry.hpp"
#include "engine/cli/settings.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/ron_read.hpp"
#include "spiele/morvane/app/settings_writeback.hpp"
#include "spiele/morvane/game/aktion.hpp"
#include "spiele/morvane/game/morvane.hpp"

namespace morvane {

namespace {

namespace fs = std::filesystem;
using engine_cli::settings::Settings;
using morvane::game::Morvane;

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

/// The process entry; returns the exit code.
std::uint8_t main(const std::vector<std::string>& args) {
    engine_cli::entry::Io io{std::cout, std::cerr};
    const std::optional<fs::path> path = engine_cli::settings::settings_path_beside_executable();

    std::optional<Settings> loaded;
    if (path) {
        std::error_code ec;
        (void)fs::status(*path, ec);
        if (!ec && fs::exists(*path, ec)) {
            auto read = Settings::load(*path);
            if (!read.ok()) {
                io.err << read.error().to_text() << '\n';
                return 1;
            }
            loaded = std::move(read).value();
            if (!names_controls(*path)) loaded->controls = game::morvane_default_controls();
        }
    }

    const Settings start = loaded ? *loaded : Settings::defaults();
    const engine_input::actionmap::ActionMap start_controls =
        loaded ? loaded->controls : game::morvane_default_controls();

    Morvane game = Morvane::with_controls(start_controls);
    game.edge_scroll_speed = start.camera.edge_scroll_speed;
    game.fullscreen = start.graphics.fullscreen;
    game.set_audio_prefs(start.audio.master, start.audio.music, start.audio.effects,
                         start.audio.speech);
    game.set_graphics_switches(start.graphics.bloom, start.graphics.lighting,
                               start.graphics.particle_density);
    game.chosen_resolution = chosen_of(start);
    game.set_ui_scale(start.graphics.ui_scale);

    const std::uint8_t code = engine_cli::entry::run(&game, args, io);
    io.out.flush();

    if (path && settings_changed(start, start_controls, game, loaded.has_value())) {
        Settings record = record_to_save(loaded ? *loaded : Settings::defaults(), game);
        auto saved = record.save(*path);
        if (!saved.ok()) io.err << saved.error().to_text() << '\n';
    }
    return code;
}

}  // namespace morvane

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return engine_cli::edge::guarded(
        [&] {
            std::vector<std::string> args;
            args.reserve(static_cast<std::size_t>(argc));
            for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
            if (args.empty()) args.emplace_back("morvane");
            return static_cast<int>(morvane::main(args));
        },
        std::cerr);
}
