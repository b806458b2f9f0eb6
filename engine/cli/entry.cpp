/*
 * Runs one command line from raw arguments to exit code. The arguments are parsed against the
 * grammar, turned into a Cli and dispatched; help, a refused line and a tool's outcome each print
 * in their own way. Refused lines give 2, errors and negative verdicts 1. A last flush in run
 * decides whether the report counts as delivered.
 */
#include "engine/cli/entry.hpp"

#include "engine/cli/args.hpp"
#include "engine/cli/edge.hpp"

namespace engine_cli::entry {

namespace {

std::string trim_end(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

std::uint8_t reject(std::string text, bool json, Io io) {
    if (json) {
        engine_core::EngineError error(engine_core::ErrorCode::InvalidArgument,
                                       trim_end(std::move(text)));
        io.out << error.to_json() << '\n';
    } else {
        io.err << text;
    }
    io.out.flush();
    return 2;
}

std::uint8_t run_unchecked(engine_app::game::Game* game, const std::vector<std::string>& args,
                           Io io) {
    // Scanned from the raw arguments, because a line that fails to parse yields no Cli to ask
    // whether the error should be JSON.
    bool json_scan = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") json_scan = true;
    }
    args::CommandDef definition = command_line(game_port::name_of(game));
    args::Outcome parsed = args::parse(definition, args);
    if (auto* help = std::get_if<args::HelpRequest>(&parsed)) {
        io.out << help->text;
        io.out.flush();
        return 0;
    }
    if (auto* rejection = std::get_if<args::Rejection>(&parsed)) {
        return reject(rejection->text, json_scan, io);
    }
    auto cli = Cli::from_parsed(std::get<args::Matches>(parsed));
    if (!cli.ok()) return reject("error: " + cli.error().message() + "\n", json_scan, io);

    // Copied now, since dispatch takes cli by move and the flag is needed afterwards.
    bool json = cli->json;
    Outcome outcome = [&]() -> Outcome {
        try {
            return dispatch(std::move(cli).value(), game, io);
        } catch (...) {
            return edge::error_of(std::current_exception());
        }
    }();
    io.out.flush();
    if (outcome.ok()) return *outcome ? 0 : 1;
    if (json) {
        io.out << outcome.error().to_json() << '\n';
        io.out.flush();
    } else {
        io.err << outcome.error().to_text() << '\n';
    }
    return 1;
}

}  // namespace

std::uint8_t run(engine_app::game::Game* game, const std::vector<std::string>& args, Io io) {
    const std::uint8_t code = run_unchecked(game, args, io);
    if (auto lost = edge::flush_report(io.out)) {
        io.err << lost->to_text() << '\n';
        io.err.flush();
        // Lost output turns a success into 1, but a code that already tells of a failure, such as
        // 2, is kept.
        return code == 0 ? 1 : code;
    }
    return code;
}

}  // namespace engine_cli::entry
