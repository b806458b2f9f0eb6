/*
 * Declares the whole command line and turns its parsed matches into typed commands. The first half
 * builds definitions out of small option helpers; the second reads the values back by id and fills
 * one struct per subcommand. The two halves meet only through strings, the subcommand names and
 * option ids, so a change on one side needs the same change on the other. Reader remembers the
 * first required value it could not find, and Commands::from_parsed turns that into an error once
 * the struct has been read.
 */
#include "engine/cli/grammar.hpp"

#include <array>

#include "engine/core/text.hpp"

namespace engine_cli::entry {

using args::CommandDef;
using args::OptionDef;
using args::ValueKind;

namespace {

// Numeric defaults are rendered once per process and shared by every definition.
const std::string& number_text(std::uint64_t value) {
    // The array size and the length of values must stay equal, because the loop indexes values up
    // to t.size(). A new numeric default has to be added here and the size raised with it.
    static const auto texts = [] {
        std::array<std::pair<std::uint64_t, std::string>, 10> t{};
        const std::uint64_t values[] = {0, 1, 10, 60, 100, 540, 600, 960, 1080, 1920};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = {values[i], std::to_string(values[i])};
        return t;
    }();
    // Kept beside the table as its own static, so the returned reference stays valid for the whole
    // process, like those into texts.
    static const std::string max_ticks = std::to_string(36000);
    if (value == 36000) return max_ticks;
    for (const auto& [v, text] : texts) {
        if (v == value) return text;
    }
    // Reached when a definition uses a default that is not prepared above. Since Cli::definition
    // builds all subcommands, such a default panics even in a run that asks for a different
    // subcommand.
    engine_core::panic("every numeric default of the command line is prepared at start-up");
}

// The name is what the user types, the id is what Reader looks up, and the two may differ: "rate"
// is stored as "tick_rate_hz" and "mod" as "mods".
OptionDef opt(std::string name, std::string id, ValueKind kind, std::string help = {}) {
    OptionDef o;
    o.long_name = std::move(name);
    o.id = std::move(id);
    o.kind = kind;
    o.help = std::move(help);
    return o;
}

// Defaults are held as text, whatever the option's kind. An option that Reader fetches with text,
// path or number needs either a default or required(), because those three report an absent value
// as an error.
OptionDef with_default(OptionDef o, std::string text) {
    o.default_text = std::move(text);
    return o;
}

// Takes the default as a number and stores its prepared text, so def must be one of the values
// number_text knows.
OptionDef number(std::string name, std::string id, ValueKind kind, std::uint64_t def,
                 std::string help = {}) {
    return with_default(opt(std::move(name), std::move(id), kind, std::move(help)),
                        number_text(def));
}

OptionDef required(OptionDef o) {
    o.required = true;
    return o;
}

// Goes with Reader::list and Reader::paths, which return all values; the other readers ask for a
// single one.
OptionDef repeatable(OptionDef o) {
    o.repeatable = true;
    return o;
}

const char* const kSceneRequired =
    "The scene to run. Required: a default path would depend on which directory the command was "
    "started from";
const char* const kModHelp = "A mod directory, searched before the scene's own";
// The rule of exactly one spans two options, so neither is marked required: that would refuse a
// line that rightly gives the other. read_picture passes both on as optional values.
const char* const kDemoHelp = "A built in demo to draw. Exactly one of --demo and --scene";
const char* const kSceneHelp = "A scene file to draw. Exactly one of --demo and --scene";
const char* const kBakedHelp =
    "Draw the scene's terrain from this baked directory instead of from its text source";
const char* const kSeedOverride = "Override the scene's own seed";
const char* const kRateOverride = "Override the scene's own rate";
const char* const kInputFile = "A recorded input file, one JSON object per line";

// Sets only the short description; a longer one is added to the result afterwards, as profile_def
// does.
CommandDef sub(std::string name, std::string about, std::vector<OptionDef> options) {
    CommandDef c;
    c.name = std::move(name);
    c.about = std::move(about);
    c.options = std::move(options);
    return c;
}

CommandDef match_def() {
    // Built apart from the list because opt fills only the short help, and this flag carries a
    // long one too.
    OptionDef swap = opt("swap-starts", "swap_starts", ValueKind::Flag,
                         "Hand the map's start positions out rotated by one");
    swap.long_help =
        "Hand the map's start positions out rotated by one.\n\nThe only meaning \"swap sides\" can "
        "have "
        "in a match both sides play with the same code: what changes hands is the ground, not the "
        "opponent. G43 needs it, and without it that safeguard cannot be carried out at all.";
    // The order of options here is free, since values are fetched by id. At the default rate of 60
    // steps per second the default limit of 36000 steps is 600 seconds, or ten minutes of match
    // time.
    return sub(
        "match", "Play one match headless, from the first step to the decision",
        {opt("map", "map", ValueKind::Path,
             "The map to play on. Omitted means the one built into this binary, so that a shipped "
             "game plays without any file beside it"),
         number("seed", "seed", ValueKind::U64, 1),
         number("rate", "tick_rate_hz", ValueKind::U32, 60),
         number(
             "max-ticks", "max_ticks", ValueKind::U64, 36000,
             "The step at which an undecided match is given up on. Reaching it is a finding, not "
             "a result: it means nobody won"),
         repeatable(opt("computer", "computer", ValueKind::Text,
                        "Which players the computer plays, repeatable, each optionally with a "
                        "difficulty: `--computer 1` or `--computer 1:schwer`. The stufe is leicht, "
                        "mittel or schwer (or 0, 1, 2), and the default is mittel. A player named "
                        "neither here nor by a recording does nothing at all")),
         opt("input", "input", ValueKind::Path, "A recorded order list for the other side"), swap});
}

// Shared by shot and test, so that a picture and the comparison with its reference start from the
// same camera, size and step. read_picture reads exactly these ids, and a change here must be made
// there too. Only the help of --frame differs between the two callers.
std::vector<OptionDef> picture_options(const char* frame_help) {
    return {opt("demo", "demo", ValueKind::Text, kDemoHelp),
            opt("scene", "scene", ValueKind::Path, kSceneHelp),
            repeatable(opt("mod", "mods", ValueKind::Path, kModHelp)),
            opt("baked", "baked", ValueKind::Path, kBakedHelp),
            with_default(opt("camera", "camera", ValueKind::Text), "perspective"),
            number("width", "width", ValueKind::U32, 960),
            number("height", "height", ValueKind::U32, 540),
            number("frame", "frame", ValueKind::U64, 0, frame_help)};
}

CommandDef shot_def() {
    auto options = picture_options(
        "Which step of the scene's match to draw. Zero is the untouched starting world, so a scene "
        "that "
        "draws terrain alone renders exactly as it did before this flag existed");
    // Added for shot alone and read outside read_picture, as are the options below it.
    options.push_back(
        number("zoom", "zoom", ValueKind::U32, 1,
               "The integer zoom for the picture, one is neutral. Threaded to "
               "IsoView::with_zoom; a scene at zoom one renders exactly as it did before "
               "this flag existed"));
    options.push_back(
        opt("bloom", "bloom", ValueKind::Flag,
            "Draw the scene through the AAA bloom compositor. A view tool, not a golden "
            "path: needs a --scene that names the carried game"));
    options.push_back(
        opt("light", "light", ValueKind::Flag,
            "Draw the scene's 2D lighting too, through the same compositor. Like --bloom, a "
            "view tool over a scene that names the carried game"));
    // There is no default target for the picture: a line without --out has to be refused.
    options.push_back(required(opt("out", "out", ValueKind::Path)));
    return sub("shot", "Render one frame into a png", std::move(options));
}

CommandDef test_def() {
    auto options = picture_options(
        "Which step of the scene's match to draw. The reference image of a match is taken at a "
        "step, so "
        "comparing it needs the same one");
    options.push_back(required(opt("golden", "golden", ValueKind::Path)));
    // The kind is U8 to match the std::uint8_t that read_variant asks for. Reader::opt_number
    // casts without a range check, so a wider kind could let 256 through as 0.
    options.push_back(number("tolerance", "tolerance", ValueKind::U8, 0,
                             "Largest per channel difference that still counts as unchanged"));
    options.push_back(opt("accept-new", "accept_new", ValueKind::Flag,
                          "Create the reference image when it is missing, instead of failing"));
    return sub("test", "Render one frame and compare it against its reference image",
               std::move(options));
}

CommandDef profile_def() {
    CommandDef c =
        sub("profile", "Profile one frame: GPU pass times and CPU section times, as a report",
            {number("width", "width", ValueKind::U32, 960),
             number("height", "height", ValueKind::U32, 540)});
    // Assigned after sub, which has no parameter for it.
    c.long_about =
        "Profile one frame: GPU pass times and CPU section times, as a report.\n\nObserves only. "
        "It renders "
        "its own probe frame on a profiling context no reference image passes through, writes no "
        "golden "
        "and no run record, and its timings never reach a checksum. GPU pass times come from the "
        "GPU "
        "layer's timestamp queries when the device offers them, and are reported as not measured "
        "when it "
        "does not.";
    return c;
}

}  // namespace

// Builds the definition afresh on each call. The subcommand names pushed here must agree with
// kSubcommands and with the branches of read_variant: a name known here but not there would parse
// and then not be read as a command.
args::CommandDef Cli::definition() {
    CommandDef top;
    top.name = "engine";
    top.about = "Headless engine tooling";
    top.long_about =
        "With no subcommand: opens a window and plays, in a binary that carries a game. The "
        "engine's own "
        "binary carries none and says so.";
    OptionDef json =
        opt("json", "json", ValueKind::Flag, "Print machine readable output instead of prose");
    // Declared once at the top and marked global instead of being repeated in each subcommand;
    // Cli::from_parsed reads it from the top-level matches.
    json.global = true;
    top.options.push_back(json);

    top.subcommands.push_back(match_def());
    top.subcommands.push_back(shot_def());
    top.subcommands.push_back(test_def());
    // The ids differ from the typed names: --in is read as "input" and --out as "output", whereas
    // shot, state and save store their --out under "out".
    top.subcommands.push_back(sub("bake",
                                  "Turn the sources under one directory into a fast loading form",
                                  {required(opt("in", "input", ValueKind::Path)),
                                   required(opt("out", "output", ValueKind::Path))}));
    // Without --since the field stays empty, which differs from a given fingerprint that does not
    // match.
    top.subcommands.push_back(
        sub("check", "Read a scene and everything it names, and say whether it is usable",
            {required(opt("scene", "scene", ValueKind::Path)),
             repeatable(
                 opt("mod", "mods", ValueKind::Path,
                     "A mod directory, searched before the scene's own. Repeatable; the last one "
                     "given wins over the ones before it")),
             opt("since", "since", ValueKind::Text,
                 "A fingerprint from an earlier run. Reports whether anything changed")}));
    // Takes a built-in demo only, with a default, so a bare bench is a complete line. Its picture
    // is 1920 by 1080, four times the pixels of the 960 by 540 that shot and test start from.
    top.subcommands.push_back(
        sub("bench", "Measure how long a frame takes",
            {with_default(opt("demo", "demo", ValueKind::Text), "cube"),
             with_default(opt("camera", "camera", ValueKind::Text), "perspective"),
             number("width", "width", ValueKind::U32, 1920),
             number("height", "height", ValueKind::U32, 1080),
             number("repeats", "repeats", ValueKind::U32, 10)}));
    top.subcommands.push_back(profile_def());
    // Seed and rate have no default here, unlike in match. An absent value reaches the tool as an
    // empty optional, which leaves the scene's own in force; a default would override the scene on
    // each run.
    top.subcommands.push_back(
        sub("state", "Run a scene to a step and print the simulation state as JSON",
            {required(opt("scene", "scene", ValueKind::Path, kSceneRequired)),
             repeatable(opt("mod", "mods", ValueKind::Path, kModHelp)),
             number("tick", "tick", ValueKind::U64, 0,
                    "Which step to stop at. Zero means the untouched starting world"),
             opt("seed", "seed", ValueKind::U64, kSeedOverride),
             opt("rate", "tick_rate_hz", ValueKind::U32, kRateOverride),
             opt("input", "input", ValueKind::Path, kInputFile),
             opt("out", "out", ValueKind::Path, "Write the report here instead of to stdout")}));
    // The snapshot steps stay one raw string in the grammar, so a bad number between the commas is
    // not noticed while parsing. The defaults of 600 steps and a checkpoint interval of 100 make
    // the run six intervals long.
    top.subcommands.push_back(
        sub("play", "Run a scene for a number of steps, optionally along a recording",
            {required(opt("scene", "scene", ValueKind::Path, kSceneRequired)),
             repeatable(opt("mod", "mods", ValueKind::Path, kModHelp)),
             number("ticks", "ticks", ValueKind::U64, 600),
             opt("seed", "seed", ValueKind::U64, kSeedOverride),
             opt("rate", "tick_rate_hz", ValueKind::U32, kRateOverride),
             opt("input", "input", ValueKind::Path),
             with_default(opt("snapshot", "snapshot", ValueKind::Text,
                              "Steps at which to write a state report, separated by commas"),
                          ""),
             with_default(opt("snapshot-dir", "snapshot_dir", ValueKind::Path), "snapshots"),
             opt("record", "record", ValueKind::Path, "Write a run record here, for engine replay"),
             number("checkpoint-every", "checkpoint_every", ValueKind::U64, 100)}));
    // Apart from the record, all options are optional and without defaults, so that an empty field
    // can mean "do not check this". A default seed or rate would refuse records made with another
    // one.
    top.subcommands.push_back(sub(
        "replay", "Recompute a recorded run and compare it against the record",
        {required(opt("record", "record", ValueKind::Path)),
         opt("scenario", "scenario", ValueKind::Text,
             "Refuse unless the record was made with this scenario. Not a scene: this is a check "
             "against the demo name stored in the record, so a scene file is neither needed nor "
             "read"),
         opt("seed", "seed", ValueKind::U64, "Refuse unless the record was made with this seed"),
         opt("rate", "tick_rate_hz", ValueKind::U32,
             "Refuse unless the record was made at this rate"),
         opt("input", "input", ValueKind::Path,
             "Use this recording instead of the one the record names"),
         opt("require-distinct", "require_distinct", ValueKind::Count,
             "Refuse unless at least this many different checksums appear")}));
    // Takes the same scene, mods, step, seed, rate and input as state, but requires --out, where
    // state can fall back to standard output.
    top.subcommands.push_back(
        sub("save", "Save a snapshot: the recipe that rebuilds this run's world at one step",
            {required(opt("scene", "scene", ValueKind::Path, kSceneRequired)),
             repeatable(opt("mod", "mods", ValueKind::Path, kModHelp)),
             number("tick", "tick", ValueKind::U64, 0,
                    "Which step to snapshot. Zero is the untouched starting world"),
             opt("seed", "seed", ValueKind::U64, kSeedOverride),
             opt("rate", "tick_rate_hz", ValueKind::U32, kRateOverride),
             opt("input", "input", ValueKind::Path, kInputFile),
             required(opt("out", "out", ValueKind::Path, "Where to write the snapshot")),
             opt("full", "full", ValueKind::Flag,
                 "Write the full state dump (Weg 2) instead of the replay recipe. The file then "
                 "carries the "
                 "whole world state and loads even when the run could not be replayed from the "
                 "start")}));
    // No scene, seed or rate is offered, since the snapshot describes the run. The default of 0
    // further steps makes a plain load a check of the snapshot.
    top.subcommands.push_back(
        sub("load", "Load a snapshot, rebuild its world, and optionally continue the run",
            {required(opt("snapshot", "snapshot", ValueKind::Path)),
             opt("input", "input", ValueKind::Path,
                 "Use this recording instead of the one the snapshot names"),
             number("ticks", "ticks", ValueKind::U64, 0,
                    "How many steps to continue after resuming. Zero only rebuilds and verifies "
                    "the snapshot"),
             opt("full", "full", ValueKind::Flag,
                 "Load a full state dump written by `save --full` (Weg 2). The world comes back "
                 "from the "
                 "bytes alone, so `--input` is ignored here")}));
    return top;
}

// Only the short description depends on the game; subcommands and options are the same with or
// without one. The name is copied into the definition, so the view needs to live no longer than
// the call. run_unchecked relies on that, as it passes a temporary string.
args::CommandDef command_line(std::optional<std::string_view> game_name) {
    CommandDef def = Cli::definition();
    if (game_name)
        def.about = std::string(*game_name) + ", played here, or this engine driven headless";
    return def;
}

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

// Reads fields by id out of one subcommand's matches.
struct Reader {
    // A reference, so the matches must outlive the reader.
    const args::Matches& m;
    // Empty as long as each required value was found; Commands::from_parsed tests it after
    // reading.
    std::optional<EngineError> error;

