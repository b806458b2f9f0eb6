/*
 * Opens a scene through a SceneHandle, copies what it finds into a plain CheckReport and prints
 * that as JSON or prose. run fills the report from three sources: terrain_report counts over the
 * loaded map, the scene supplies its own properties, and the watcher's fingerprint supplies the
 * file list. The two formatters read only the report, so a new figure has to be stored there
 * first.
 */
#include "engine/cli/cmd_check.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cli/json_out.hpp"
#include "engine/core/text.hpp"
#include "engine/render/headless.hpp"

namespace engine_cli::cmd_check {

using engine_core::text::display_path;

std::optional<TerrainReport> terrain_report(const engine_scene::handle::LoadedScene& loaded) {
    // Both parts are needed: the figures come from the terrain, and the sprite count further down
    // dereferences the view.
    if (!loaded.scene.view || !loaded.terrain) return std::nullopt;
    const engine_assets::terrain::Terrain& t = *loaded.terrain;
    TerrainReport r;
    r.file = loaded.map ? display_path(*loaded.map) : std::string();
    r.width = t.width();
    r.height = t.height();
    r.tiles = t.width() * t.height();
    r.players = t.players();
    r.seed = t.seed();
    r.checksum = t.checksum().to_hex();
    std::array<std::uint32_t, engine_assets::terrain::kGroundKindCount> counts{};
    for (engine_assets::terrain::Ground g : t.ground()) {
        const auto kind = static_cast<std::size_t>(g);
        // Ground values index the array directly, so one outside the known kinds is left out of
        // the counts instead of writing past the end.
        if (kind < counts.size()) ++counts[kind];
    }
    // Goes through the fixed list of kinds rather than the map's own tiles, so a kind the map
    // lacks is still listed, with count 0, and the order is the same for every map.
    for (engine_assets::terrain::Ground g : engine_assets::terrain::kAllGrounds) {
        r.ground_counts.emplace_back(engine_assets::terrain::ground_word(g),
                                     counts[static_cast<std::size_t>(g)]);
    }
    r.morvane_tiles = static_cast<std::uint32_t>(t.morvane_tile_count());
    r.morvane_total = t.morvane_total();
    r.blossoms = t.blossoms().size();
    const std::uint64_t tiles = static_cast<std::uint64_t>(t.width()) * t.height();
    for (std::uint32_t start : t.starts()) {
        // A start is a row-by-row tile index: on a map 5 wide, 13 becomes x = 13 % 5 = 3, y = 13 /
        // 5 = 2. An index past the last tile is dropped, so the list can be shorter than starts().
        // With a width of 0 no index passes the test, so the division is never reached.
        if (start < tiles) r.start_positions.emplace_back(start % t.width(), start / t.width());
    }
    r.reachable_tiles = t.reachable_tiles();
    r.starts_are_mutually_reachable = t.starts_are_mutually_reachable();
    r.sprites = engine_render::headless::terrain_sprite_count(t, *loaded.scene.view);
    return r;
}

std::string to_json(const CheckReport& r) {
    // The ordered variant keeps keys as inserted; the plain json type would sort them by name. The
    // order of the assignments below is therefore the order in the output.
    nlohmann::ordered_json o;
    o["status"] = r.status;
    o["scene"] = r.scene;
    o["name"] = r.name;
    o["format"] = r.format;
    o["simulates"] = r.simulates;
    o["draws"] = r.draws;
    o["files"] = nlohmann::ordered_json::array();
    for (const FileReport& f : r.files) {
        nlohmann::ordered_json file;
        file["path"] = f.path;
        file["checksum"] = f.checksum;
        o["files"].push_back(std::move(file));
    }
    o["fingerprint"] = r.fingerprint;
    if (r.terrain) {
        const TerrainReport& t = *r.terrain;
        nlohmann::ordered_json j;
        j["file"] = t.file;
        j["width"] = t.width;
        j["height"] = t.height;
        j["tiles"] = t.tiles;
        j["players"] = t.players;
        j["seed"] = t.seed;
        j["checksum"] = t.checksum;
        j["ground_counts"] = nlohmann::ordered_json::array();
        for (const auto& [kind, count] : t.ground_counts) {
            // Each pair becomes a two-element array, kind first and then count, not an object.
            j["ground_counts"].push_back(nlohmann::ordered_json::array({kind, count}));
        }
        j["morvane_tiles"] = t.morvane_tiles;
        j["morvane_total"] = t.morvane_total;
        j["blossoms"] = t.blossoms;
        j["start_positions"] = nlohmann::ordered_json::array();
        for (const auto& [x, y] : t.start_positions) {
            j["start_positions"].push_back(nlohmann::ordered_json::array({x, y}));
        }
        j["reachable_tiles"] = t.reachable_tiles;
        j["starts_are_mutually_reachable"] = t.starts_are_mutually_reachable;
        j["sprites"] = t.sprites;
        o["terrain"] = std::move(j);
    }
    // Tests whether an answer exists, not what it is: a stored false is still written, and the key
    // is missing only when no comparison was asked for.
    if (r.changed) o["changed"] = *r.changed;
    return json_out::compact(o);
}

std::string to_prose(const CheckReport& r) {
    std::string text = fmt::format("ok: {} ({})\n", r.name, r.fingerprint);
    if (r.terrain) {
        const TerrainReport& t = *r.terrain;
        text += fmt::format("  terrain {}x{} = {} tiles, {} reachable, {} sprites\n", t.width,
                            t.height, t.tiles, t.reachable_tiles, t.sprites);
    }
    if (r.changed)
        text += fmt::format("  changed since the given fingerprint: {}\n",
                            *r.changed ? "true" : "false");
    return text;
}

entry::Outcome run(entry::Commands::Check&& a, engine_app::game::Game*, bool json, entry::Io io) {
    ENGINE_TRY_ASSIGN(engine_scene::handle::SceneHandle handle,
                      engine_scene::handle::SceneHandle::open(a.scene, a.mods));
    CheckReport report;
    report.terrain = terrain_report(handle.loaded);
    // Without an earlier fingerprint the field stays empty, which both formatters show by leaving
    // the change out. A comparison that fails ends the command before anything is printed.
    if (a.since) {
        ENGINE_TRY_ASSIGN(bool changed, handle.changed_since_hex(*a.since));
        report.changed = changed;
    }
    const engine_scene::format::Scene& scene = handle.loaded.scene;
    report.scene = display_path(a.scene);
    report.name = scene.name;
    report.format = scene.format;
    report.simulates = scene.simulation.has_value();
    report.draws = scene.view.has_value();
    const engine_assets::fingerprint::Fingerprint& print = handle.watcher.fingerprint();
    for (const engine_assets::fingerprint::FileEntry& f : print.files) {
        report.files.push_back(FileReport{display_path(f.path), f.checksum.to_hex()});
    }
    report.fingerprint = print.to_hex();
    // to_json leaves its line open, so the line feed is added here; to_prose already ends each of
    // its lines.
    io.out << (json ? to_json(report) + "\n" : to_prose(report));
    return true;
}

}  // namespace engine_cli::cmd_check
