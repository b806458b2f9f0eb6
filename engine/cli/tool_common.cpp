/*
 * Builds the range error, the world checkpoint and the final output for simulation tools; each
 * function stands alone and keeps no state between calls.
 */
#include "engine/cli/tool_common.hpp"

#include "engine/cli/json_out.hpp"
#include "engine/sim/checksum.hpp"

namespace engine_cli::tool_common {

// Only builds the error; comparing the value with kMaxSteps is left to the caller.
engine_core::EngineError beyond_range(std::string_view option, std::uint64_t value) {
    return engine_core::EngineError(engine_core::ErrorCode::InvalidArgument,
                                    "--" + std::string(option) + " " + std::to_string(value) +
                                        " is beyond the accepted range 0..=" + std::to_string(kMaxSteps))
        .with_hint("check the value for a typo; a run this long was never intended");
}

run_record::Checkpoint checkpoint_of(const engine_sim::world::World& world) {
    engine_sim::checksum::ChecksumReport r = engine_sim::checksum::checksum(world);
    return run_record::Checkpoint{world.tick, r.checksum, r.entity_checksum, r.entity_count, r.component_values,
                                  r.nan_fields};
}

void print_report(entry::Io io, bool json, const nlohmann::json& report, const std::string& prose) {
    if (json) {
        io.out << json_out::compact(report) << '\n';
    } else {
        // Prose goes out as it stands, so it has to bring its own final newline, while the JSON
        // branch adds one.
        io.out << prose;
    }
}

}  // namespace engine_cli::tool_common
