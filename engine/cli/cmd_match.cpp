// `engine match`: set up, step until decided or limited, report.
#include "engine/cli/cmd_match.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/terrain.hpp"
#include "engine/cli/json_out.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"
#include "engine/core/time.hpp"
#include "engine/input/record.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/schedule.hpp"

namespace engine_cli::cmd_match {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// Both refusals in sides carry this hint, since a wrong row count and a wrong row order break the
// same contract.
constexpr const char* kSidesHint = "Game::sides hands back one row per player, in player order";

// The word ends up in MatchReport::ended, and run compares it with "drawn" to choose its result,
// so a changed spelling here changes more than the text. Running leaves the switch and shares the
// final return, so a match stopped by its step limit is reported as "running".
const char* ended_word(engine_app::game::Outcome::Kind kind) {
    switch (kind) {
        case engine_app::game::Outcome::Kind::Won:
            return "won";
        case engine_app::game::Outcome::Kind::Drawn:
            return "drawn";
        case engine_app::game::Outcome::Kind::Running:
            break;
    }
    return "running";
}

// Compares each seat with the ones before it, so an empty list or a single seat passes. For seats
// 2, 0, 2 the third entry meets the first and the error names player 2. It needs no map, which
// lets play call it before any file is read.
Result<void> refuse_repeated_seats(const std::vector<engine_core::ids::PlayerId>& computers) {
    for (std::size_t i = 0; i < computers.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (computers[i] != computers[j]) continue;
            // Naming a seat twice would let that player act twice per decision.
            return EngineError(ErrorCode::InvalidArgument,
                               "--computer names player " + std::to_string(computers[i]) +
                                   " twice; each computer player takes one seat")
                .with_hint("name each computer player once, with the level it should play at");
        }
    }
    return {};
}

// A computer seat the match does not have would play nobody: the match would run as
// if it were not named, and its checksum would tell another story than the command.
// The match seats the players both the map and the game have.
Result<void> refuse_unseated_players(const std::vector<engine_core::ids::PlayerId>& computers,
                                     const Game& game, const engine_assets::terrain::Terrain& map,
                                     const std::string& map_name) {
    // The smaller count wins: a map for 4 players under a game for 2 seats 2, so players 0 and 1
    // pass and player 2 is refused.
    const std::uint32_t seats = std::min(map.players(), game.player_count());
    for (engine_core::ids::PlayerId player : computers) {
        if (player < seats) continue;
        return EngineError(ErrorCode::InvalidArgument,
                           "--computer names player " + std::to_string(player) +
                               ", but a match of " + std::string(game.name()) + " on " + map_name +
                               " seats " + std::to_string(seats) + " players, numbered from 0")
            .with_hint("name a player below the match's player count");
    }
    return {};
}

}  // namespace

std::vector<std::pair<std::string, std::uint64_t>> counts_of(const engine_sim::events::EventLog& log) {
    std::vector<std::string_view> kinds;
    for (const engine_sim::events::Event& event : log.events) {
        if (std::find(kinds.begin(), kinds.end(), event.kind) == kinds.end()) kinds.push_back(event.kind);
    }
    std::vector<std::pair<std::string, std::uint64_t>> counts;
    counts.reserve(kinds.size());
    // The views are turned into strings here so that the counts can outlive the log.
    for (std::string_view kind : kinds) counts.emplace_back(std::string(kind), log.count_of(kind));
    return counts;
}

