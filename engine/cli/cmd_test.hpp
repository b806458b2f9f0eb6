#pragma once
// `engine test`: render a picture as `engine shot` does and compare it with its
// reference in a golden directory; leave the current render and a difference
// picture beside the reference when they differ.

#include <nlohmann/json.hpp>

#include "engine/cli/entry.hpp"

namespace engine_cli::cmd_test {

/// Passed (created or equal), failed (different), or the error.
entry::Outcome run(entry::Commands::Test&& args, engine_app::game::Game* game, bool json,
                   entry::Io io);

/// Prints the report: the compact object with `json`, else "{status}: {compact object}".
void report(entry::Io io, bool json, const nlohmann::json& object);

}  // namespace engine_cli::cmd_test
