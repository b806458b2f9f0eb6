// Routes of the picture and asset tools, and the tools this build does not have yet.
#include "engine/cli/cmd_bake.hpp"
#include "engine/cli/cmd_bench.hpp"
#include "engine/cli/cmd_check.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/cmd_test.hpp"
#include "engine/cli/routes.hpp"

namespace engine_cli::routes {

engine_core::EngineError not_built(std::string_view tool, std::string_view needs) {
    return engine_core::EngineError(engine_core::ErrorCode::InvalidArgument,
                                    "engine " + std::string(tool) + " is not part of this build: it needs " +
                                        std::string(needs) + ", which this build does not have yet")
        .with_hint("this tool arrives with a build that carries " + std::string(needs));
}

Outcome run(Commands::Shot&& a, Game* g, bool j, Io io) { return cmd_shot::run(std::move(a), g, j, io); }
Outcome run(Commands::Test&& a, Game* g, bool j, Io io) { return cmd_test::run(std::move(a), g, j, io); }
Outcome run(Commands::Bake&& a, Game* g, bool j, Io io) { return cmd_bake::run(std::move(a), g, j, io); }
Outcome run(Commands::Check&& a, Game* g, bool j, Io io) { return cmd_check::run(std::move(a), g, j, io); }
Outcome run(Commands::Bench&& a, Game* g, bool j, Io io) { return cmd_bench::run(std::move(a), g, j, io); }
Outcome run(Commands::Profile&&, Game*, bool, Io) {
    return not_built("profile", "the headless renderer and GPU profiler (engine_render and engine_gpu)");
}

}  // namespace engine_cli::routes
