/*
 * Resumes a saved world and steps it further, then reports where it resumed and where it stopped.
 * run handles a snapshot that is a recipe: it rebuilds the world from scenario, seed and input,
 * replays to the stored step and compares the result with the stored checkpoint before going on.
 * run_full reads the whole world state from the file instead, so it replays nothing. Both refuse
 * step counts above kMaxSteps and report through print_report.
 */
#include "engine/cli/cmd_load.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/cli/simulate.hpp"
#include "engine/cli/snapshot.hpp"
#include "engine/cli/tool_common.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/text.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/sim/demo.hpp"

namespace engine_cli::cmd_load {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// A snapshot resumes at a step the command line could have reached; a larger one
// was edited or damaged, and continuing from it would run towards the end of the
// step counter.
Result<void> refuse_stored_step(std::string_view form, const std::filesystem::path& path,
                                std::uint64_t tick, std::string_view save_command) {
    if (tick <= tool_common::kMaxSteps) return {};
    return EngineError(
               ErrorCode::RecordParseFailed,
               fmt::format(
                   "this {} claims step {}, beyond the accepted range 0..={}; that many steps "
                   "would never finish, which is itself a sign the file is corrupt",
                   form, tick, tool_common::kMaxSteps))
        .with_file(engine_core::text::display_path(path), 0)
        .with_hint(fmt::format("take the snapshot again with {}", save_command));
}

// The fields of the stored state that the rebuilt world does not match, beyond the
// checksum the message shows anyway: an edited count leaves both checksums equal,
// and the message would otherwise name no difference at all.
std::string differing_fields(const run_record::Checkpoint& stored,
                             const run_record::Checkpoint& rebuilt) {
    std::string listed;
    // Generic over the value type, because the checksum is passed as hex text and the other fields
    // as they are.
    auto note = [&](std::string_view field, const auto& in_snapshot, const auto& in_world) {
        if (in_snapshot == in_world) return;
        listed += listed.empty() ? ": " : ", ";
        listed += fmt::format("{} is {} in the snapshot but {} in the rebuilt world", field,
                              in_snapshot, in_world);
    };
    note("tick", stored.tick, rebuilt.tick);
    note("entity_checksum", stored.entity_checksum.to_hex(), rebuilt.entity_checksum.to_hex());
    note("entity_count", stored.entity_count, rebuilt.entity_count);
    note("component_values", stored.component_values, rebuilt.component_values);
    note("nan_fields", stored.nan_fields, rebuilt.nan_fields);
    return listed;
}

}  // namespace

entry::Outcome run(const LoadOptions& o, entry::Io io) {
    ENGINE_TRY_ASSIGN(snapshot::Snapshot s, snapshot::Snapshot::load(o.snapshot));
    // Has to come before the replay below, which runs as many steps as the file claims.
    ENGINE_TRY(refuse_stored_step("snapshot", o.snapshot, s.tick, "engine save"));
    if (o.ticks > tool_common::kMaxSteps) return tool_common::beyond_range("ticks", o.ticks);
    ENGINE_TRY_ASSIGN(std::uint64_t seed, engine_core::checksum::from_hex64(s.seed));
    // An input given on the command line takes precedence over the one the snapshot names. The
    // snapshot's own is looked up with the snapshot's path, and with neither the value stays
    // empty.
    std::optional<std::filesystem::path> input = o.input ? o.input : s.input_path(o.snapshot);
    ENGINE_TRY_ASSIGN(simulate::Prepared run, simulate::prepare(s.scenario, seed, s.tick_rate_hz, input));
    // Replays from the start of the prepared run to the stored step, so resuming at step 1000
    // costs 1000 steps before the first new one.
    ENGINE_TRY(simulate::advance(run, s.tick, simulate::no_check));
    const run_record::Checkpoint rebuilt = tool_common::checkpoint_of(run.world);
    // Compares whole checkpoints, not just checksums, so an edited count is refused too. The check
    // has to sit between the two advances: after the second one the world is no longer at the
    // stored step.
    if (rebuilt != s.state) {
        return EngineError(
                   ErrorCode::ReplayMismatch,
                   fmt::format("the snapshot was taken at step {} with checksum {}, but rebuilding "
                               "it from its seed and recording produced {}; the recipe does not "
                               "lead back to the world it names{}",
                               s.tick, s.state.checksum.to_hex(), rebuilt.checksum.to_hex(),
                               differing_fields(s.state, rebuilt)))
            .with_hint(
                "take the snapshot again with engine save, or check the recording it "
                "names; a snapshot that no longer rebuilds its world cannot be resumed "
                "from");
    }
    ENGINE_TRY(simulate::advance(run, o.ticks, simulate::no_check));
    // Taken again after the extra steps; rebuilt still describes the resume point. With 0 ticks
    // the two are equal.
    const run_record::Checkpoint now = tool_common::checkpoint_of(run.world);
    nlohmann::json report;
    report["checksum"] = now.checksum.to_hex();
    report["component_values"] = now.component_values;
    report["continued"] = o.ticks;
    report["entity_checksum"] = now.entity_checksum.to_hex();
    report["entity_count"] = now.entity_count;
    report["nan_fields"] = now.nan_fields;
    report["resumed_at"] = s.tick;
    report["resumed_checksum"] = s.state.checksum.to_hex();
    report["scenario"] = s.scenario;
    report["snapshot"] = o.snapshot.string();
    report["status"] = "loaded";
    report["tick"] = now.tick;
    tool_common::print_report(
        io, o.json, report,
        fmt::format("loaded: {} resumed at step {}, continued {} steps to step {}, checksum {}, {} entities\n",
                    s.scenario, s.tick, o.ticks, now.tick, now.checksum.to_hex(), now.entity_count));
    return true;
}

