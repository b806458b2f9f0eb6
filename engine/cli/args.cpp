/*
 * Walks argv against a tree of command definitions and returns matches, a help text or a rejection
 * with its message ready to print. parse hands the work to a Parser, which goes one level deeper
 * per subcommand and files each value at the level whose command declares the option. Once the
 * words are used up, finish_level checks required options and fills in defaults, from the deepest
 * level outwards. Help and rejections share usage_line and option_head, so an option is written
 * the same way in both. Callers read the result by option id.
 */
#include "engine/cli/args.hpp"

#include <algorithm>
#include <limits>

#include "engine/core/text.hpp"

namespace engine_cli::args {

// An id can be present with an empty list, because the parser makes the entry when it looks an
// option up. Only a non-empty list means that a value was given or defaulted.
bool Matches::flag(std::string_view id) const {
    auto it = values.find(id);
    return it != values.end() && !it->second.empty();
}

// The pointer leads into values and holds only as long as that list is left unchanged. For a
// repeatable option it is the first value given.
const Value* Matches::one(std::string_view id) const {
    auto it = values.find(id);
    if (it == values.end() || it->second.empty()) return nullptr;
    return &it->second.front();
}

std::vector<std::string> Matches::texts(std::string_view id) const {
    std::vector<std::string> out;
    auto it = values.find(id);
    if (it == values.end()) return out;
    for (const Value& v : it->second) out.push_back(v.text);
    return out;
}

// Returns the number or the reason it was refused. A lone "+" counts as an empty string.
// check_value recognises the too-large reason by its opening words, so the two have to change
// together.
std::variant<std::uint64_t, std::string> read_decimal(std::string_view text, std::uint64_t max) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::string("cannot parse integer from empty string");
    std::uint64_t value = 0;
    bool too_large = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::string("invalid digit found in string");
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since value * 10 + d could wrap. With 1844674407370955161 so
        // far, a final 5 just reaches the 64-bit maximum, while a 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
            too_large = true;
            continue;  // keep scanning: a bad digit later still wins
        }
        value = value * 10 + d;
    }
    if (too_large || value > max) return std::string("number too large to fit in target type");
    return value;
}

// Counts the single-byte insertions, deletions and replacements that turn a into b, keeping one
// row of the table. After round i, row[j] is the distance from the first i bytes of a to the first
// j bytes of b. "sav" to "save" gives 1.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's value for j - 1, which the loop is about to overwrite.
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t up = row[j];
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three choices are dropping a byte of a, inserting one of b, and replacing or
            // keeping the current byte.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
            diag = up;
        }
    }
    return row[b.size()];
}

