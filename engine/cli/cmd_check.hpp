#pragma once
// `engine check`: open a scene as the engine opens it for use and report its
// files, their fingerprint, statistics of its map and, with --since, whether
// anything changed since an earlier fingerprint. Reads no bake, writes no file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cli/entry.hpp"
#include "engine/scene/handle.hpp"

namespace engine_cli::cmd_check {

struct FileReport {
    std::string path;
    std::string checksum;
};

struct TerrainReport {
    std::string file;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t tiles = 0;
    std::uint32_t players = 0;
    std::uint64_t seed = 0;
    std::string checksum;
    std::vector<std::pair<std::string_view, std::uint32_t>> ground_counts;
    std::uint32_t morvane_tiles = 0;
    std::uint64_t morvane_total = 0;
    std::uint64_t blossoms = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> start_positions;
    std::uint32_t reachable_tiles = 0;
    bool starts_are_mutually_reachable = false;
    std::uint64_t sprites = 0;
};

struct CheckReport {
    std::string_view status = "ok";
    std::string scene;
    std::string name;
    std::uint32_t format = 0;
    bool simulates = false;
    bool draws = false;
    std::vector<FileReport> files;
    std::string fingerprint;
    std::optional<TerrainReport> terrain;
    std::optional<bool> changed;
};

/// The statistics of an opened scene's map; none without a view and a map.
std::optional<TerrainReport> terrain_report(const engine_scene::handle::LoadedScene& loaded);

/// Compact JSON (keys in declaration order, absent optionals left out), without "\n".
std::string to_json(const CheckReport& report);
/// The "ok" line, the terrain line and the change line, as far as present.
std::string to_prose(const CheckReport& report);

entry::Outcome run(entry::Commands::Check&& args, engine_app::game::Game* game, bool json,
                   entry::Io io);

}  // namespace engine_cli::cmd_check
