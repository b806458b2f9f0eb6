/*
 * Answers questions about the carried game through its interface, with a null pointer meaning
 * there is none, and builds the GAME_MISSING error for routes that cannot run in this build.
 */
#include "engine/cli/game_port.hpp"

#include "engine/app/game.hpp"

namespace engine_cli::game_port {

std::optional<std::string> name_of(Game* game) {
    if (game == nullptr) return std::nullopt;
    return std::string(game->name());
}

engine_core::EngineError interface_missing(std::string_view what) {
    return engine_core::EngineError(engine_core::ErrorCode::GameMissing,
                                    "this build cannot " + std::string(what) + " yet: the tool for it is not built")
        .with_hint("the headless tools work: run a subcommand such as match, or see --help");
}

}  // namespace engine_cli::game_port
