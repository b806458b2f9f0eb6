/*
 * Converts run records to and from JSON and works out the paths and checkpoint steps that belong
 * to them. Loading goes from bytes through a UTF-8 check and the JSON parser to the field readers,
 * and the first failure ends it; saving renders the whole text before it opens the target. Storing
 * and resolving an input path are two halves of one rule, relative to the folder where the file
 * lands, so a change to one needs the matching change in the other.
 */
#include "engine/cli/run_record.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/cli/json_out.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::run_record {

namespace fs = std::filesystem;
namespace json = engine_core::json;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

Result<Checksum> read_checksum(const json::Value& value) {
    if (!value.is_string()) return json::invalid_type(value, "a string");
    auto parsed = engine_core::checksum::from_hex64(value.text());
    // The hex parser knows nothing of the document, so its message is given the position of the
    // value here.
    if (!parsed.ok()) return json::error_at(parsed.error().message(), json::fault_position(value));
    return Checksum{*parsed};
}

Result<Checkpoint> read_checkpoint(const json::Value& value) {
    static constexpr std::string_view kFields[] = {"tick",         "checksum",         "entity_checksum",
                                                   "entity_count", "component_values", "nan_fields"};
    ENGINE_TRY_ASSIGN(auto fields, json::Fields::read(value, "struct Checkpoint", kFields, json::Unknown::Refuse));
    // Has to come before the reads below, which dereference the result of find without a null
    // test.
    std::string_view missing = fields.first_missing();
    if (!missing.empty()) return json::missing_field(value, missing);
    Checkpoint c;
    ENGINE_TRY_ASSIGN(c.tick, json::get_int<std::uint64_t>(*fields.find("tick")));
    ENGINE_TRY_ASSIGN(c.checksum, read_checksum(*fields.find("checksum")));
    ENGINE_TRY_ASSIGN(c.entity_checksum, read_checksum(*fields.find("entity_checksum")));
    ENGINE_TRY_ASSIGN(c.entity_count, json::get_int<std::uint32_t>(*fields.find("entity_count")));
    ENGINE_TRY_ASSIGN(c.component_values, json::get_int<std::uint64_t>(*fields.find("component_values")));
    ENGINE_TRY_ASSIGN(c.nan_fields, json::get_int<std::uint32_t>(*fields.find("nan_fields")));
    return c;
}

namespace {

Result<RunRecord> read_record(const json::Value& doc) {
    static constexpr std::string_view kFields[] = {"scenario", "tick_rate_hz",     "seed",       "ticks",
                                                   "input",    "checkpoint_every", "checkpoints"};
    ENGINE_TRY_ASSIGN(auto fields, json::Fields::read(doc, "struct RunRecord", kFields, json::Unknown::Refuse));
    // Checked by hand because "input" may be absent; the names are tried in array order, so the
    // first one missing is the one reported.
    for (std::string_view name : kFields) {
        if (name != "input" && fields.find(name) == nullptr) return json::missing_field(doc, name);
    }
    RunRecord r;
    ENGINE_TRY_ASSIGN(r.scenario, json::get_string(*fields.find("scenario")));
    ENGINE_TRY_ASSIGN(r.tick_rate_hz, json::get_int<std::uint32_t>(*fields.find("tick_rate_hz")));
    ENGINE_TRY_ASSIGN(r.seed, json::get_string(*fields.find("seed")));
    ENGINE_TRY_ASSIGN(r.ticks, json::get_int<std::uint64_t>(*fields.find("ticks")));
    // An absent key and an explicit null both leave the optional empty; render writes the null
    // form.
    if (const json::Value* input = fields.find("input"); input != nullptr && !input->is_null()) {
        ENGINE_TRY_ASSIGN(std::string text, json::get_string(*input));
        r.input = std::move(text);
    }
    ENGINE_TRY_ASSIGN(r.checkpoint_every, json::get_int<std::uint64_t>(*fields.find("checkpoint_every")));
    const json::Value& list = *fields.find("checkpoints");
    if (!list.is_array()) return json::invalid_type(list, "a sequence");
    // A bad checkpoint stops the walk and its error becomes the result of the whole record. Items
    // are appended in file order, which keeps the sequence of the run.
    ENGINE_TRY(list.each_item([&](const json::Value& item) -> Result<void> {
        ENGINE_TRY_ASSIGN(Checkpoint c, read_checkpoint(item));
        r.checkpoints.push_back(c);
        return {};
    }));
    return r;
}

}  // namespace

