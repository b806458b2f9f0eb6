// Routes whose tools need subsystems this build does not have yet.
#include "engine/cli/routes.hpp"

namespace engine_cli::routes {

engine_core::EngineError not_built(std::string_view tool, std::string_view needs) {
    return engine_core::EngineError(engine_core::ErrorCode::InvalidArgument,
                                    "engine " + std::string(tool) + " is not part of this build: it needs " +
                                        std::string(needs) + ", which this build does not have yet")
        .with_hint("this tool arrives with a build that carries " + std::string(needs));
}

Outcome run(Commands::Shot&&, Game*, bool, Io) {
    return not_built("shot", "the headless renderer (engine_render and engine_gpu)");
}
Outcome run(Commands::Test&&, Game*, bool, Io) {
    return not_built("test", "the headless renderer (engine_render and engine_gpu)");
}
Outcome run(Commands::Bake&&, Game*, bool, Io) {
    return not_built("bake", "the asset bake pipeline (engine_assets::bake)");
}
Outcome run(Commands::Check&&, Game*, bool, Io) {
    return not_built("check", "the scene reader and asset roots (engine_scene)");
}
Outcome run(Commands::Bench&&, Game*, bool, Io) {
    return not_built("bench", "the headless renderer (engine_render and engine_gpu)");
}
Outcome run(Commands::Profile&&, Game*, bool, Io) {
    return not_built("profile", "the headless renderer and GPU profiler (engine_render and engine_gpu)");
}

}  // namespace engine_cli::routes