// Turns the game's rows into report rows after two checks, the count first and then each position.
// Together they guarantee that the entry at index i belongs to player i, which comparing two
// reports relies on. The first bad row fails the whole call, so no partial list comes back.
Result<std::vector<Side>> sides(Game& game, const engine_sim::world::World& world) {
    std::vector<engine_app::game::SideReport> rows = game.sides(world);
    const std::uint32_t players = game.player_count();
    const std::string name(game.name());
    if (rows.size() != players) {
        return EngineError(ErrorCode::InvalidArgument,
                           name + " seats " + std::to_string(players) + " players and reported " +
                               std::to_string(rows.size()) +
                               " side rows; a per side safeguard over that list would pass without asking anything")
            .with_hint(kSidesHint);
    }
    std::vector<Side> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const engine_app::game::SideReport& row = rows[i];
        // Once the count is right, this one comparison also rules out duplicates and gaps: for two
        // players, rows 1, 0 fail at index 0 and rows 0, 0 fail at index 1.
        if (row.player != i) {
            return EngineError(ErrorCode::InvalidArgument,
                               name + " reported side row " + std::to_string(i) + " for player " +
                                   std::to_string(row.player) +
                                   "; the rows are read by position wherever two reports are compared")
                .with_hint(kSidesHint);
        }
        Side side{row.player, row.alive, {}};
        for (const auto& [tally, value] : row.tallies) side.tallies.emplace_back(std::string(tally), value);
        out.push_back(std::move(side));
    }
    return out;
}

