#pragma once
// A small table-driven command-line parser: long options only (`--opt value` and
// `--opt=value`), flags, repeatable and required options, default texts, decimal
// numbers only, automatic `-h`/`--help` and a `help` subcommand, and suggestions
// for misspelt names. It prints nothing: the caller gets the help or rejection text.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine_cli::args {

enum class ValueKind : std::uint8_t { Path, Text, U64, U32, U8, Count, Flag };

struct OptionDef {
    std::string long_name;  // without the leading "--"
    std::string id;         // the field it fills; its upper-case form is the value name
    ValueKind kind = ValueKind::Text;
    bool required = false;
    bool repeatable = false;
    std::optional<std::string> default_text;
    std::string help;       // short help; empty means none
    std::string long_help;  // empty means the same as `help`
    bool global = false;    // accepted on the command and on all its subcommands
};

struct CommandDef {
    std::string name;
    std::string about;
    std::string long_about;  // empty means the same as `about`
    std::vector<OptionDef> options;
    std::vector<CommandDef> subcommands;
};

/// One option's values as given (or its default): the text and, for numbers, the value.
struct Value {
    std::string text;
    std::uint64_t number = 0;
};

/// What a successful parse yields for one command level.
struct Matches {
    std::map<std::string, std::vector<Value>, std::less<>> values;  // by option id
    std::optional<std::string> subcommand_name;
    std::shared_ptr<Matches> subcommand;

    bool flag(std::string_view id) const;
    const Value* one(std::string_view id) const;
    std::vector<std::string> texts(std::string_view id) const;
};

struct HelpRequest {
    std::string text;  // ends in a line feed
};

enum class RejectionKind : std::uint8_t {
    UnknownOption,
    UnknownSubcommand,
    UnexpectedPositional,
    MissingRequired,
    MissingValue,
    InvalidValue,
    ValueForFlag,
    Repeated,
    MissingSubcommand,
};

struct Rejection {
    RejectionKind kind;
    std::string text;  // the complete text to print, usage and suggestion included
};

using Outcome = std::variant<Matches, HelpRequest, Rejection>;

/// Parses `argv` (program name first) against `command`.
Outcome parse(const CommandDef& command, const std::vector<std::string>& argv);

/// Short (`-h`) or long (`--help`) help of `path` (command names from the top).
std::string help_text(const CommandDef& top, const std::vector<const CommandDef*>& path, bool long_form);

/// Reads a plain decimal number: an optional "+", then digits only, at most `max`.
/// Returns the reason on failure.
std::variant<std::uint64_t, std::string> read_decimal(std::string_view text, std::uint64_t max);

/// Levenshtein distance, for suggestions.
std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace engine_cli::args
