/*
 * Replays a recorded run and demands that the world agree with the record at each checkpoint. The
 * record is loaded and checked for consistency first, then the simulation is prepared from the
 * record's own scenario, seed and rate and advanced for its tick count. A single cursor, shared
 * between the start check and the per-step callback, tracks the next checkpoint to meet. Once the
 * run ends, the cursor must have passed the whole list before a report is printed.
 */
#include "engine/cli/cmd_replay.hpp"

#include <fmt/format.h>

#include "engine/cli/simulate.hpp"
#include "engine/cli/tool_common.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::cmd_replay {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using run_record::Checkpoint;

// Gives compare and the closing cursor check in run the same error code and hint, so a
// disagreement looks alike wherever it is found.
EngineError mismatch(std::string message) {
    return EngineError(ErrorCode::ReplayMismatch, std::move(message))
        .with_hint("a replay must reproduce its record exactly; if the simulation changed on purpose, record the run "
                   "again and say so in the commit message");
}

// The detail is appended after a colon, so callers pass a clause that starts in lower case and has
// no full stop.
EngineError broken_record(const std::filesystem::path& record, std::string detail) {
    return EngineError(ErrorCode::RecordParseFailed, "this run record is unusable: " + detail)
        .with_file(engine_core::text::display_path(record), 0)
        .with_hint("record the run again with engine play --record");
}

// The option comes without its dashes, because the hint adds them in both places: "seed" gives
// "replay without --seed" and "pass --seed matching it".
EngineError invalid_override(std::string_view option, std::string message) {
    return EngineError(ErrorCode::InvalidArgument, std::move(message))
        .with_hint(fmt::format("replay without --{0} to use the record's own value, or pass --{0} matching it", option));
}

// Works as a cursor over checkpoints sorted by tick. With checkpoints at 10 and 20 and next at 0,
// ticks 1 to 9 return success untouched, tick 10 is compared and moves next to 1, and nothing more
// is compared until tick 20. The fields are checked in a fixed order and the first difference is
// the one reported.
Result<void> compare(const std::vector<Checkpoint>& checkpoints, std::size_t& next, std::uint64_t tick,
                     const engine_sim::world::World& world) {
    // The bounds test has to come first, since next equals the size once the last checkpoint has
    // been met.
    if (next >= checkpoints.size() || checkpoints[next].tick != tick) return {};
    const Checkpoint& want = checkpoints[next];
    // The cursor moves before the comparison, so a checkpoint counts as reached even when it
    // disagrees. The reference taken above still points at the right element.
    ++next;
    const Checkpoint got = tool_common::checkpoint_of(world);
    const std::uint64_t step = want.tick;
    if (want.checksum != got.checksum) {
        return mismatch(fmt::format("at step {} the record expects checksum {} but this run produced {}; everything "
                                    "after this step is a consequence, so this is the step to look at",
                                    step, want.checksum.to_hex(), got.checksum.to_hex()));
    }
    if (want.entity_checksum != got.entity_checksum) {
        return mismatch(fmt::format("at step {} the record expects entity checksum {} but this run produced {}", step,
                                    want.entity_checksum.to_hex(), got.entity_checksum.to_hex()));
    }
    if (want.entity_count != got.entity_count) {
        return mismatch(fmt::format("at step {} the record expects {} entities but this run has {}", step,
                                    want.entity_count, got.entity_count));
    }
    if (want.component_values != got.component_values) {
        return mismatch(fmt::format("at step {} the record expects {} component values but this run mixed {}", step,
                                    want.component_values, got.component_values));
    }
    // Reached only when both checksums and both counts agree, so this message means the NaN count
    // alone differs.
    if (want.nan_fields != got.nan_fields) {
        return mismatch(fmt::format("at step {} the record expects {} NaN fields but this run has {}", step,
                                    want.nan_fields, got.nan_fields));
    }
    return {};
}

namespace {

// The record's checkpoint steps against the ones its ticks and interval imply,
// counted first and then walked one index at a time.
Result<void> check_checkpoint_ticks(const ReplayOptions& o, const run_record::RunRecord& r) {
    const std::uint64_t expected = run_record::expected_checkpoint_count(r.ticks, r.checkpoint_every);
    const std::uint64_t found = r.checkpoints.size();
    std::string detail;
    // An empty detail stands for agreement. Equal counts also mean that each index walked below
    // has both a recorded and an expected step.
    if (expected != found) {
        detail = fmt::format("expected {} checkpoints for {} steps at checkpoint_every {}, but found {}", expected,
                             r.ticks, r.checkpoint_every, found);
    } else {
        for (std::uint64_t i = 0; i < found; ++i) {
            std::uint64_t want = run_record::expected_checkpoint_tick(i, r.ticks, r.checkpoint_every);
            if (r.checkpoints[i].tick != want) {
                detail = fmt::format(
                    "checkpoint {} should be at step {} for checkpoint_every {} over {} steps, but the record has it at "
                    "step {}",
                    i, want, r.checkpoint_every, r.ticks, r.checkpoints[i].tick);
                // The first misplaced checkpoint is enough to reject the record, and stopping
                // keeps its message from being overwritten by a later one.
                break;
            }
        }
    }
    if (detail.empty()) return {};
    return broken_record(o.record, "the checkpoints do not match the record's own ticks and checkpoint_every: " + detail);
}

}  // namespace

