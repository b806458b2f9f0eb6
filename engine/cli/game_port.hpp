#pragma once
// The carried game as the command line sees it: a pointer to the game interface,
// null in the engine's own binary. Routes whose game-side tool is not built yet
// answer that plainly instead of pretending.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace engine_app::game {
class Game;
}  // namespace engine_app::game

namespace engine_cli::game_port {

using engine_app::game::Game;

/// The carried game's display name; none without a game.
std::optional<std::string> name_of(Game* game);

/// The error of a route that needs a game-side piece this build does not have yet.
engine_core::EngineError interface_missing(std::string_view what);

}  // namespace engine_cli::game_port
