#include "engine/cli/cmd_bake.hpp"

#include <ostream>
#include <string>

#include "engine/assets/bake_run.hpp"
#include "engine/cli/json_out.hpp"

namespace engine_cli::cmd_bake {

entry::Outcome run(entry::Commands::Bake&& a, engine_app::game::Game*, bool json, entry::Io io) {
    // The whole run (walk, bakes, manifest) succeeds before anything is printed.
    // A wait for another bake is told on standard error, once, as it starts; with
    // --json as a JSON line, like everything else the run prints.
    const auto tell_wait = [&](const std::string& notice) {
        io.err << (json ? json_out::notice(notice) : notice) << '\n' << std::flush;
    };
    ENGINE_TRY_ASSIGN(engine_assets::bake_run::BakeReport report,
                      engine_assets::bake_run::bake_directory(a.input, a.output, {}, tell_wait));
    io.out << (json ? engine_assets::bake_run::report_json(report)
                    : engine_assets::bake_run::report_prose(report));
    return true;
}

}  // namespace engine_cli::cmd_bake
