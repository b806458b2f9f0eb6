/*
 * Advances a prepared simulation to the requested tick and turns its world and schedule into JSON
 * text, sent to the output stream or to a file. The whole report exists in memory before any
 * output begins, so a failed simulation leaves no partial report.
 */
#include "engine/cli/cmd_state.hpp"

#include "engine/cli/same_file.hpp"
#include "engine/cli/simulate.hpp"
#include "engine/cli/tool_common.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/text.hpp"
#include "engine/core/write_hint.hpp"
#include "engine/sim/state.hpp"

namespace engine_cli::cmd_state {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using engine_core::files::DirectoryQuestion;
using engine_core::files::with_write_hint;

Result<void> run(const StateRequest& request, entry::Io io) {
    // The bound is tested first, so an excessive tick is refused before a scenario is prepared or
    // a step is run.
    if (request.tick > tool_common::kMaxSteps) return tool_common::beyond_range("tick", request.tick);
    ENGINE_TRY_ASSIGN(simulate::Prepared run,
                      simulate::prepare(request.scenario, request.seed, request.rate, request.input));
    ENGINE_TRY(simulate::advance(run, request.tick, simulate::no_check));
    std::string text = engine_sim::state::to_json_text(engine_sim::state::report(run.world, run.schedule));
    if (!request.out) {
        io.out << text;
        return {};
    }
    // Comes before the parent directory is created, so a refused path leaves nothing behind on
    // disk.
    ENGINE_TRY(same_file::refuse_input("out", *request.out));
    // The file helpers return a failure value rather than a Result: a filled optional means the
    // step failed.
    if (auto failed = engine_core::files::create_parent(*request.out)) {
        return EngineError(ErrorCode::IoWriteFailed, "cannot create " +
                                                         engine_core::text::display_path(failed->directory) + ": " +
                                                         failed->reason);
    }
    if (auto failed = engine_core::files::write_file(*request.out, text)) {
        return with_write_hint(
            EngineError(ErrorCode::IoWriteFailed,
                        "cannot write " + engine_core::text::display_path(*request.out) + ": " +
                            failed->reason()),
            *request.out, failed->error, DirectoryQuestion::Writable);
    }
    return {};
}

}  // namespace engine_cli::cmd_state