// Rejects a bad record or a conflicting option before simulating, so an error from that stage is
// never mistaken for a determinism failure.
entry::Outcome run(const ReplayOptions& o, entry::Io io) {
    ENGINE_TRY_ASSIGN(run_record::RunRecord r, run_record::RunRecord::load(o.record));
    // The calls to back() further down need at least one checkpoint, so this test must stay ahead
    // of them.
    if (r.checkpoints.empty()) {
        return EngineError(ErrorCode::RecordParseFailed,
                           "this run record holds no checkpoint at all, so replaying it would compare nothing")
            .with_file(engine_core::text::display_path(o.record), 0)
            .with_hint("record a run again with engine play --record");
    }
    // The tick count comes from the file and decides how long the simulation runs, so it is capped
    // before any work is based on it.
    if (r.ticks > tool_common::kMaxSteps) {
        return broken_record(o.record, fmt::format("this record claims {} steps, beyond the accepted range 0..={}; that "
                                                   "many steps would never finish, which is itself a sign the file is "
                                                   "corrupt",
                                                   r.ticks, tool_common::kMaxSteps));
    }
    // The scenario, seed and rate options are assertions about the record, not replacements: a
    // differing value is an error, and the simulation is prepared from the record's values either
    // way.
    if (o.scenario && *o.scenario != r.scenario) {
        return invalid_override("scenario", "the record was made with scenario " + engine_core::text::quoted(r.scenario) +
                                                ", but scenario " + engine_core::text::quoted(*o.scenario) +
                                                " was asked for");
    }
    // The seed is stored as hex text and compared as a number. Messages print it padded to 16
    // digits, so 42 appears as 0x000000000000002a.
    ENGINE_TRY_ASSIGN(std::uint64_t seed, engine_core::checksum::from_hex64(r.seed));
    if (o.seed && *o.seed != seed) {
        return invalid_override("seed", fmt::format("the record was made with seed 0x{:016x}, but seed 0x{:016x} was "
                                                    "asked for",
                                                    seed, *o.seed));
    }
    if (o.rate && *o.rate != r.tick_rate_hz) {
        return invalid_override("rate", fmt::format("the record was made at a rate of {} hz, but a rate of {} hz was "
                                                    "asked for",
                                                    r.tick_rate_hz, *o.rate));
    }
    for (std::size_t i = 1; i < r.checkpoints.size(); ++i) {
        // Equal steps are refused too. For steps 0, 10, 10 the test fails at i = 2, since compare
        // meets one checkpoint per call and the second 10 could be left waiting.
        if (r.checkpoints[i].tick <= r.checkpoints[i - 1].tick) {
            return broken_record(o.record, fmt::format("the checkpoints are not in rising order: step {} follows step {}",
                                                       r.checkpoints[i].tick, r.checkpoints[i - 1].tick));
        }
    }
    // The steps are known to rise by now, so the last one is the largest and checking it covers
    // the whole list.
    if (r.checkpoints.back().tick > r.ticks) {
        return broken_record(o.record, fmt::format("there is a checkpoint at step {}, but the record says the run was "
                                                   "only {} steps long",
                                                   r.checkpoints.back().tick, r.ticks));
    }
    ENGINE_TRY(check_checkpoint_ticks(o, r));

    // Unlike the options above, an input path given by the caller takes the place of the record's
    // path without being compared with it.
    std::optional<std::filesystem::path> input = o.input ? o.input : r.input_path(o.record);
    ENGINE_TRY_ASSIGN(simulate::Prepared run, simulate::prepare(r.scenario, seed, r.tick_rate_hz, input));
    std::size_t next = 0;
    // Meets a checkpoint at the starting tick, before the simulation has taken a step.
    ENGINE_TRY(compare(r.checkpoints, next, run.world.tick, run.world));
    // The cursor is captured by reference, so it carries on from the call above and still holds
    // its final position after the run.
    ENGINE_TRY(simulate::advance(run, r.ticks, [&](std::uint64_t tick, simulate::Prepared& p) {
        return compare(r.checkpoints, next, tick, p.world);
    }));
    // A checkpoint that is never met stops the cursor, and the later ones then go unmatched as
    // well. Without this test such a run would be reported as identical.
    if (next != r.checkpoints.size()) {
        return mismatch(fmt::format("only {} of this record's {} checkpoints were reached in {} steps", next,
                                    r.checkpoints.size(), r.ticks));
    }
    const std::uint64_t distinct = run_record::distinct_entity_checksums(r.checkpoints);
    // The required number itself is enough: with 3 required, 3 distinct checksums pass and 2 fail.
    // Without the option the count is still reported but not enforced.
    if (o.require_distinct && distinct < *o.require_distinct) {
        return EngineError(ErrorCode::RunTooStill,
                           fmt::format("the replay agreed, but only {} distinct entity checksums appear among {} "
                                       "checkpoints, fewer than the {} required: a run in which the world does not "
                                       "change agrees with itself and proves nothing",
                                       distinct, r.checkpoints.size(), *o.require_distinct))
            .with_hint("look at the simulation, not at the replay: this record would pass a determinism check while "
                       "showing nothing");
    }
    // All checkpoints have matched by now, so the recorded values are also the values this run
    // produced.
    const Checkpoint& last = r.checkpoints.back();
    nlohmann::json report;
    report["checkpoints"] = r.checkpoints.size();
    report["component_values"] = last.component_values;
    report["distinct_entity_checksums"] = distinct;
    report["entity_count"] = last.entity_count;
    report["final_checksum"] = last.checksum.to_hex();
    report["final_entity_checksum"] = last.entity_checksum.to_hex();
    report["nan_fields"] = last.nan_fields;
    report["record"] = o.record.string();
    report["scenario"] = r.scenario;
    report["status"] = "identical";
    report["ticks"] = r.ticks;
    tool_common::print_report(
        io, o.json, report,
        fmt::format("identical: {} steps of {}, checksum {}, {} of {} checkpoints with a distinct entity checksum\n",
                    r.ticks, r.scenario, last.checksum.to_hex(), distinct, r.checkpoints.size()));
    return true;
}

}  // namespace engine_cli::cmd_replay