namespace {

std::string upper(std::string_view id) {
    std::string out(id);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::uint64_t kind_max(ValueKind kind) {
    switch (kind) {
        case ValueKind::U8: return 255;
        case ValueKind::U32: return std::numeric_limits<std::uint32_t>::max();
        default: return std::numeric_limits<std::uint64_t>::max();
    }
}

// Besides choosing the decimal parser, this lets option() take a following word such as -5 as a
// value.
bool is_number(ValueKind kind) {
    return kind == ValueKind::U64 || kind == ValueKind::U32 || kind == ValueKind::U8 ||
           kind == ValueKind::Count;
}

std::string command_path_name(const std::vector<const CommandDef*>& path) {
    std::string out;
    for (const CommandDef* c : path) {
        if (!out.empty()) out += ' ';
        out += c->name;
    }
    return out;
}

// The command's own options come first, then the global ones from the outermost command inwards,
// in the order in which find searches.
std::vector<const OptionDef*> visible_options(const std::vector<const CommandDef*>& path) {
    std::vector<const OptionDef*> out;
    for (const OptionDef& o : path.back()->options) out.push_back(&o);
    for (std::size_t level = 0; level + 1 < path.size(); ++level) {
        for (const OptionDef& o : path[level]->options) {
            if (o.global) out.push_back(&o);
        }
    }
    return out;
}

std::string option_head(const OptionDef& o) {
    std::string head = "--" + o.long_name;
    // The placeholder comes from the id and not from the long name: id "path" with long name
    // "out-dir" gives "--out-dir <PATH>".
    if (o.kind != ValueKind::Flag) head += " <" + upper(o.id) + ">";
    return head;
}

// Required options are spelled out and the rest stand behind [OPTIONS], as in "Usage: tool run
// --seed <SEED> [OPTIONS]".
std::string usage_line(const std::vector<const CommandDef*>& path) {
    std::string line = "Usage: " + command_path_name(path);
    for (const OptionDef* o : visible_options(path)) {
        if (o->required) line += " " + option_head(*o);
    }
    line += " [OPTIONS]";
    if (!path.back()->subcommands.empty()) line += " [COMMAND]";
    return line;
}

bool has_long_texts(const CommandDef& c) {
    if (!c.long_about.empty()) return true;
    return std::any_of(c.options.begin(), c.options.end(),
                       [](const OptionDef& o) { return !o.long_help.empty(); });
}

// Appends `text` at `column`, continuation lines indented to the same column.
void append_indented(std::string& out, std::string_view text, std::size_t column) {
    std::size_t start = 0;
    bool first = true;
    // The test is <= so that empty text still ends its line. Text that closes with a newline gets
    // one more blank line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // The caller has already filled the first line up to the column, and blank lines get no
        // trailing spaces.
        if (!first && !line.empty()) out.append(column, ' ');
        out.append(line);
        out += '\n';
        first = false;
        start = end + 1;
        if (end == text.size()) break;
    }
}

std::string rejection_text(const std::vector<const CommandDef*>& path, std::string_view message,
                           std::string_view tip) {
    std::string out = "error: ";
    out += message;
    out += '\n';
    if (!tip.empty()) {
        out += "\n  ";
        out += tip;
        out += '\n';
    }
    out += '\n';
    out += usage_line(path);
    out += "\n\nFor more information, try '--help'.\n";
    return out;
}

std::string suggest(std::string_view given, const std::vector<std::string>& candidates,
                    std::string_view prefix) {
    std::string best;
    std::size_t best_distance = std::numeric_limits<std::size_t>::max();
    for (const std::string& c : candidates) {
        std::size_t d = edit_distance(given, c);
        // Strictly less, so the earlier of two equally close candidates wins.
        if (d < best_distance) {
            best_distance = d;
            best = c;
        }
    }
    // Two edits are tolerated for short words and a third of the length for longer ones: 12 bytes
    // allow 4.
    std::size_t limit = std::max<std::size_t>(2, given.size() / 3);
    if (best.empty() || best_distance > limit) return {};
    return "did you mean '" + std::string(prefix) + best + "'?";
}

// State of one parse. path and levels grow together, and levels[0] points at this object's own
// root, so a Parser must not be copied or moved while it runs. The command tree and argv are held
// by reference and have to outlive it.
struct Parser {
    const CommandDef& top;
    const std::vector<std::string>& argv;
    std::vector<const CommandDef*> path;
    std::vector<Matches*> levels;  // one per command of `path`
    Matches root;

    Rejection reject(RejectionKind kind, std::string_view message, std::string_view tip = {}) const {
        // The usage line follows the current path, so a mistake after a subcommand shows the usage
        // of that subcommand.
        return Rejection{kind, rejection_text(path, message, tip)};
    }

    // Finds the option named `name` visible at the current level, and the level it fills.
    const OptionDef* find(std::string_view name, Matches*& target) const {
        // The innermost command is searched first, so its option hides a global one of the same
        // name.
        for (const OptionDef& o : path.back()->options) {
            if (o.long_name == name) {
                target = levels.back();
                return &o;
            }
        }
        for (std::size_t level = 0; level + 1 < path.size(); ++level) {
            for (const OptionDef& o : path[level]->options) {
                if (o.global && o.long_name == name) {
                    // A global option is filed where it is declared. Given before or after the
                    // subcommand, its value is found in the same place.
                    target = levels[level];
                    return &o;
                }
            }
        }
        return nullptr;
    }