std::string render(const RunRecord& record) {
    nlohmann::ordered_json doc;
    doc["scenario"] = record.scenario;
    doc["tick_rate_hz"] = record.tick_rate_hz;
    doc["seed"] = record.seed;
    doc["ticks"] = record.ticks;
    // Both branches are wrapped in ordered_json to give the conditional a single type.
    doc["input"] = record.input ? nlohmann::ordered_json(*record.input) : nlohmann::ordered_json(nullptr);
    doc["checkpoint_every"] = record.checkpoint_every;
    // Assigned even when there are no checkpoints: the file then holds [] and not a missing key,
    // which read_record would refuse.
    doc["checkpoints"] = nlohmann::ordered_json::array();
    for (const Checkpoint& c : record.checkpoints) doc["checkpoints"].push_back(json_out::checkpoint(c));
    return json_out::pretty(doc) + "\n";
}

Result<RunRecord> RunRecord::load(const fs::path& path) {
    auto file = engine_core::files::read_file(path, engine_core::files::bounds::kRunRecord);
    // The bytes are examined only after a successful read. Both failures count as read errors,
    // while bad JSON or bad fields are reported further down as parse errors.
    if (!file.ok() || !engine_core::text::is_valid_utf8(file.bytes)) {
        std::string reason = file.ok() ? "stream did not contain valid UTF-8" : file.error_text();
        return EngineError(ErrorCode::IoReadFailed,
                           "cannot read the run record " + engine_core::text::display_path(path) + ": " + reason)
            .with_hint("engine play writes one with --record");
    }
    auto parsed = json::parse(file.bytes);
    Result<RunRecord> record = parsed.ok() ? read_record(*parsed) : Result<RunRecord>(parsed.error());
    if (!record.ok()) {
        return EngineError(ErrorCode::RecordParseFailed, "cannot read this run record: " + record.error().message())
            .with_file(engine_core::text::display_path(path), record.error().line().value_or(1));
    }
    return record;
}

Result<void> RunRecord::save(const fs::path& path) const {
    // The parent folder must exist before the write. Here, as with write_file, a value that tests
    // true means failure.
    if (auto failed = engine_core::files::create_parent(path)) {
        return EngineError(ErrorCode::IoWriteFailed, "cannot create " +
                                                         engine_core::text::display_path(failed->directory) + ": " +
                                                         failed->reason);
    }
    std::string text = render(*this);
    if (auto failed = engine_core::files::write_file(path, text)) {
        return EngineError(ErrorCode::IoWriteFailed,
                           "cannot write the run record " + engine_core::text::display_path(path) + ": " + failed->reason());
    }
    return {};
}

std::optional<fs::path> RunRecord::input_path(const fs::path& record_path) const {
    if (!input) return std::nullopt;
    return resolve_stored_input(fs::path(*input), record_path);
}

