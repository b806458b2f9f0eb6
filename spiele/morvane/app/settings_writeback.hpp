#pragma once
// What the process entry writes back to the settings file after a run: whether
// anything the file keeps changed, and the record that states it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <utility>

#include "engine/cli/settings.hpp"
#include "engine/input/actionmap.hpp"
#include "spiele/morvane/app/settings_start.hpp"
#include "spiele/morvane/game/morvane.hpp"

namespace morvane {

/// The resolution the player chose, as the game object holds it: the file's
/// width and height when `resolution_chosen` is set, else none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> chosen_of(
    const engine_cli::settings::Settings& s);

/// True when the run changed a binding or preference the file keeps. A loaded
/// file without a chosen resolution also counts as changed when its width and
/// height are not the size the window had, so that the file states it; without
/// a file that alone writes nothing.
bool settings_changed(const engine_cli::settings::Settings& start,
                      const engine_input::actionmap::ActionMap& start_controls,
                      const game::Morvane& game, bool loaded);

/// `base` with the game object's bindings and preferences. Without a chosen
/// resolution `resolution_chosen` stays false, and width and height state the
/// size the window had as a normal window (the base's when the run opened none),
/// so that a later start still fits the window to its display.
engine_cli::settings::Settings record_to_save(engine_cli::settings::Settings base,
                                              const game::Morvane& game);

/// At the end of a run started from `start`: rewrites the settings file at `path`
/// when the run changed what it keeps. A failed write is reported on `err`.
void write_back(const std::optional<std::filesystem::path>& path, const Start& start,
                const game::Morvane& game, std::ostream& err);

}  // namespace morvane