    // Fills out and returns nothing on success. After a rejection out may be half filled and must
    // not be stored.
    std::optional<Rejection> check_value(const OptionDef& o, const std::string& text, Value& out) const {
        out.text = text;
        std::string shown = "'" + engine_core::text::lossy_utf8(text) + "' for '" + option_head(o) + "'";
        if (o.kind == ValueKind::Path && text.empty()) {
            return reject(RejectionKind::InvalidValue,
                          "a value is required for '" + option_head(o) + "' but none was supplied");
        }
        // Paths are not held to UTF-8, so file names with other bytes get through unchanged.
        if (o.kind == ValueKind::Text && !engine_core::text::is_valid_utf8(text)) {
            return reject(RejectionKind::InvalidValue, "invalid UTF-8 was found in the value " + shown);
        }
        if (is_number(o.kind)) {
            // Checked before the digits are read, because read_decimal would merely call the minus
            // sign an invalid digit.
            if (!text.empty() && text.front() == '-') {
                return reject(RejectionKind::InvalidValue,
                              "invalid value " + shown + ": negative numbers are not accepted");
            }
            auto read = read_decimal(text, kind_max(o.kind));
            if (const auto* reason = std::get_if<std::string>(&read)) {
                std::string why = *reason;
                if (o.kind == ValueKind::U8 || o.kind == ValueKind::U32) {
                    if (why.rfind("number too large", 0) == 0) {
                        // The small kinds name their range: 300 for a U8 becomes "300 is not in
                        // 0..=255".
                        why = std::string(text) + " is not in 0..=" + std::to_string(kind_max(o.kind));
                    }
                }
                // True when the number was merely too large. The tip about plain digits would not
                // help there and is left out.
                bool digits_only = why.find(" is not in ") != std::string::npos ||
                                   why.rfind("number too large", 0) == 0;
                return reject(RejectionKind::InvalidValue, "invalid value " + shown + ": " + why,
                              digits_only ? std::string()
                                          : std::string("numbers are plain decimal digits, with no sign "
                                                        "but an optional '+'"));
            }
            out.number = std::get<std::uint64_t>(read);
        }
        return std::nullopt;
    }

    // i is moved on when the next word is taken as the value, so that the loop in run does not
    // read this word again.
    std::optional<Rejection> option(const std::string& arg, std::size_t& i) {
        std::string body = arg.substr(2);
        std::optional<std::string> attached;
        // Splits at the first '=', so "--define=a=b" has the value "a=b". "--name=" has an
        // attached empty value, which differs from having none.
        if (auto eq = body.find('='); eq != std::string::npos) {
            attached = body.substr(eq + 1);
            body.resize(eq);
        }
        Matches* target = nullptr;
        const OptionDef* o = find(body, target);
        if (o == nullptr) {
            std::vector<std::string> names;
            for (const OptionDef* v : visible_options(path)) names.push_back(v->long_name);
            // The help switch has no definition of its own, so it is added by hand to be suggested
            // too.
            names.emplace_back("help");
            return reject(RejectionKind::UnknownOption,
                          "unexpected argument '" + engine_core::text::lossy_utf8(arg) + "' found",
                          body.empty() ? std::string() : suggest(body, names, "--"));
        }
        auto& slot = target->values[o->id];
        if (!o->repeatable && !slot.empty()) {
            return reject(RejectionKind::Repeated,
                          "the argument '" + option_head(*o) + "' cannot be used multiple times");
        }
        Value value;
        if (o->kind == ValueKind::Flag) {
            if (attached) {
                return reject(RejectionKind::ValueForFlag,
                              "unexpected value '" + engine_core::text::lossy_utf8(*attached) +
                                  "' for '--" + o->long_name + "' found; no more were expected",
                              "'--" + o->long_name + "' is a flag and takes no value");
            }
            // The text only fills the list; flag() looks at whether the list is empty.
            value.text = "true";
            slot.push_back(value);
            return std::nullopt;
        }
        std::string text;
        if (attached) {
            text = *attached;
        } else {
            bool has_next = i + 1 < argv.size();
            const std::string* next = has_next ? &argv[i + 1] : nullptr;
            // A word that starts with '-' is taken as the next option, not as a value; "--out=-x"
            // is the way to pass one. A lone "-" is accepted. Number options also take "-5", so
            // that check_value can say that negative numbers are refused instead of reporting a
            // missing value.
            bool looks_like_option = next && next->size() > 1 && next->front() == '-' &&
                                     !(is_number(o->kind) && (*next)[1] >= '0' && (*next)[1] <= '9');
            if (!next || looks_like_option) {
                return reject(RejectionKind::MissingValue,
                              "a value is required for '" + option_head(*o) + "' but none was supplied");
            }
            text = *next;
            ++i;
        }
        if (auto bad = check_value(*o, text, value)) return bad;
        // Stored after the check has passed, so the list holds accepted values.
        slot.push_back(std::move(value));
        return std::nullopt;
    }

