#pragma once
// The `engine` command line: the global flag, the twelve subcommands with every
// option, and the records a parsed line is read into.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/cli/args.hpp"
#include "engine/core/result.hpp"

namespace engine_cli::entry {

using Path = std::filesystem::path;

struct Commands {
    struct Match {
        std::optional<Path> map;
        std::uint64_t seed = 1;
        std::uint32_t tick_rate_hz = 60;
        std::uint64_t max_ticks = 36000;
        std::vector<std::string> computer;
        std::optional<Path> input;
        bool swap_starts = false;
    };
    /// What a picture tool draws: a demo or a scene, its view and the frame.
    struct Picture {
        std::optional<std::string> demo;
        std::optional<Path> scene;
        std::vector<Path> mods;
        std::optional<Path> baked;
        std::string camera;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint64_t frame = 0;
    };
    struct Shot : Picture {
        std::uint32_t zoom = 0;
        bool bloom = false;
        bool light = false;
        Path out;
    };
    struct Test : Picture {
        Path golden;
        std::uint8_t tolerance = 0;
        bool accept_new = false;
    };
    struct Bake {
        Path input;
        Path output;
    };
    struct Check {
        Path scene;
        std::vector<Path> mods;
        std::optional<std::string> since;
    };
    struct Bench {
        std::string demo;
        std::string camera;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t repeats = 0;
    };
    struct Profile {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    struct State {
        Path scene;
        std::vector<Path> mods;
        std::uint64_t tick = 0;
        std::optional<std::uint64_t> seed;
        std::optional<std::uint32_t> tick_rate_hz;
        std::optional<Path> input;
        std::optional<Path> out;
    };
    struct Play {
        Path scene;
        std::vector<Path> mods;
        std::uint64_t ticks = 600;
        std::optional<std::uint64_t> seed;
        std::optional<std::uint32_t> tick_rate_hz;
        std::optional<Path> input;
        std::string snapshot;
        Path snapshot_dir;
        std::optional<Path> record;
        std::uint64_t checkpoint_every = 100;
    };
    struct Replay {
        Path record;
        std::optional<std::string> scenario;
        std::optional<std::uint64_t> seed;
        std::optional<std::uint32_t> tick_rate_hz;
        std::optional<Path> input;
        std::optional<std::uint64_t> require_distinct;
    };
    struct Save {
        Path scene;
        std::vector<Path> mods;
        std::uint64_t tick = 0;
        std::optional<std::uint64_t> seed;
        std::optional<std::uint32_t> tick_rate_hz;
        std::optional<Path> input;
        Path out;
        bool full = false;
    };
    struct Load {
        Path snapshot;
        std::optional<Path> input;
        std::uint64_t ticks = 0;
        bool full = false;
    };

    using Variant = std::variant<Match, Shot, Test, Bake, Check, Bench, Profile, State, Play,
                                 Replay, Save, Load>;
    Variant value;

    /// The chosen subcommand's values; errors are the parser's reader errors.
    static engine_core::Result<Commands> from_parsed(const args::Matches& matches);
    /// True exactly for the twelve subcommand names.
    static bool is_subcommand(std::string_view name);
};

struct Cli {
    bool json = false;
    std::optional<Commands> command;

    /// The complete definition of the `engine` command.
    static args::CommandDef definition();
    static engine_core::Result<Cli> from_parsed(const args::Matches& matches);
};

/// The definition with the short about text naming the carried game, if any.
args::CommandDef command_line(std::optional<std::string_view> game_name);

}  // namespace engine_cli::entry
