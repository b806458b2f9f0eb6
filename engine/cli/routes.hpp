/*
 * Declares an overload set in which the type of the option struct alone selects the tool, so a
 * caller holding a Commands alternative needs no switch on names. The options are taken as
 * rvalues, so a caller has to move them in and should not read them afterwards. Commands::Match
 * has no overload here and must be handled before dispatch.
 */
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

}  // namespace engine_cli::routes
