/*
 * Runs a demo scenario to a chosen step and stores the result in one of two forms. The run
 * function saves a recipe: the scenario, rate, seed, step and input, together with the checkpoint
 * of the state reached. The run_full function saves the serialized world itself. Both get their
 * world from run_to_step and refuse an unsuitable output path before writing to it, and both
 * report after the write has succeeded.
 */
#include "engine/cli/cmd_save.hpp"

#include <fmt/format.h>

#include "engine/core/file_read.hpp"
#include "engine/core/file_write.hpp"
#include "engine/cli/same_file.hpp"
#include "engine/cli/simulate.hpp"
#include "engine/cli/snapshot.hpp"
#include "engine/cli/tool_common.hpp"
#include "engine/core/text.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/sim/demo.hpp"

namespace engine_cli::cmd_save {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// Prepares the scenario and advances it by the requested number of steps, with no per-step
// comparison. The step is capped first, so an excessive value is refused before the scenario is
// prepared.
Result<simulate::Prepared> run_to_step(const SaveOptions& o) {
    if (o.tick > tool_common::kMaxSteps) return tool_common::beyond_range("tick", o.tick);
    ENGINE_TRY_ASSIGN(simulate::Prepared run, simulate::prepare(o.scenario, o.seed, o.rate, o.input));
    ENGINE_TRY(simulate::advance(run, o.tick, simulate::no_check));
    return run;
}

}  // namespace

entry::Outcome run(const SaveOptions& o, entry::Io io) {
    ENGINE_TRY_ASSIGN(simulate::Prepared run, run_to_step(o));
    const run_record::Checkpoint state = tool_common::checkpoint_of(run.world);
    std::optional<std::string> input;
    // The input field stays empty when no input was given, and the report then shows it as null.
    if (o.input) {
        ENGINE_TRY_ASSIGN(std::string stored, run_record::input_field_for_record(*o.input, o.out));
        input = std::move(stored);
    }
    // The fields are filled by position, so this list must follow the member order of Snapshot.
    // The seed is stored as hex text.
    snapshot::Snapshot s{o.scenario, o.rate, engine_core::checksum::to_hex64(o.seed), o.tick, input, state};
    // Must stay ahead of the save, because a refusal after it would come too late to protect the
    // file.
    ENGINE_TRY(same_file::refuse_input("out", o.out));
    ENGINE_TRY(s.save(o.out));

    nlohmann::json report;
    report["checksum"] = state.checksum.to_hex();
    report["component_values"] = state.component_values;
    report["entity_checksum"] = state.entity_checksum.to_hex();
    report["entity_count"] = state.entity_count;
    report["input"] = input ? nlohmann::json(*input) : nlohmann::json(nullptr);
    report["nan_fields"] = state.nan_fields;
    report["scenario"] = o.scenario;
    report["snapshot"] = o.out.string();
    report["status"] = "saved";
    report["tick"] = o.tick;
    tool_common::print_report(io, o.json, report,
                              fmt::format("saved: {} at step {}, checksum {}, {} entities, into {}\n", o.scenario,
                                          o.tick, state.checksum.to_hex(), state.entity_count,
                                          engine_core::text::display_path(o.out)));
    return true;
}

// Serializes the world through a registry built from its own ECS, then writes the bytes itself
// instead of going through Snapshot.
entry::Outcome run_full(const SaveOptions& o, entry::Io io) {
    ENGINE_TRY_ASSIGN(simulate::Prepared run, run_to_step(o));
    ENGINE_TRY_ASSIGN(engine_ecs::snapshot::SnapshotRegistry registry,
                      engine_sim::demo::snapshot_registry(run.world.ecs));
    ENGINE_TRY_ASSIGN(std::vector<std::uint8_t> bytes, run.world.save_full(registry));
    // The file helpers return a value that tests true on failure, so entering this branch means
    // the directory could not be created.
    if (auto failed = engine_core::files::create_parent(o.out)) {
        return EngineError(ErrorCode::IoWriteFailed, "cannot create " +
                                                         engine_core::text::display_path(failed->directory) + ": " +
                                                         failed->reason);
    }
    ENGINE_TRY(same_file::refuse_input("out", o.out));
    // A view of the buffer, not a copy, so bytes must outlive the write. The explicit length keeps
    // zero bytes in the data from ending it early.
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto failed = engine_core::files::write_file(o.out, data)) {
        return EngineError(ErrorCode::IoWriteFailed,
                           "cannot write the full snapshot " + engine_core::text::display_path(o.out) + ": " + failed->reason());
    }
    // Taken for the report alone; the file has already been written. The world has not been
    // advanced since it was serialized, so the checksum describes the saved step.
    const run_record::Checkpoint state = tool_common::checkpoint_of(run.world);
    nlohmann::json report;
    report["bytes"] = bytes.size();
    report["checksum"] = state.checksum.to_hex();
    report["component_values"] = state.component_values;
    report["entity_checksum"] = state.entity_checksum.to_hex();
    report["entity_count"] = state.entity_count;
    // Tells this report apart from the recipe report, which has no such key.
    report["kind"] = "full";
    report["nan_fields"] = state.nan_fields;
    report["scenario"] = o.scenario;
    report["snapshot"] = o.out.string();
    report["status"] = "saved";
    report["tick"] = o.tick;
    tool_common::print_report(io, o.json, report,
                              fmt::format("saved full: {} at step {}, checksum {}, {} entities, {} bytes, into {}\n",
                                          o.scenario, o.tick, state.checksum.to_hex(), state.entity_count,
                                          bytes.size(), engine_core::text::display_path(o.out)));
    return true;
}

}  // namespace engine_cli::cmd_save
