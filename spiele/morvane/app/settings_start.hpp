#pragma once
// What the process entry starts a run with: the player's settings file read beside the
// executable (or the defaults without one), and the game object built from it.

#include <filesystem>
#include <optional>

#include "engine/cli/settings.hpp"
#include "engine/core/result.hpp"
#include "engine/input/actionmap.hpp"
#include "spiele/morvane/game/morvane.hpp"

namespace morvane {

/// The settings a run starts from.
struct Start {
    /// The file's settings, when there is a file.
    std::optional<engine_cli::settings::Settings> loaded;
    /// The file's settings or the defaults.
    engine_cli::settings::Settings settings;
    /// The key map the game starts with: the file's, or the game's own when the file
    /// has no `controls` section or there is no file.
    engine_input::actionmap::ActionMap controls;
};

/// Reads the settings file at `path` (none, or no file there: the defaults). A file
/// that cannot be read or parsed is the error.
engine_core::Result<Start> read_start(const std::optional<std::filesystem::path>& path);

/// The game object holding the start's key map and preferences.
game::Morvane game_for(const Start& start);

}  // namespace morvane
