#pragma once
// One route per subcommand besides `match`: each hands its options to its tool.

#include "engine/cli/entry.hpp"

namespace engine_cli::routes {

using entry::Commands;
using entry::Io;
using entry::Outcome;
using engine_app::game::Game;

Outcome run(Commands::Shot&& args, Game* game, bool json, Io io);
Outcome run(Commands::Test&& args, Game* game, bool json, Io io);
Outcome run(Commands::Bake&& args, Game* game, bool json, Io io);
Outcome run(Commands::Check&& args, Game* game, bool json, Io io);
Outcome run(Commands::Bench&& args, Game* game, bool json, Io io);
Outcome run(Commands::Profile&& args, Game* game, bool json, Io io);
Outcome run(Commands::State&& args, Game* game, bool json, Io io);
Outcome run(Commands::Play&& args, Game* game, bool json, Io io);
Outcome run(Commands::Replay&& args, Game* game, bool json, Io io);
Outcome run(Commands::Save&& args, Game* game, bool json, Io io);
Outcome run(Commands::Load&& args, Game* game, bool json, Io io);

/// The honest answer of a route whose tool is not part of this build yet.
engine_core::EngineError not_built(std::string_view tool, std::string_view needs);

}  // namespace engine_cli::routes