// Runs in stages: refuse bad requests, load the map, build world and schedule, step until decided
// or limited, then fill the report. Each stage returns its error at once. Nothing is printed here,
// so a caller can play a match and use the report alone.
Result<MatchReport> play(const MatchRequest& request) {
    ENGINE_TRY_ASSIGN(Game * game, entry::require_game(request.game));
    const std::string game_name(game->name());
    if (game->player_count() == 0) {
        return EngineError(ErrorCode::InvalidArgument, game_name + " seats no players, so there is no match to play")
            .with_hint("Game::player_count has to be at least one");
    }
    // The limit itself is accepted, and so is 0, which steps nothing and reports the world as it
    // was built.
    if (request.max_ticks > kMaxTicksLimit) {
        return EngineError(ErrorCode::InvalidArgument,
                           "a match bounded at " + std::to_string(request.max_ticks) +
                               " steps is outside the accepted range 0..=" + std::to_string(kMaxTicksLimit) +
                               "; that many steps would never finish")
            .with_hint("a decided match of this engine's games ends in tens of thousands of steps");
    }
    ENGINE_TRY(refuse_repeated_seats(request.computers));

    std::string map_name;
    // The two branches below obtain the terrain in different ways, so it starts empty and is
    // filled by exactly one of them; a failure in either returns first. Past this block it can be
    // dereferenced without a check.
    std::optional<engine_assets::terrain::Terrain> map;
    if (request.map) {
        ENGINE_TRY_ASSIGN(auto loaded, engine_assets::terrain::Terrain::load_text(*request.map));
        map.emplace(std::move(loaded));
        map_name = engine_core::text::display_path(*request.map);
    } else {
        ENGINE_TRY_ASSIGN(auto parsed, engine_assets::terrain::Terrain::parse_text(game->default_map_text(), "<built in>"));
        map.emplace(std::move(parsed));
        map_name = "<built in> " + std::string(game->default_map_name());
    }
    // This check has to wait for the map, because the number of seats depends on the map's player
    // count as well as the game's.
    ENGINE_TRY(refuse_unseated_players(request.computers, *game, *map, map_name));
    // The requested rate goes through TickRate::create before use, and build and the report both
    // take the value from the resulting rate, not from the request.
    ENGINE_TRY_ASSIGN(engine_core::time::TickRate rate, engine_core::time::TickRate::create(request.rate));

    engine_app::game::BuildArgs args{*map, request.computers, request.levels, request.seed, rate.hz(),
                                     request.swap_starts ? 1u : 0u};
    ENGINE_TRY_ASSIGN(engine_sim::world::World world, game->build(args));
    ENGINE_TRY_ASSIGN(engine_sim::schedule::Schedule schedule, game->schedule());

    using Recording = engine_input::record::InputLog<engine_sim::command::Command>;
    // Without an input file this stays empty, and the report then shows 0 commands in the
    // recording.
    Recording recording;
    if (request.input) {
        ENGINE_TRY_ASSIGN(recording, Recording::load(*request.input));
    }

    engine_sim::events::EventLog log{{}, kMatchEventBound, 0, 0};
    std::vector<engine_sim::command::PlayerCommand> commands;
    std::uint64_t from_recording = 0;
    std::uint64_t from_computer = 0;
    // The cursor is made only after the recording has been loaded, and the recording is not
    // changed after that.
    engine_input::record::LogCursor<engine_sim::command::Command> cursor(recording);

    // Asking before the first step lets a world that is already decided skip the loop entirely.
    engine_app::game::Outcome outcome = game->outcome(world);
    // There is no separate step counter: the limit is compared with world.tick, so the loop
    // depends on step to advance it.
    while (world.tick < request.max_ticks && !outcome.decided()) {
        commands.clear();
        for (const auto& record : cursor.take(world.tick)) {
            commands.push_back(engine_sim::command::PlayerCommand{record.command, record.player});
        }
        // Recorded orders go in first and the computer's follow, so the size at this point
        // separates the two sources. With 2 recorded and 5 in total, 3 are credited to the
        // computer. The subtraction below is unsigned and would wrap if the list ever became
        // shorter, so computer_commands may append but must not remove.
        const std::size_t recorded = commands.size();
        game->computer_commands(world, commands);
        engine_sim::schedule::step(world, schedule, commands, log);
        from_recording += recorded;
        from_computer += commands.size() - recorded;
        // The outcome is refreshed after every step, so the match stops right after the step that
        // decides it.
        outcome = game->outcome(world);
    }

    const engine_sim::checksum::ChecksumReport digest = engine_sim::checksum::checksum(world);
    MatchReport report;
    report.game = game_name;
    report.map = std::move(map_name);
    // Written as hex text, the seed keeps all 64 bits even in JSON readers that hold numbers as
    // doubles.
    report.seed = engine_core::checksum::to_hex64(request.seed);
    report.tick_rate_hz = rate.hz();
    report.ended = ended_word(outcome.kind);
    // The winner is copied only for a won match; a drawn or still running one leaves it empty,
    // which to_json shows as null and to_prose leaves out.
    if (outcome.kind == engine_app::game::Outcome::Kind::Won) report.winner = outcome.winner;
    report.ticks = world.tick;
    report.max_ticks = request.max_ticks;
    report.checksum = digest.checksum.to_hex();
    report.entity_checksum = digest.entity_checksum.to_hex();
    report.entities_at_end = digest.entity_count;
    report.events = log.events.size();
    report.events_dropped = log.dropped;
    report.commands_from_recording = from_recording;
    // This is the size of the whole recording, while the line above counts the orders handed to
    // steps, so a match that ends early can show fewer used than recorded.
    report.commands_in_recording = recording.records.size();
    report.commands_from_computer = from_computer;
    report.event_counts = counts_of(log);
    // The rows describe the final world, so a game that reports them wrongly fails the call only
    // after the whole match has been stepped.
    ENGINE_TRY_ASSIGN(report.sides, sides(*game, world));
    return report;
}

