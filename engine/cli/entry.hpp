#pragma once
// The single entry of the `engine` command line: parse, dispatch to one tool,
// print an error once, and turn the outcome into exit code 0, 1 or 2.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cli/game_port.hpp"
#include "engine/cli/grammar.hpp"
#include "engine/core/result.hpp"

namespace engine_cli::entry {

/// Where a run prints: its report on `out`, errors (without --json) and warnings on `err`.
struct Io {
    std::ostream& out;
    std::ostream& err;
};

/// Success with a verdict (true: exit 0, false: exit 1), or the error (exit 1).
using Outcome = engine_core::Result<bool>;

/// Runs the command line `args` (program name first) with the carried game, or none.
std::uint8_t run(engine_app::game::Game* game, const std::vector<std::string>& args, Io io);

/// Runs the parsed line: opens the window or runs exactly one tool.
Outcome dispatch(Cli cli, engine_app::game::Game* game, Io io);

/// The game when one is carried; GAME_MISSING otherwise.
engine_core::Result<engine_app::game::Game*> require_game(engine_app::game::Game* game);

/// Player ids and levels of the `--computer` values of `match`, in command-line order.
struct ComputerSeats {
    std::vector<std::uint8_t> players;
    std::vector<std::uint8_t> levels;
};
engine_core::Result<ComputerSeats> read_computer_seats(const std::vector<std::string>& values);

}  // namespace engine_cli::entry
