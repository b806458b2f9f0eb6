/*
 * Carries out a parsed command line: without a subcommand it plays the carried game in a window,
 * otherwise it hands the arguments to the route overload that takes their type. Ahead of the
 * route, same_file::check sees the arguments, and its error ends the run there. The helpers turn
 * the text of a seat, such as a difficulty or a player number, into small integers. Failures
 * travel back as coded errors, which the caller prints.
 */
#include "engine/app/crash.hpp"
#include "engine/cli/edge.hpp"
#include "engine/cli/entry.hpp"

#include "engine/app/shell.hpp"
#include "engine/cli/cmd_match.hpp"
#include "engine/cli/routes.hpp"
#include "engine/cli/same_file.hpp"
#include "engine/cli/settings.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::entry {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

constexpr const char* kGameHint = "pass a subcommand, or run a game's own binary such as morvane";

EngineError no_game(std::string_view what) {
    return EngineError(ErrorCode::GameMissing,
                       "this build carries no game, so there is " + std::string(what))
        .with_hint(kGameHint);
}

Result<std::uint8_t> read_level(std::string_view text) {
    if (text == "0" || text == "easy" || text == "leicht") return std::uint8_t{0};
    if (text == "1" || text == "mittel" || text == "medium") return std::uint8_t{1};
    if (text == "2" || text == "hard" || text == "schwer") return std::uint8_t{2};
    return EngineError(ErrorCode::InvalidArgument, "unknown difficulty " +
                                                       engine_core::text::quoted(text) +
                                                       ", expected leicht, mittel or schwer")
        .with_hint("the stufe is leicht, mittel or schwer");
}

// Accepts one optional plus sign and decimal digits up to 255: "7" and "+7" both give 7, while an
// empty text, a lone "+" and "-1" are refused.
Result<std::uint8_t> read_player(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    unsigned value = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps the sum from wrapping: a round starts with at most 255
        // and so reaches at most 2559. For "256" the third digit gives 25 * 10 + 6 = 256, which is
        // refused.
        if (value > 255) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        return EngineError(ErrorCode::InvalidArgument, "--computer wants a player number, not " +
                                                           engine_core::text::quoted(text))
            .with_hint("write --computer 1 or --computer 1:schwer");
    }
    return static_cast<std::uint8_t>(value);
}

Outcome windowed(engine_app::game::Game* game) {
    if (game == nullptr) return no_game("nothing to open a window for");
    ENGINE_TRY_ASSIGN(auto map, engine_assets::terrain::Terrain::parse_text(
                                    game->default_map_text(), "<built in>"));
    ENGINE_TRY_ASSIGN(auto view, game->default_view());
    settings::Settings stored = settings::Settings::defaults();
    // The defaults stand when there is no settings path; a load error ends the run before the
    // window is opened.
    if (auto path = settings::settings_path_beside_executable()) {
        ENGINE_TRY_ASSIGN(stored, settings::Settings::load(*path));
    }
    const auto& g = stored.graphics;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution;
    if (g.resolution_chosen) resolution = std::pair{g.width, g.height};
    const engine_app::shell::PlaySettings play{
        .title = std::string(game->name()),
        .terrain = map,
        .view = view,
        .seed = 1,
        .frame_limit = g.frame_limit,
        .resolution = resolution,
        .viewport_size = std::nullopt,
        .fullscreen = g.fullscreen,
        .vsync = static_cast<std::uint8_t>(g.vsync),
        .tick_rate_hz = 60,
        .local_player = 0,
    };
    // An error that run_windowed returns is passed on unchanged; a thrown exception takes the
    // catch branch.
    try {
        ENGINE_TRY(engine_app::shell::run_windowed(*game, play));
    } catch (...) {
        // A player who started the game from a desktop sees only the crash file.
        return engine_app::shell::report_windowed_error(edge::error_of(std::current_exception()));
    }
    return true;
}

}  // namespace

Result<engine_app::game::Game*> require_game(engine_app::game::Game* game) {
    if (game == nullptr) return no_game("no match to play");
    return game;
}

Result<ComputerSeats> read_computer_seats(const std::vector<std::string>& values) {
    ComputerSeats seats;
    for (const std::string& value : values) {
        std::string_view text(value);
        std::string_view player_text = text;
        // Level for a value without a colon: "1" gives player 1 at level 1, "1:schwer" gives
        // player 1 at level 2.
        std::uint8_t level = 1;
        if (auto colon = text.find(':'); colon != std::string_view::npos) {
            player_text = text.substr(0, colon);
            // Read before the player, so when both halves are bad the difficulty is the one
            // reported.
            ENGINE_TRY_ASSIGN(level, read_level(text.substr(colon + 1)));
        }
        ENGINE_TRY_ASSIGN(std::uint8_t player, read_player(player_text));
        // Both vectors grow together, so one index names the same seat in each; repeated players
        // are kept.
        seats.players.push_back(player);
        seats.levels.push_back(level);
    }
    return seats;
}

Outcome dispatch(Cli cli, engine_app::game::Game* game, Io io) {
    if (!cli.command) return windowed(game);
    // Has to precede the visit, which moves the arguments out of cli.
    ENGINE_TRY(same_file::check(cli.command->value));
    const bool json = cli.json;
    return std::visit(
        [&](auto&& args) -> Outcome { return routes::run(std::move(args), game, json, io); },
        std::move(cli.command->value));
}

}  // namespace engine_cli::entry