// Works on the text alone and never touches the disk, so links are not followed. For example,
// /a/./b/../c gives the root / and the names a and c, hence /a/c. A leading ".." in a relative
// path has no name to remove and vanishes: ../x becomes x.
fs::path normalize(const fs::path& path) {
    fs::path root;
    std::vector<fs::path> names;
    for (const fs::path& part : path) {
        const auto& native = part.native();
        // Iterating a path with a trailing slash yields an empty last part, which is dropped here.
        if (native.empty() || native == ".") continue;
        if (native == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        if (part.has_root_directory() || part.has_root_name()) {
            root /= part;
            continue;
        }
        names.push_back(part);
    }
    fs::path out = root;
    for (const fs::path& n : names) out /= n;
    return out;
}

namespace {

fs::path directory_of(const fs::path& file) {
    fs::path parent = file.parent_path();
    // A bare file name has an empty parent, which stands for the working directory.
    return parent.empty() ? fs::path(".") : parent;
}

std::vector<fs::path> components(const fs::path& path) {
    std::vector<fs::path> out;
    for (const fs::path& part : path) {
        if (!part.native().empty()) out.push_back(part);
    }
    return out;
}

}  // namespace

fs::path resolve_stored_input(const fs::path& stored, const fs::path& file) {
    if (stored.is_absolute()) return stored;
    // A file read through a link to another folder stored its paths from there.
    std::error_code ec;
    // A failed query returns false, so a file that cannot be examined is treated as an ordinary
    // one.
    if (fs::is_symlink(file, ec)) {
        return engine_core::files::landing_path(file).parent_path() / stored;
    }
    // Joined without normalize on purpose of meaning: with a linked folder in the path, the system
    // applies ".." after following the link, while removing it as text would lead to another
    // place.
    return directory_of(file) / stored;
}

// Relative inputs are rewritten from the working directory to the target's folder. With working
// directory /w, input in/a.rec and a target landing in /w/out, the shared parts are / and w; one
// ".." leaves out, and the result is ../in/a.rec. Absolute inputs are stored unchanged.
Result<std::string> input_field_for_record(const fs::path& input, const fs::path& target) {
    if (input.is_absolute()) return input.string();
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return EngineError(ErrorCode::IoWriteFailed, "cannot read the working directory: " + ec.message());
    std::vector<fs::path> to = components(normalize(cwd / input));
    // The folder the file really lands in: a link on the way, its own name or a
    // folder's, may lead elsewhere, and the stored path is read back from there.
    std::vector<fs::path> base = components(engine_core::files::landing_path(target).parent_path());
    std::size_t shared = 0;
    while (shared < to.size() && shared < base.size() && to[shared] == base[shared]) ++shared;
    // With no common part there is no relative route, so the absolute path is stored.
    if (shared == 0) return normalize(cwd / input).string();
    fs::path out;
    for (std::size_t i = shared; i < base.size(); ++i) out /= "..";
    for (std::size_t i = shared; i < to.size(); ++i) out /= to[i];
    // Input and folder are the same path; an empty text would not name it.
    if (out.empty()) return std::string(".");
    return out.string();
}

std::uint64_t distinct_entity_checksums(const std::vector<Checkpoint>& checkpoints) {
    std::vector<std::uint64_t> sums;
    sums.reserve(checkpoints.size());
    for (const Checkpoint& c : checkpoints) sums.push_back(c.entity_checksum.value);
    // std::unique drops only neighbouring duplicates, so equal sums must first be brought
    // together. Sums 7, 3, 7 sort to 3, 7, 7 and count as 2; an empty list gives 0.
    std::sort(sums.begin(), sums.end());
    return static_cast<std::uint64_t>(std::unique(sums.begin(), sums.end()) - sums.begin());
}

// Counts step 0, the multiples of the interval strictly below the end, and the end itself. For 250
// steps every 100 that is 1 + 249 / 100 + 1 = 4; for 200 steps it is 3, because subtracting one
// keeps the final multiple from counting twice. An interval of 0 acts as 1.
std::uint64_t expected_checkpoint_count(std::uint64_t steps, std::uint64_t interval) {
    std::uint64_t every = interval == 0 ? 1 : interval;
    if (every < steps) return 1 + (steps - 1) / every + 1;
    return steps == 0 ? 1 : 2;
}

std::uint64_t expected_checkpoint_tick(std::uint64_t index, std::uint64_t steps, std::uint64_t interval) {
    std::uint64_t every = interval == 0 ? 1 : interval;
    if (index == 0) return 0;
    // The last checkpoint sits at the end of the run even off the interval: with 250 steps every
    // 100, index 2 gives 200 and index 3 gives 250, not 300.
    if (index + 1 == expected_checkpoint_count(steps, interval)) return steps;
    return index * every;
}

std::vector<std::uint64_t> expected_checkpoint_ticks(std::uint64_t steps, std::uint64_t interval) {
    std::uint64_t count = expected_checkpoint_count(steps, interval);
    std::vector<std::uint64_t> ticks;
    // Memory grows with the count, so a small interval on a long run makes this list large.
    ticks.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) ticks.push_back(expected_checkpoint_tick(i, steps, interval));
    return ticks;
}

}  // namespace engine_cli::run_record