    // Keeps the first gap and ignores later ones, so the user is told of one missing argument, the
    // earliest in reading order.
    void missing(std::string_view id) {
        if (!error) {
            error =
                EngineError(ErrorCode::InvalidArgument,
                            "the following required argument was not provided: " + std::string(id));
        }
    }
    bool flag(std::string_view id) { return m.flag(id); }
    std::vector<std::string> list(std::string_view id) { return m.texts(id); }
    // Keeps the order in which the matches list the values, which matters for mods: a later
    // directory wins over an earlier one.
    std::vector<Path> paths(std::string_view id) {
        std::vector<Path> out;
        for (std::string& t : m.texts(id)) out.emplace_back(std::move(t));
        return out;
    }
    // An absent option comes back from one() as null and turns into an empty optional, without
    // being noted as an error.
    std::optional<std::string> opt_text(std::string_view id) {
        const args::Value* v = m.one(id);
        return v ? std::optional<std::string>(v->text) : std::nullopt;
    }
    std::optional<Path> opt_path(std::string_view id) {
        const args::Value* v = m.one(id);
        return v ? std::optional<Path>(Path(v->text)) : std::nullopt;
    }
    // The cast drops high bits silently, so N must be able to hold the whole range of the option's
    // ValueKind: U8, U32 and U64 go with the integer of that width, and Count is read as 64 bits.
    template <typename N>
    std::optional<N> opt_number(std::string_view id) {
        const args::Value* v = m.one(id);
        return v ? std::optional<N>(static_cast<N>(v->number)) : std::nullopt;
    }
    // Returns an empty string when the value is missing, after noting the gap. That lets
    // read_variant finish its struct without a check at each field; the result is thrown away once
    // error is seen.
    std::string text(std::string_view id) {
        auto v = opt_text(id);
        if (!v) missing(id);
        return v.value_or(std::string());
    }
    Path path(std::string_view id) { return Path(text(id)); }
    // Works like text: a gap is noted and zero stands in, so a zero from here counts as a value
    // only while error is empty.
    template <typename N>
    N number(std::string_view id) {
        auto v = opt_number<N>(id);
        if (!v) missing(id);
        return v.value_or(N{});
    }
};

// A name listed here must have its own branch in read_variant, because a name without one would be
// read as load. Adding a name also means raising the array size.
constexpr std::array<std::string_view, 12> kSubcommands = {
    "match",   "shot",  "test", "bake",   "check", "bench",
    "profile", "state", "play", "replay", "save",  "load",
};

// Fills the part that Shot and Test have in common; their own fields are set by the caller
// afterwards.
void read_picture(Reader& r, Commands::Picture& p) {
    p.demo = r.opt_text("demo");
    p.scene = r.opt_path("scene");
    p.mods = r.paths("mods");
    p.baked = r.opt_path("baked");
    p.camera = r.text("camera");
    p.width = r.number<std::uint32_t>("width");
    p.height = r.number<std::uint32_t>("height");
    p.frame = r.number<std::uint64_t>("frame");
}

// Expects a name that is_subcommand has accepted and never fails itself: gaps are left in r.error.
// In the braced results the values go to the struct's members by position, so their order must
// follow the declaration. They are also evaluated left to right, which settles the gap that is
// reported first.
Commands::Variant read_variant(std::string_view name, Reader& r) {
    using C = Commands;
    if (name == "match") {
        // For "--seed 7 --rate 30" the second member becomes 7 and the third 30, while the limit
        // keeps its default of 36000. Seed and step limit are both 64-bit, so swapping them would
        // still compile.
        return C::Match{r.opt_path("map"),
                        r.number<std::uint64_t>("seed"),
                        r.number<std::uint32_t>("tick_rate_hz"),
                        r.number<std::uint64_t>("max_ticks"),
                        r.list("computer"),
                        r.opt_path("input"),
                        r.flag("swap_starts")};
    }
    if (name == "shot") {
        C::Shot s;
        read_picture(r, s);
        s.zoom = r.number<std::uint32_t>("zoom");
        s.bloom = r.flag("bloom");
        s.light = r.flag("light");
        s.out = r.path("out");
        return s;
    }
    if (name == "test") {
        C::Test t;
        read_picture(r, t);
        t.golden = r.path("golden");
        t.tolerance = r.number<std::uint8_t>("tolerance");
        t.accept_new = r.flag("accept_new");
        return t;
    }
    // When both paths are missing, the error names "input", the one read first.
    if (name == "bake") return C::Bake{r.path("input"), r.path("output")};
    if (name == "check") return C::Check{r.path("scene"), r.paths("mods"), r.opt_text("since")};
    if (name == "bench") {
        return C::Bench{r.text("demo"), r.text("camera"), r.number<std::uint32_t>("width"),
                        r.number<std::uint32_t>("height"), r.number<std::uint32_t>("repeats")};
    }
    if (name == "profile")
        return C::Profile{r.number<std::uint32_t>("width"), r.number<std::uint32_t>("height")};
    if (name == "state") {
        // The optional seed and rate stay distinct from zero: --seed 0 gives an optional holding
        // 0, no --seed gives an empty one.
        return C::State{r.path("scene"),
                        r.paths("mods"),
                        r.number<std::uint64_t>("tick"),
                        r.opt_number<std::uint64_t>("seed"),
                        r.opt_number<std::uint32_t>("tick_rate_hz"),
                        r.opt_path("input"),
                        r.opt_path("out")};
    }
    if (name == "play") {
        // Filled by member name, so the order of these lines matters only for the gap reported
        // first.
        C::Play p;
        p.scene = r.path("scene");
        p.mods = r.paths("mods");
        p.ticks = r.number<std::uint64_t>("ticks");
        p.seed = r.opt_number<std::uint64_t>("seed");
        p.tick_rate_hz = r.opt_number<std::uint32_t>("tick_rate_hz");
        p.input = r.opt_path("input");
        p.snapshot = r.text("snapshot");
        p.snapshot_dir = r.path("snapshot_dir");
        p.record = r.opt_path("record");
        p.checkpoint_every = r.number<std::uint64_t>("checkpoint_every");
        return p;
    }
    if (name == "replay") {
        return C::Replay{r.path("record"),
                         r.opt_text("scenario"),
                         r.opt_number<std::uint64_t>("seed"),
                         r.opt_number<std::uint32_t>("tick_rate_hz"),
                         r.opt_path("input"),
                         r.opt_number<std::uint64_t>("require_distinct")};
    }
    if (name == "save") {
        return C::Save{r.path("scene"),
                       r.paths("mods"),
                       r.number<std::uint64_t>("tick"),
                       r.opt_number<std::uint64_t>("seed"),
                       r.opt_number<std::uint32_t>("tick_rate_hz"),
                       r.opt_path("input"),
                       r.path("out"),
                       r.flag("full")};
    }
    // Takes any name not matched above, so it relies on the check in Commands::from_parsed to let
    // only load get this far.
    return C::Load{r.path("snapshot"), r.opt_path("input"), r.number<std::uint64_t>("ticks"),
                   r.flag("full")};
}

}  // namespace

