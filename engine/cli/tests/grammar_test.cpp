/*
 * Checks the engine's command-line grammar at two levels: what the argument parser makes of a list
 * of words, and what a complete run prints and returns. The parsing tests send words through one
 * shared definition and get matches, a rejection or a help request; matches are then turned into
 * the typed Cli and its subcommand struct. The end-to-end test calls the entry point with string
 * streams in place of standard output and standard error, so the exit code and both streams can be
 * compared.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "engine/cli/entry.hpp"

namespace {

using namespace engine_cli;
using engine_cli::entry::Cli;
using engine_cli::entry::Commands;

// Puts "engine" in the place of the program name, so {"match", "--json"} becomes {"engine",
// "match", "--json"} and a test lists only what follows it.
std::vector<std::string> line(std::initializer_list<const char*> words) {
    std::vector<std::string> out{"engine"};
    for (const char* w : words) out.emplace_back(w);
    return out;
}

// The definition is a function-local static: built on the first call, then shared by the tests
// that parse.
args::Outcome parse(std::initializer_list<const char*> words) {
    static const args::CommandDef def = Cli::definition();
    return args::parse(def, line(words));
}

// GoogleTest's ASSERT macros need a function returning void, so this one records a failure and
// hands back a default Cli instead. The failure text is taken from a Rejection, so the words must
// not ask for help.
Cli cli_of(std::initializer_list<const char*> words) {
    auto outcome = parse(words);
    auto* matches = std::get_if<args::Matches>(&outcome);
    if (!matches) {
        ADD_FAILURE() << "not parsed: " << std::get<args::Rejection>(outcome).text;
        return Cli{};
    }
    auto cli = Cli::from_parsed(*matches);
    EXPECT_TRUE(cli.ok());
    return cli.ok() ? *cli : Cli{};
}

// T has to be the subcommand that the words name: std::get throws on any other alternative, which
// fails the test.
template <typename T>
T command_of(std::initializer_list<const char*> words) {
    Cli cli = cli_of(words);
    if (!cli.command) {
        ADD_FAILURE() << "no subcommand";
        return T{};
    }
    return std::get<T>(cli.command->value);
}

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

// The null first argument stands for a build without a game, which is why the Entry test expects
// GAME_MISSING from otherwise valid words.
RunResult run(std::initializer_list<const char*> words) {
    std::ostringstream out, err;
    int code = entry::run(nullptr, line(words), entry::Io{out, err});
    return {code, out.str(), err.str()};
}

TEST(Grammar, DefaultsAndGlobalJson) {
    Cli bare = cli_of({});
    EXPECT_FALSE(bare.json);
    EXPECT_FALSE(bare.command.has_value());
    EXPECT_TRUE(cli_of({"--json"}).json);

    // The global flag must work on either side of the subcommand. The first list spells out its
    // type so that the loop can deduce the type of the second.
    for (auto words : {std::initializer_list<const char*>{"--json", "match"}, {"match", "--json"}}) {
        Cli cli = cli_of(words);
        EXPECT_TRUE(cli.json);
        const auto& m = std::get<Commands::Match>(cli.command->value);
        EXPECT_EQ(m.seed, 1u);
        EXPECT_EQ(m.tick_rate_hz, 60u);
        EXPECT_EQ(m.max_ticks, 36000u);
        EXPECT_TRUE(m.computer.empty());
        EXPECT_FALSE(m.map || m.input || m.swap_starts);
    }

    const auto p = command_of<Commands::Play>({"play", "--scene", "s.ron"});
    EXPECT_EQ(p.snapshot, "");
    EXPECT_EQ(p.snapshot_dir, "snapshots");
    EXPECT_EQ(p.ticks, 600u);
    EXPECT_EQ(p.checkpoint_every, 100u);
    // Play leaves seed and tick rate unset when they are not given, whereas Match fills in 1 and
    // 60.
    EXPECT_FALSE(p.seed || p.tick_rate_hz || p.input || p.record);

    const auto b = command_of<Commands::Bench>({"bench"});
    EXPECT_EQ(b.demo, "cube");
    EXPECT_EQ(b.camera, "perspective");
    EXPECT_EQ(b.width, 1920u);
    EXPECT_EQ(b.repeats, 10u);
}

TEST(Grammar, ValuesRepeatsAndForms) {
    // Covers both ways to attach a value, a separate word and "=", and shows that repeats keep
    // their order. "+007" is read as decimal 7, so a plus sign and leading zeros are accepted.
    const auto m = command_of<Commands::Match>({"match", "--computer", "1", "--computer=2:schwer", "--seed=+007", "--swap-starts"});
    EXPECT_EQ(m.computer, (std::vector<std::string>{"1", "2:schwer"}));
    EXPECT_EQ(m.seed, 7u);
    EXPECT_TRUE(m.swap_starts);

    const auto s = command_of<Commands::Shot>({"shot", "--out", "o.png", "--demo", "d", "--scene", "s", "--mod", "a", "--mod", "b"});
    EXPECT_EQ(s.mods, (std::vector<entry::Path>{"a", "b"}));
    EXPECT_EQ(s.camera, "perspective");
    EXPECT_EQ(s.zoom, 1u);

    const auto bake = command_of<Commands::Bake>({"bake", "--in", "src", "--out", "dst"});
    EXPECT_EQ(bake.input, "src");
    EXPECT_EQ(bake.output, "dst");

    // 255 is the highest tolerance accepted; Rejections holds the other side of the limit, 256.
    const auto t = command_of<Commands::Test>({"test", "--golden", "g", "--tolerance", "255"});
    EXPECT_EQ(t.tolerance, 255);
    const auto r = command_of<Commands::Replay>({"replay", "--record", "r", "--require-distinct", "0"});
    EXPECT_EQ(r.require_distinct, 0u);
    // The largest 64-bit unsigned value must survive unchanged; one more is rejected as too large
    // in Rejections.
    const auto big = command_of<Commands::State>({"state", "--scene", "s", "--seed", "18446744073709551615"});
    EXPECT_EQ(big.seed, 18446744073709551615u);
    // Names are matched by exact case, and "help" does not count as a subcommand even though "help
    // match" parses.
    EXPECT_TRUE(Commands::is_subcommand("load"));
    EXPECT_FALSE(Commands::is_subcommand("Load"));
    EXPECT_FALSE(Commands::is_subcommand("help"));
}

TEST(Grammar, Rejections) {
    // Case has to stay an aggregate: aggregate initialization keeps the arrays behind the word
    // lists alive as long as the table, which a constructor taking the list would not do.
    struct Case {
        std::initializer_list<const char*> words;
        args::RejectionKind kind;
        const char* contains;
    };
    using K = args::RejectionKind;
    // A word that is a known option is not taken as a value, so "--seed --json" lacks one, while
    // "-1" is taken and then fails as negative. Numeric limits are tried one step outside: 256,
    // 4294967296 and 18446744073709551616.
    const Case cases[] = {
        {{"match", "--seed", "1", "--seed", "2"}, K::Repeated, "cannot be used multiple times"},
        {{"--json", "--json"}, K::Repeated, "'--json'"},
        {{"shot", "--demo", "x"}, K::MissingRequired, "--out <OUT>"},
        {{"test", "--golden", "g", "--tolerance", "256"}, K::InvalidValue, "256"},
        {{"replay", "--record", "r", "--require-distinct", "-1"}, K::InvalidValue, "negative"},
        {{"match", "--seed", "0x10"}, K::InvalidValue, "invalid digit"},
        {{"match", "--seed", ""}, K::InvalidValue, "'--seed <SEED>'"},
        {{"match", "--seed", "18446744073709551616"}, K::InvalidValue, "too large"},
        {{"match", "--rate", "4294967296"}, K::InvalidValue, "0..=4294967295"},
        {{"match", "--seed"}, K::MissingValue, "a value is required"},
        {{"match", "--seed", "--json"}, K::MissingValue, "a value is required"},
        {{"save", "--scene", "s", "--out", ""}, K::InvalidValue, "--out"},
        {{"load", "--snapshot", "s", "--full=yes"}, K::ValueForFlag, "'--full'"},
        {{"--json=1"}, K::ValueForFlag, "--json"},
        {{"-s"}, K::UnknownOption, "'-s'"},
        {{"--version"}, K::UnknownOption, "--version"},
        {{"match", "--sed", "3"}, K::UnknownOption, "did you mean '--seed'?"},
        {{"macth"}, K::UnknownSubcommand, "did you mean 'match'?"},
        {{"match", "extra"}, K::UnexpectedPositional, "'extra'"},
        {{"help", "nosuch"}, K::UnknownSubcommand, "nosuch"},
    };
    for (const Case& c : cases) {
        auto outcome = parse(c.words);
        auto* r = std::get_if<args::Rejection>(&outcome);
        // Fatal, because the pointer is dereferenced next; it also ends the loop, so later cases
        // do not run.
        ASSERT_NE(r, nullptr) << *c.words.begin();
        EXPECT_EQ(r->kind, c.kind) << r->text;
        EXPECT_NE(r->text.find(c.contains), std::string::npos) << r->text;
        EXPECT_NE(r->text.find("Usage: engine"), std::string::npos) << r->text;
    }
}

TEST(Grammar, HelpTexts) {
    // Returns an empty string when the outcome is not help. A search expecting npos would pass on
    // that, so the failure recorded here is what exposes it.
    auto help = [](std::initializer_list<const char*> words) {
        auto outcome = parse(words);
        auto* h = std::get_if<args::HelpRequest>(&outcome);
        EXPECT_NE(h, nullptr);
        return h ? h->text : std::string();
    };
    std::string top_short = help({"-h"});
    // rfind with position 0 can match only at the very start, so comparing with 0 means "begins
    // with".
    EXPECT_EQ(top_short.rfind("Headless engine tooling\n\nUsage: engine [OPTIONS] [COMMAND]\n", 0), 0u) << top_short;
    EXPECT_NE(top_short.find("  profile  Profile one frame"), std::string::npos);
    std::string top_long = help({"--json", "--help"});
    EXPECT_EQ(top_long.rfind("With no subcommand: opens a window and plays", 0), 0u);

    // "-h" gives the short text, while "help match" and "match --help" give the same long one. The
    // sentence with "G43 needs it" tells them apart.
    std::string match_short = help({"match", "-h"});
    std::string match_long = help({"help", "match"});
    // The run of spaces is part of the check, so a change to the column width of the option list
    // fails here.
    EXPECT_NE(match_short.find("--seed <SEED>            [default: 1]"), std::string::npos) << match_short;
    EXPECT_NE(match_short.find("--rate <TICK_RATE_HZ>"), std::string::npos);
    EXPECT_EQ(match_short.find("G43 needs it"), std::string::npos);
    EXPECT_NE(match_long.find("G43 needs it"), std::string::npos);
    EXPECT_EQ(help({"match", "--help"}), match_long);
    EXPECT_NE(help({"shot", "--help"}).find("Usage: engine shot --out <OUT> [OPTIONS]"), std::string::npos);
    EXPECT_NE(help({"profile", "--help"}).find("Observes only."), std::string::npos);
    EXPECT_EQ(help({"profile", "-h"}).find("Observes only."), std::string::npos);
    EXPECT_NE(help({"bake", "-h"}).find("--in <INPUT>"), std::string::npos);
    EXPECT_NE(help({"play", "-h"}).find("--snapshot <SNAPSHOT>                  Steps at which to write a state report, "
                                        "separated by commas [default: ]"),
              std::string::npos)
        << help({"play", "-h"});

    // The title given to command_line changes the about line; without one the general text is
    // used.
    auto with_game = entry::command_line("Operation Morvane");
    EXPECT_EQ(with_game.about, "Operation Morvane, played here, or this engine driven headless");
    EXPECT_EQ(entry::command_line(std::nullopt).about, "Headless engine tooling");
}

TEST(Entry, ExitCodesAndOutputStreams) {
    RunResult help = run({"--json", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("With no subcommand", 0), 0u);

    // "--scene" finds no value because "--json" follows it, yet that same "--json" still selects
    // the JSON form of the error, on standard output. Grammar errors exit with 2, failures of a
    // parsed command with 1.
    RunResult json_reject = run({"state", "--scene", "--json"});
    EXPECT_EQ(json_reject.code, 2);
    EXPECT_EQ(json_reject.out.rfind("{\"level\":\"error\",\"code\":\"INVALID_ARGUMENT\",\"message\":\"error: ", 0), 0u)
        << json_reject.out;
    // Together these two checks pin the report to a single line: the first newline found is also
    // the last character.
    EXPECT_EQ(json_reject.out.back(), '\n');
    EXPECT_EQ(json_reject.out.find('\n'), json_reject.out.size() - 1);
    EXPECT_TRUE(json_reject.err.empty());

    // "--json=true" is itself the mistake and does not turn JSON on, so the rejection goes to
    // standard error as plain text.
    RunResult attached = run({"--json=true", "match"});
    EXPECT_EQ(attached.code, 2);
    EXPECT_TRUE(attached.out.empty());
    EXPECT_NE(attached.err.find("takes no value"), std::string::npos);

    RunResult no_game = run({});
    EXPECT_EQ(no_game.code, 1);
    EXPECT_EQ(no_game.err,
              "[GAME_MISSING] this build carries no game, so there is nothing to open a window for (pass a "
              "subcommand, or run a game's own binary such as morvane)\n");

    // With "--json" the hint moves from the parentheses of the plain message into a field of its
    // own, and the error from standard error to standard output.
    RunResult match_json = run({"match", "--json"});
    EXPECT_EQ(match_json.code, 1);
    EXPECT_EQ(match_json.out,
              "{\"level\":\"error\",\"code\":\"GAME_MISSING\",\"message\":\"this build carries no game, so there is "
              "no match to play\",\"hint\":\"pass a subcommand, or run a game's own binary such as morvane\"}\n");
    EXPECT_TRUE(match_json.err.empty());
}

}  // namespace
