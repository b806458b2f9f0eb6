// Routes of the picture, profile and asset tools.
#include "engine/cli/cmd_bake.hpp"
#include "engine/cli/cmd_bench.hpp"
#include "engine/cli/cmd_check.hpp"
#include "engine/cli/cmd_profile.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/cmd_test.hpp"
#include "engine/cli/routes.hpp"

namespace engine_cli::routes {

// Inside the body the named parameter is an lvalue, so it takes a second std::move to hand the
// strings and paths on as an rvalue.
Outcome run(Commands::Shot&& a, Game* g, bool j, Io io) { return cmd_shot::run(std::move(a), g, j, io); }
Outcome run(Commands::Test&& a, Game* g, bool j, Io io) { return cmd_test::run(std::move(a), g, j, io); }
Outcome run(Commands::Bake&& a, Game* g, bool j, Io io) { return cmd_bake::run(std::move(a), g, j, io); }
Outcome run(Commands::Check&& a, Game* g, bool j, Io io) { return cmd_check::run(std::move(a), g, j, io); }
Outcome run(Commands::Bench&& a, Game* g, bool j, Io io) { return cmd_bench::run(std::move(a), g, j, io); }
// Only the two frame dimensions go on, as plain numbers, so nothing is moved; the game pointer is
// left unnamed because the profile tool is not given one.
Outcome run(Commands::Profile&& a, Game*, bool j, Io io) { return cmd_profile::run(a.width, a.height, j, io); }

}  // namespace engine_cli::routes
