/*
 * Plays a scene without a window, either as a built-in demo or through a game, and reports its
 * checksums. A request is checked first, then the scene and world are prepared, and then every
 * output path is checked before anything is written. While the world advances, a callback collects
 * checkpoints and writes the snapshots that are due. The optional run record and the report are
 * both made from those checkpoints at the end. The snapshot list has to be sorted, because its
 * largest entry is read from the back and due steps are found by binary search.
 */
#include "engine/cli/cmd_play.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "engine/app/game.hpp"
#include "engine/cli/args.hpp"
#include "engine/cli/cmd_pictures.hpp"
#include "engine/cli/run_record.hpp"
#include "engine/cli/same_file.hpp"
#include "engine/cli/simulate.hpp"
#include "engine/cli/tool_common.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/text.hpp"
#include "engine/scene/handle.hpp"
#include "engine/sim/state.hpp"

namespace engine_cli::cmd_play {

namespace fs = std::filesystem;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// Text made only of blanks comes back empty, which parse_snapshots then skips.
std::string trim(std::string_view text) {
    const char* space = " \t\r\n\f\v";
    std::size_t start = text.find_first_not_of(space);
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(space);
    return std::string(text.substr(start, end - start + 1));
}

// Puts the text in quotes and sets a backslash before each quote or backslash inside it, so a"b is
// shown as "a\"b". Other characters pass unchanged.
std::string escape_quotes(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A game run finds its map through the scene's view, or takes the game's built-in one.
Result<simulate::Prepared> prepare(const PlayRequest& r, const engine_scene::handle::SceneAndRoots& loaded) {
    // Without a game the scenario name decides what is built, and the scene's view plays no part
    // in it.
    if (r.game == nullptr) return simulate::prepare(r.scenario, r.seed, r.rate, r.input);
    std::optional<engine_assets::terrain::Terrain> map;
    if (loaded.scene.view) {
        // Once the scene has a view, a terrain that cannot be resolved or loaded ends the run;
        // there is no fall back to the built-in map.
        ENGINE_TRY_ASSIGN(fs::path path, loaded.roots.resolve(loaded.scene.view->terrain));
        ENGINE_TRY_ASSIGN(map, engine_assets::terrain::Terrain::load_text(path));
    } else {
        ENGINE_TRY_ASSIGN(map, engine_assets::terrain::Terrain::parse_text(r.game->default_map_text(), "<built in>"));
    }
    return simulate::prepare_game(*r.game, *map, r.seed, r.rate, r.input);
}

std::string snapshot_name(std::uint64_t tick) { return fmt::format("tick-{:06}.json", tick); }

}  // namespace

// Cuts the text at commas, trims each piece and skips the empty ones, so "10, 0,,10" gives 0 and
// 10, and an empty text gives an empty list. The first piece that is not a number fails the whole
// list.
Result<std::vector<std::uint64_t>> parse_snapshots(std::string_view text) {
    std::vector<std::uint64_t> steps;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string piece = trim(text.substr(start, end - start));
        start = end + 1;
        if (!piece.empty()) {
            auto read = args::read_decimal(piece, UINT64_MAX);
            // read_decimal gives either the number or a string with the reason for refusing it, so
            // holding a string means failure.
            if (const auto* reason = std::get_if<std::string>(&read)) {
                std::string why = piece == "+" ? std::string("invalid digit found in string") : *reason;
                return EngineError(ErrorCode::InvalidArgument, "--snapshot takes step numbers separated by commas, "
                                                               "but " + escape_quotes(piece) + " is not one: " + why)
                    .with_hint("for example: --snapshot 0,10,120");
            }
            steps.push_back(std::get<std::uint64_t>(read));
        }
        if (end == text.size()) break;
    }
    std::sort(steps.begin(), steps.end());
    // unique only removes neighbours that are equal, so the sort has to come first.
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

// Makes the directory, writes the state as JSON and then, if the scene has terrain to draw, the
// picture. A later failure does not remove what was already written, so a failed picture leaves
// its JSON file behind.
Result<SnapshotPaths> write_snapshot(const SnapshotContext& context, const engine_sim::world::World& world,
                                     const engine_sim::schedule::Schedule& schedule, entry::Io io) {
    std::error_code ec;
    // A directory that already exists is not an error here, so each snapshot of a run can make
    // this call.
    fs::create_directories(context.directory, ec);
    if (ec) {
        return EngineError(ErrorCode::IoWriteFailed, "cannot create the snapshot directory " +
                                                         engine_core::text::display_path(context.directory) + ": " +
                                                         ec.message());
    }
    fs::path json_path = context.directory / snapshot_name(world.tick);
    std::string text = engine_sim::state::to_json_text(engine_sim::state::report(world, schedule));
    // write_file hands back something only when it failed, so the true branch is the error path.
    if (auto failed = engine_core::files::write_file(json_path, text)) {
        return EngineError(ErrorCode::IoWriteFailed,
                           "cannot write the snapshot " + engine_core::text::display_path(json_path) + ": " + failed->reason());
    }
    SnapshotPaths paths{engine_core::text::display_path(json_path), std::nullopt};
    if (context.draws_terrain) {
        ENGINE_TRY_ASSIGN(paths.picture, cmd_pictures::write_tick_picture(context, world));
    }
    return paths;
}

Result<void> run(const PlayRequest& r, entry::Io io) {
    if (r.ticks > tool_common::kMaxSteps) return tool_common::beyond_range("ticks", r.ticks);
    // The list is ascending, so its last entry is the largest. A snapshot at the final step is
    // allowed: with 600 steps, 600 passes and 601 is refused.
    if (!r.snapshots.empty() && r.snapshots.back() > r.ticks) {
        return EngineError(ErrorCode::InvalidArgument, "a snapshot was asked for at step " +
                                                           std::to_string(r.snapshots.back()) +
                                                           ", but the run is only " + std::to_string(r.ticks) +
                                                           " steps long")
            .with_hint("raise --ticks or lower the largest --snapshot");
    }
    if (r.record && r.game != nullptr) {
        return EngineError(ErrorCode::InvalidArgument,
                           "--record writes a run record for `engine replay`, which rebuilds a built in demo, and "
                           "this scene is played by the game " + r.scenario)
            .with_hint("play a match with `<game> match`, which reports its own checksum");
    }
    ENGINE_TRY_ASSIGN(auto loaded, engine_scene::handle::load_scene_only(r.scene, r.mods));
    ENGINE_TRY_ASSIGN(simulate::Prepared run, prepare(r, loaded));

    SnapshotContext context{r.snapshot_dir, r.scene, r.mods, r.game, loaded.scene.view.has_value()};
    // Every input is read by now: no output of the run may be one of them, and no
    // two outputs may be one file.
    std::vector<same_file::Output> outputs;
    for (std::uint64_t t : r.snapshots) {
        // The names come from the same functions the writers use; a name built differently there
        // would escape this check.
        outputs.push_back({"snapshot-dir", r.snapshot_dir / snapshot_name(t)});
        if (context.draws_terrain) {
            outputs.push_back(
                {"snapshot-dir", r.snapshot_dir / cmd_pictures::tick_picture_name(t)});
        }
    }
    if (r.record) outputs.push_back({"record", *r.record});
    ENGINE_TRY(same_file::refuse_unsafe_outputs(outputs));
    // The starting state is the first checkpoint, so the list is never empty and back() below is
    // valid even for a run of 0 steps.
    std::vector<run_record::Checkpoint> checkpoints{tool_common::checkpoint_of(run.world)};
    std::vector<std::string> snapshot_paths;
    std::vector<std::string> picture_paths;
    auto snapshot_due = [&](std::uint64_t t) { return std::binary_search(r.snapshots.begin(), r.snapshots.end(), t); };
    // Keeps the paths as they are written so the report can list them; a failed snapshot returns
    // its error instead of being skipped.
    auto take_snapshot = [&](simulate::Prepared& p) -> Result<void> {
        ENGINE_TRY_ASSIGN(SnapshotPaths written, write_snapshot(context, p.world, p.schedule, io));
        snapshot_paths.push_back(written.json);
        if (written.picture) picture_paths.push_back(*written.picture);
        return {};
    };
    // A snapshot of the starting state has to be taken before advance changes the world.
    if (snapshot_due(run.world.tick)) ENGINE_TRY(take_snapshot(run));

    // An interval of 0 is treated as 1, which also keeps the remainder below from dividing by
    // zero.
    const std::uint64_t every = r.checkpoint_every == 0 ? 1 : r.checkpoint_every;
    ENGINE_TRY(simulate::advance(run, r.ticks, [&](std::uint64_t t, simulate::Prepared& p) -> Result<void> {
        // The final step gets a checkpoint even off the interval: 250 steps at every 100 give
        // checkpoints at 0, 100, 200 and 250. The single condition keeps a final step on the
        // interval from being added twice.
        if (t % every == 0 || t == r.ticks) checkpoints.push_back(tool_common::checkpoint_of(p.world));
        if (snapshot_due(t)) ENGINE_TRY(take_snapshot(p));
        return {};
    }));

    const run_record::Checkpoint& last = checkpoints.back();
    const std::uint64_t distinct = run_record::distinct_entity_checksums(checkpoints);
    std::optional<std::uint64_t> unused_from;
    // Steps count from 0, so a run of 600 applies commands for steps 0 to 599 and one at step 600
    // already comes too late.
    if (!run.input.records.empty() && run.input.records.back().tick >= r.ticks) {
        unused_from = run.input.records.back().tick;
        io.err << "warning: the recording holds a command at step " << *unused_from << ", at or beyond this run's "
               << r.ticks << " steps; it was never applied\n";
    }
    if (r.record) {
        run_record::RunRecord record;
        if (r.input) {
            ENGINE_TRY_ASSIGN(std::string stored, run_record::input_field_for_record(*r.input, *r.record));
            record.input = std::move(stored);
        }
        record.scenario = r.scenario;
        record.tick_rate_hz = r.rate;
        record.seed = engine_core::checksum::to_hex64(r.seed);
        record.ticks = r.ticks;
        // Stores the interval really used, so a requested 0 is recorded as 1 and matches the
        // checkpoints beside it.
        record.checkpoint_every = every;
        record.checkpoints = checkpoints;
        ENGINE_TRY(record.save(*r.record));
    }

    // Plain nlohmann::json sorts its keys by name, so the order of these assignments does not
    // affect the output.
    nlohmann::json report;
    report["checkpoints"] = checkpoints.size();
    report["component_values"] = last.component_values;
    report["distinct_entity_checksums"] = distinct;
    report["entity_count"] = last.entity_count;
    report["final_checksum"] = last.checksum.to_hex();
    report["final_entity_checksum"] = last.entity_checksum.to_hex();
    report["nan_fields"] = last.nan_fields;
    report["pictures"] = picture_paths;
    // The key stays in the report without a record and holds null, so readers can rely on finding
    // it.
    report["record"] = r.record ? nlohmann::json(r.record->string()) : nlohmann::json(nullptr);
    report["scenario"] = r.scenario;
    report["snapshots"] = snapshot_paths;
    report["status"] = "played";
    report["ticks"] = r.ticks;
    report["unused_recording_from_tick"] = unused_from ? nlohmann::json(*unused_from) : nlohmann::json(nullptr);
    std::string prose = fmt::format(
        "played: {} for {} steps, checksum {}, {} entities, {} of {} checkpoints with a distinct entity checksum\n",
        r.scenario, r.ticks, last.checksum.to_hex(), last.entity_count, distinct, checkpoints.size());
    for (const std::string& p : snapshot_paths) prose += "snapshot: " + p + "\n";
    for (const std::string& p : picture_paths) prose += "picture: " + p + "\n";
    tool_common::print_report(io, r.json, report, prose);
    return {};
}

}  // namespace engine_cli::cmd_play
