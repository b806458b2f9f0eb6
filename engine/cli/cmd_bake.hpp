#pragma once
// `engine bake`: every map, PNG and WAV under the input directory becomes a baked
// file under the output directory, listed in its manifest.ron; one report.

#include "engine/cli/entry.hpp"

namespace engine_cli::cmd_bake {

entry::Outcome run(entry::Commands::Bake&& args, engine_app::game::Game* game, bool json,
                   entry::Io io);

}  // namespace engine_cli::cmd_bake