    // Follows the words after "help" down from the top command: "tool help run" gives the long
    // help of run, and "tool help" that of tool. Every further word has to name a subcommand, even
    // one that starts with a dash.
    std::variant<std::monostate, HelpRequest, Rejection> help_subcommand(std::size_t i) {
        std::vector<const CommandDef*> target{&top};
        for (std::size_t j = i + 1; j < argv.size(); ++j) {
            const CommandDef* current = target.back();
            const CommandDef* next = nullptr;
            for (const CommandDef& s : current->subcommands) {
                if (s.name == argv[j]) next = &s;
            }
            if (next == nullptr) {
                std::vector<std::string> names;
                for (const CommandDef& s : current->subcommands) names.push_back(s.name);
                return Rejection{RejectionKind::UnknownSubcommand,
                                 rejection_text({&top}, "unrecognized subcommand '" +
                                                            engine_core::text::lossy_utf8(argv[j]) + "'",
                                                suggest(argv[j], names, ""))};
            }
            target.push_back(next);
        }
        return HelpRequest{help_text(top, target, true)};
    }

    std::optional<Rejection> finish_level(std::size_t level) {
        // Cut off at this level, so that the usage line belongs to the command whose option is
        // missing and not to the deepest one.
        std::vector<const CommandDef*> level_path(path.begin(), path.begin() + static_cast<long>(level) + 1);
        Matches& m = *levels[level];
        std::vector<std::string> missing;
        for (const OptionDef& o : path[level]->options) {
            // Creates an empty list for an option that was not given, which is why lookups test
            // for emptiness.
            auto& slot = m.values[o.id];
            if (!slot.empty()) continue;
            if (o.required) {
                // Collected instead of returned at once, so that one message names all missing
                // options of this level.
                missing.push_back(option_head(o));
            } else if (o.default_text) {
                Value value;
                // A default passes the same check as typed text, which also sets its number. One
                // that fails ends the parse with a rejection.
                if (auto bad = check_value(o, *o.default_text, value)) return bad;
                slot.push_back(std::move(value));
            }
        }
        if (!missing.empty()) {
            std::string message = "the following required arguments were not provided:";
            for (const std::string& m2 : missing) message += "\n  " + m2;
            return Rejection{RejectionKind::MissingRequired, rejection_text(level_path, message, {})};
        }
        return std::nullopt;
    }

    Outcome run() {
        path.push_back(&top);
        levels.push_back(&root);
        // Starts at 1, as argv[0] is the program and not an argument.
        for (std::size_t i = 1; i < argv.size(); ++i) {
            const std::string& arg = argv[i];
            // Answered while the words are still being read, so help works even when required
            // options are missing. A mistake in an earlier word is still reported first.
            if (arg == "--help") return HelpRequest{help_text(top, path, true)};
            if (arg == "-h") return HelpRequest{help_text(top, path, false)};
            // The size test leaves a bare "--" to the next branch, which refuses it.
            if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
                if (auto bad = option(arg, i)) return *bad;
                continue;
            }
            // A lone "-" passes by here and is treated as an ordinary word.
            if (arg.size() > 1 && arg.front() == '-') {
                std::string tip;
                if (arg.size() == 2 || arg == "--") tip = {};
                return reject(RejectionKind::UnknownOption,
                              "unexpected argument '" + engine_core::text::lossy_utf8(arg) + "' found", tip);
            }
            const CommandDef& current = *path.back();
            bool may_choose = !current.subcommands.empty() && !levels.back()->subcommand_name;
            // The word is special at the top level alone; below it, "help" has to be a declared
            // subcommand to be accepted.
            if (may_choose && path.size() == 1 && arg == "help") {
                auto help = help_subcommand(i);
                if (auto* h = std::get_if<HelpRequest>(&help)) return *h;
                return std::get<Rejection>(help);
            }
            if (may_choose) {
                const CommandDef* chosen = nullptr;
                for (const CommandDef& s : current.subcommands) {
                    if (s.name == arg) chosen = &s;
                }
                if (chosen == nullptr) {
                    std::vector<std::string> names;
                    for (const CommandDef& s : current.subcommands) names.push_back(s.name);
                    if (path.size() == 1) names.emplace_back("help");
                    return reject(RejectionKind::UnknownSubcommand,
                                  "unrecognized subcommand '" + engine_core::text::lossy_utf8(arg) + "'",
                                  suggest(arg, names, ""));
                }
                Matches* parent = levels.back();
                parent->subcommand_name = chosen->name;
                // Allocated on its own, so the raw pointer kept in levels stays valid as deeper
                // levels are added.
                parent->subcommand = std::make_shared<Matches>();
                path.push_back(chosen);
                levels.push_back(parent->subcommand.get());
                continue;
            }
            return reject(RejectionKind::UnexpectedPositional,
                          "unexpected argument '" + engine_core::text::lossy_utf8(arg) + "' found");
        }
        // Goes from the deepest level to the top, so a subcommand's missing options are reported
        // before those of its parents. The index is tested before it is lowered: a path of two
        // visits 1, then 0.
        for (std::size_t level = path.size(); level-- > 0;) {
            if (auto bad = finish_level(level)) return *bad;
        }
        // Leaves levels[0] pointing at an emptied object, so this has to be the last step. The
        // subcommand matches go along through their shared pointers.
        return std::move(root);
    }
};

}  // namespace

