#pragma once
// `engine match`: one match of the carried game without a window, stepped until the
// game decides it or the step limit is reached, reported as JSON or one prose line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/entry.hpp"
#include "engine/core/ids.hpp"
#include "engine/core/result.hpp"
#include "engine/sim/events.hpp"

namespace engine_cli::cmd_match {

using engine_app::game::Game;

/// The largest step limit a match accepts.
inline constexpr std::uint64_t kMaxTicksLimit = 1'000'000'000;
/// The bound of the match's event log.
inline constexpr std::uint64_t kMatchEventBound = 100'000;

/// A match as the dispatch fills it.
struct MatchRequest {
    Game* game = nullptr;
    std::vector<engine_core::ids::PlayerId> computers;
    /// One level per computer player.
    std::vector<std::uint8_t> levels;
    std::optional<std::filesystem::path> map;
    std::uint64_t seed = 1;
    std::uint64_t max_ticks = 36000;
    std::optional<std::filesystem::path> input;
    std::uint32_t rate = 60;
    bool swap_starts = false;
    bool json = false;
};

struct Side {
    engine_core::ids::PlayerId player = 0;
    std::uint32_t alive_at_end = 0;
    std::vector<std::pair<std::string, std::int64_t>> tallies;
    bool operator==(const Side&) const = default;
};

struct MatchReport {
    std::string game;
    std::string map;
    std::string seed;
    std::uint32_t tick_rate_hz = 0;
    std::string ended;
    std::optional<engine_core::ids::PlayerId> winner;
    std::uint64_t ticks = 0;
    std::uint64_t max_ticks = 0;
    std::string checksum;
    std::string entity_checksum;
    std::uint32_t entities_at_end = 0;
    std::uint64_t events = 0;
    std::uint64_t events_dropped = 0;
    std::uint64_t commands_from_recording = 0;
    std::uint64_t commands_in_recording = 0;
    std::uint64_t commands_from_computer = 0;
    std::vector<std::pair<std::string, std::uint64_t>> event_counts;
    std::vector<Side> sides;
    bool operator==(const MatchReport&) const = default;
};

/// Plays the match and prints its report; true when it was decided.
entry::Outcome run(const MatchRequest& request, entry::Io io);
/// Plays the match; prints nothing.
engine_core::Result<MatchReport> play(const MatchRequest& request);
/// The game's side rows of the final world, checked to be one per player in player order.
engine_core::Result<std::vector<Side>> sides(Game& game, const engine_sim::world::World& world);
/// Events per kind, kinds in the order their first event was logged.
std::vector<std::pair<std::string, std::uint64_t>> counts_of(const engine_sim::events::EventLog& log);

/// The report as one compact JSON object, keys in field order.
std::string to_json(const MatchReport& report);
/// The one prose line of the report, with its line feed.
std::string to_prose(const MatchReport& report);

}  // namespace engine_cli::cmd_match

namespace engine_cli::routes {

/// The route of `match`: reads the `--computer` seats and hands the match to its tool.
entry::Outcome run(entry::Commands::Match&& args, engine_app::game::Game* game, bool json, entry::Io io);

}  // namespace engine_cli::routes
