/*
 * Saves a simulation checkpoint as JSON, with the scenario, rate and seed it belongs to and an
 * optional input recording, and loads it again. `render` and `read_snapshot` are the two halves of
 * the format and must agree on the field names, since an unknown name is refused and a missing one
 * fails unless it is `input`. `load` wraps reading and decoding errors with the path, and
 * `input_path` turns the stored recording name into a usable path.
 */
#include "engine/cli/snapshot.hpp"

#include "engine/core/file_read.hpp"
#include "engine/core/file_write.hpp"
#include "engine/cli/json_out.hpp"
#include "engine/core/json_read.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::snapshot {

namespace fs = std::filesystem;
namespace json = engine_core::json;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

// ordered_json keeps the order of assignment, so the fields appear in the file as listed here; the
// plain json type would sort them by name.
std::string render(const Snapshot& s) {
    nlohmann::ordered_json doc;
    doc["scenario"] = s.scenario;
    doc["tick_rate_hz"] = s.tick_rate_hz;
    doc["seed"] = s.seed;
    doc["tick"] = s.tick;
    // A run without a recording stores null, and the reader treats null and a missing field alike.
    doc["input"] = s.input ? nlohmann::ordered_json(*s.input) : nlohmann::ordered_json(nullptr);
    doc["state"] = json_out::checkpoint(s.state);
    return json_out::pretty(doc) + "\n";
}

namespace {

Result<Snapshot> read_snapshot(const json::Value& doc) {
    static constexpr std::string_view kFields[] = {"scenario", "tick_rate_hz", "seed", "tick", "input", "state"};
    ENGINE_TRY_ASSIGN(auto fields, json::Fields::read(doc, "struct Snapshot", kFields, json::Unknown::Refuse));
    // This loop makes the dereferences below valid: after it, `find` cannot return null for a
    // required field. `input` is exempt and is tested where it is read.
    for (std::string_view name : kFields) {
        if (name != "input" && fields.find(name) == nullptr) return json::missing_field(doc, name);
    }
    Snapshot s;
    ENGINE_TRY_ASSIGN(s.scenario, json::get_string(*fields.find("scenario")));
    ENGINE_TRY_ASSIGN(s.tick_rate_hz, json::get_int<std::uint32_t>(*fields.find("tick_rate_hz")));
    ENGINE_TRY_ASSIGN(s.seed, json::get_string(*fields.find("seed")));
    ENGINE_TRY_ASSIGN(s.tick, json::get_int<std::uint64_t>(*fields.find("tick")));
    if (const json::Value* input = fields.find("input"); input != nullptr && !input->is_null()) {
        ENGINE_TRY_ASSIGN(std::string text, json::get_string(*input));
        s.input = std::move(text);
    }
    ENGINE_TRY_ASSIGN(s.state, run_record::read_checkpoint(*fields.find("state")));
    return s;
}

}  // namespace

Result<void> Snapshot::save(const fs::path& path) const {
    // Both file helpers return a value only on failure, so each branch is an error path. The
    // parent comes first because the file is written into it.
    if (auto failed = engine_core::files::create_parent(path)) {
        return EngineError(ErrorCode::IoWriteFailed, "cannot create " +
                                                         engine_core::text::display_path(failed->directory) + ": " +
                                                         failed->reason);
    }
    if (auto failed = engine_core::files::write_file(path, render(*this))) {
        return EngineError(ErrorCode::IoWriteFailed,
                           "cannot write the snapshot " + engine_core::text::display_path(path) + ": " + failed->reason());
    }
    return {};
}

Result<Snapshot> Snapshot::load(const fs::path& path) {
    auto file = engine_core::files::read_file(path, engine_core::files::bounds::kSnapshot);
    // The encoding is tested only after a successful read, and the reason below follows the same
    // split: a read that worked can only have failed on its encoding.
    if (!file.ok() || !engine_core::text::is_valid_utf8(file.bytes)) {
        std::string reason = file.ok() ? "stream did not contain valid UTF-8" : file.error_text();
        return EngineError(ErrorCode::IoReadFailed,
                           "cannot read the snapshot " + engine_core::text::display_path(path) + ": " + reason)
            .with_hint("engine save writes one with --out");
    }
    auto parsed = json::parse(file.bytes);
    // A JSON syntax error and a wrong field end up in the same result, so both get the path and
    // line added below.
    Result<Snapshot> snapshot = parsed.ok() ? read_snapshot(*parsed) : Result<Snapshot>(parsed.error());
    if (!snapshot.ok()) {
        return EngineError(ErrorCode::RecordParseFailed, "cannot read this snapshot: " + snapshot.error().message())
            .with_file(engine_core::text::display_path(path), snapshot.error().line().value_or(1));
    }
    return snapshot;
}

// `snapshot_path` should be the path this snapshot was loaded from, because the stored name is
// resolved with its help. Nothing is returned for a run without a recording.
std::optional<fs::path> Snapshot::input_path(const fs::path& snapshot_path) const {
    if (!input) return std::nullopt;
    return run_record::resolve_stored_input(fs::path(*input), snapshot_path);
}

}  // namespace engine_cli::snapshot