// Works from the stored state alone, so there is no recipe to check it against; the checkpoint
// taken after loading serves only as the resume point in the report.
entry::Outcome run_full(const LoadOptions& o, entry::Io io) {
    if (o.ticks > tool_common::kMaxSteps) return tool_common::beyond_range("ticks", o.ticks);
    // The read is bounded by kFullSnapshot, and a failed read becomes an error that names the file
    // and the command that writes one.
    const auto bytes = engine_core::files::read_file(o.snapshot, engine_core::files::bounds::kFullSnapshot);
    if (!bytes.ok()) {
        return engine_core::files::read_error("the full snapshot", o.snapshot, bytes)
            .with_hint("engine save --full writes one with --out");
    }
    ENGINE_TRY_ASSIGN(engine_core::time::TickRate rate, engine_core::time::TickRate::create(60));
    // The rate of 60 and the seed 0 only serve to construct a world for load_full to read into.
    // The registry is made from this world's ecs, so the world has to exist first and the registry
    // has to be ready before the load.
    engine_sim::world::World world(rate, 0);
    ENGINE_TRY_ASSIGN(engine_ecs::snapshot::SnapshotRegistry registry, engine_sim::demo::snapshot_registry(world.ecs));
    const std::string& data = bytes.bytes;
    // Views the bytes of the string without copying them, so bytes has to outlive the call.
    ENGINE_TRY(world.load_full(registry, std::span<const std::uint8_t>(
                                             reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
    // The step is known only once the file has been read into the world, so this check follows the
    // load, but still precedes any stepping.
    ENGINE_TRY(refuse_stored_step("full snapshot", o.snapshot, world.tick, "engine save --full"));
    const run_record::Checkpoint resumed = tool_common::checkpoint_of(world);
    ENGINE_TRY_ASSIGN(engine_sim::schedule::Schedule schedule, engine_sim::demo::schedule());
    engine_sim::events::EventLog events{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};
    // o.ticks was bounded at the top, so the loop ends after at most kMaxSteps steps. One event
    // log is shared by all of them, and nothing from it goes into the report.
    for (std::uint64_t i = 0; i < o.ticks; ++i) engine_sim::schedule::step(world, schedule, {}, events);
    const run_record::Checkpoint now = tool_common::checkpoint_of(world);
    nlohmann::json report;
    report["checksum"] = now.checksum.to_hex();
    report["component_values"] = now.component_values;
    report["continued"] = o.ticks;
    report["entity_checksum"] = now.entity_checksum.to_hex();
    report["entity_count"] = now.entity_count;
    // Tells this report apart from the one run writes, which has no kind but names its scenario.
    report["kind"] = "full";
    report["nan_fields"] = now.nan_fields;
    // Taken from the checkpoint made before the loop, since world.tick has moved on by now:
    // resuming at 100 with 20 ticks reports 100 here and the later step under tick.
    report["resumed_at"] = resumed.tick;
    report["resumed_checksum"] = resumed.checksum.to_hex();
    report["snapshot"] = o.snapshot.string();
    report["status"] = "loaded";
    report["tick"] = now.tick;
    tool_common::print_report(
        io, o.json, report,
        fmt::format("loaded full: resumed at step {}, continued {} steps to step {}, checksum {}, {} entities\n",
                    resumed.tick, o.ticks, now.tick, now.checksum.to_hex(), now.entity_count));
    return true;
}

}  // namespace engine_cli::cmd_load