// ordered_json keeps keys in insertion order, so the order of these assignments is the order of
// the output and moving a line changes the text.
std::string to_json(const MatchReport& r) {
    nlohmann::ordered_json o;
    o["game"] = r.game;
    o["map"] = r.map;
    o["seed"] = r.seed;
    o["tick_rate_hz"] = r.tick_rate_hz;
    o["ended"] = r.ended;
    o["winner"] = r.winner ? nlohmann::ordered_json(*r.winner) : nlohmann::ordered_json(nullptr);
    o["ticks"] = r.ticks;
    o["max_ticks"] = r.max_ticks;
    o["checksum"] = r.checksum;
    o["entity_checksum"] = r.entity_checksum;
    o["entities_at_end"] = r.entities_at_end;
    o["events"] = r.events;
    o["events_dropped"] = r.events_dropped;
    o["commands_from_recording"] = r.commands_from_recording;
    o["commands_in_recording"] = r.commands_in_recording;
    o["commands_from_computer"] = r.commands_from_computer;
    nlohmann::ordered_json counts = nlohmann::ordered_json::array();
    // Each count becomes a two-element array such as ["kind",2] instead of an object member, which
    // keeps the first-seen order for any reader.
    for (const auto& [kind, count] : r.event_counts) counts.push_back(nlohmann::ordered_json::array({kind, count}));
    o["event_counts"] = std::move(counts);
    nlohmann::ordered_json sides = nlohmann::ordered_json::array();
    for (const Side& side : r.sides) {
        nlohmann::ordered_json s;
        s["player"] = side.player;
        s["alive_at_end"] = side.alive_at_end;
        nlohmann::ordered_json tallies = nlohmann::ordered_json::array();
        for (const auto& [tally, value] : side.tallies) tallies.push_back(nlohmann::ordered_json::array({tally, value}));
        s["tallies"] = std::move(tallies);
        sides.push_back(std::move(s));
    }
    o["sides"] = std::move(sides);
    return json_out::compact(o);
}

// A winner adds its player number, as in "won by player 1"; without one the ended word stands
// alone.
std::string to_prose(const MatchReport& r) {
    std::string result = r.winner ? r.ended + " by player " + std::to_string(*r.winner) : r.ended;
    return r.game + " on " + r.map + ": " + result + " after " + std::to_string(r.ticks) + " of at most " +
           std::to_string(r.max_ticks) + " steps; " + std::to_string(r.events) + " events, " +
           std::to_string(r.events_dropped) + " dropped; " + std::to_string(r.commands_from_recording) + " of " +
           std::to_string(r.commands_in_recording) + " recorded orders used, " +
           std::to_string(r.commands_from_computer) + " from the computer\n";
}

// The result separates three cases: an error when the match could not be played or written, true
// when it was won or drawn, and false when it stopped undecided. The report is printed in the last
// two.
entry::Outcome run(const MatchRequest& request, entry::Io io) {
    ENGINE_TRY_ASSIGN(MatchReport report, play(request));
    if (request.json) {
        std::string line;
        // nlohmann throws when it serialises text that is not valid UTF-8, which a map path may
        // contain. Building the whole line before touching io.out means such a failure becomes an
        // error with no half-written report.
        try {
            line = to_json(report);
        } catch (const std::exception& e) {
            return EngineError(ErrorCode::IoWriteFailed, std::string("cannot write the match report: ") + e.what());
        }
        io.out << line << '\n';
    } else {
        io.out << to_prose(report);
    }
    return report.winner.has_value() || report.ended == "drawn";
}

}  // namespace engine_cli::cmd_match

namespace engine_cli::routes {

// Moves the parsed arguments into a MatchRequest, so args must not be read again afterwards. The
// game is checked before the seats are read, which makes a missing game the first error reported.
// play repeats that check for callers that come to it directly.
entry::Outcome run(entry::Commands::Match&& args, engine_app::game::Game* game, bool json, entry::Io io) {
    ENGINE_TRY_ASSIGN(engine_app::game::Game * carried, entry::require_game(game));
    ENGINE_TRY_ASSIGN(entry::ComputerSeats seats, entry::read_computer_seats(args.computer));
    cmd_match::MatchRequest request;
    request.game = carried;
    request.computers = std::move(seats.players);
    // Players and levels come from the same parse and belong together by index, so they have to be
    // handed over as a pair.
    request.levels = std::move(seats.levels);
    request.map = std::move(args.map);
    request.seed = args.seed;
    request.max_ticks = args.max_ticks;
    request.input = std::move(args.input);
    request.rate = args.tick_rate_hz;
    request.swap_starts = args.swap_starts;
    request.json = json;
    return cmd_match::run(request, io);
}

}  // namespace engine_cli::routes