Outcome parse(const CommandDef& command, const std::vector<std::string>& argv) {
    // The parser starts with an empty path, and run adds the top command; each parse needs a fresh
    // one.
    Parser parser{command, argv, {}, {}, {}};
    return parser.run();
}

std::string help_text(const CommandDef& top, const std::vector<const CommandDef*>& path, bool long_form) {
    const CommandDef& c = *path.back();
    std::string out;
    // The long form falls back to the short description when there is no long one.
    const std::string& about = long_form && !c.long_about.empty() ? c.long_about : c.about;
    if (!about.empty()) out += about + "\n\n";
    out += usage_line(path) + "\n";

    if (!c.subcommands.empty()) {
        out += "\nCommands:\n";
        // The length of "help", whose row is added below. A smaller width would make width -
        // name.size() wrap around.
        std::size_t width = 4;
        for (const CommandDef& s : c.subcommands) width = std::max(width, s.name.size());
        auto row = [&](const std::string& name, const std::string& text) {
            std::string line = "  " + name;
            line.append(width - name.size() + 2, ' ');
            out += line;
            // Two spaces of indent, the name column and two spaces of gap: with a longest name of
            // 6 the text starts at column 10.
            append_indented(out, text, width + 4);
        };
        for (const CommandDef& s : c.subcommands) row(s.name, s.about);
        if (path.size() == 1) row("help", "Print this message or the help of the given subcommand(s)");
    }

    struct Row {
        std::string head;
        std::string text;
    };
    std::vector<Row> rows;
    for (const OptionDef* o : visible_options(path)) {
        std::string text = long_form && !o->long_help.empty() ? o->long_help : o->help;
        if (o->default_text) {
            // In long help, text of several lines gets its default in a paragraph of its own;
            // otherwise it follows on the same line.
            if (!text.empty()) text += long_form && text.find('\n') != std::string::npos ? "\n\n" : " ";
            text += "[default: " + *o->default_text + "]";
        }
        // Six spaces put the name under the "--help" of the last row, behind the room taken by "
        // -h, ".
        rows.push_back(Row{"      " + option_head(*o), text});
    }
    bool more = !long_form && has_long_texts(c);
    rows.push_back(Row{"  -h, --help", more ? "Print help (see more with '--help')" : "Print help"});
    std::size_t width = 0;
    for (const Row& r : rows) width = std::max(width, r.head.size());
    out += "\nOptions:\n";
    for (const Row& r : rows) {
        out += r.head;
        if (r.text.empty()) {
            out += '\n';
            continue;
        }
        out.append(width - r.head.size() + 2, ' ');
        // Two less than for the commands, because the head already contains its indent.
        append_indented(out, r.text, width + 2);
    }
    (void)top;
    return out;
}

}  // namespace engine_cli::args