// Compares whole names exactly: neither a prefix such as "sta" nor "State" counts as state.
bool Commands::is_subcommand(std::string_view name) {
    for (std::string_view s : kSubcommands) {
        if (s == name) return true;
    }
    return false;
}

Result<Commands> Commands::from_parsed(const args::Matches& matches) {
    if (!matches.subcommand_name || !matches.subcommand) {
        return EngineError(ErrorCode::InvalidArgument,
                           "a subcommand is required but one was not provided");
    }
    const std::string& name = *matches.subcommand_name;
    if (!is_subcommand(name)) {
        return EngineError(ErrorCode::InvalidArgument,
                           "the subcommand '" + name + "' wasn't recognized");
    }
    // Reads from the subcommand's own matches, not the top-level ones, so the same id can occur in
    // several subcommands.
    Reader reader{*matches.subcommand, std::nullopt};
    Commands commands{read_variant(name, reader)};
    if (reader.error) return *reader.error;
    return commands;
}

Result<Cli> Cli::from_parsed(const args::Matches& matches) {
    Cli cli;
    cli.json = matches.flag("json");
    // With no subcommand the command stays empty, which dispatch takes as the request to open the
    // window. An error from reading the subcommand is passed up instead, and run_unchecked ends
    // such a run with exit code 2.
    if (matches.subcommand_name && Commands::is_subcommand(*matches.subcommand_name)) {
        ENGINE_TRY_ASSIGN(Commands commands, Commands::from_parsed(matches));
        cli.command = std::move(commands);
    }
    return cli;
}

}  // namespace engine_cli::entry
