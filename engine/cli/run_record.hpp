#pragma once
// Run records: the file with which a headless demo run proves that it repeats
// exactly, the checkpoint digest of a world at one step, and the rules by which a
// run file stores and later finds its input recording.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/json_read.hpp"
#include "engine/core/result.hpp"

namespace engine_cli::run_record {

using engine_core::checksum::Checksum;

struct Checkpoint {
    std::uint64_t tick = 0;
    Checksum checksum;
    Checksum entity_checksum;
    std::uint32_t entity_count = 0;
    std::uint64_t component_values = 0;
    std::uint32_t nan_fields = 0;

    bool operator==(const Checkpoint&) const = default;
};

struct RunRecord {
    std::string scenario;
    std::uint32_t tick_rate_hz = 0;
    std::string seed;
    std::uint64_t ticks = 0;
    std::optional<std::string> input;
    std::uint64_t checkpoint_every = 1;
    std::vector<Checkpoint> checkpoints;

    static engine_core::Result<RunRecord> load(const std::filesystem::path& path);
    engine_core::Result<void> save(const std::filesystem::path& path) const;
    /// The recording the record names, resolved against the record's own path.
    std::optional<std::filesystem::path> input_path(const std::filesystem::path& record_path) const;

    bool operator==(const RunRecord&) const = default;
};

/// The pretty JSON text of a record (two-space indentation, final line feed).
std::string render(const RunRecord& record);

/// Lexical normal form: "." dropped, ".." removes the last name (never the root).
std::filesystem::path normalize(const std::filesystem::path& path);
/// The path to open for a stored input: absolute as stored, else joined to the
/// storing file's directory ("." when it has none).
std::filesystem::path resolve_stored_input(const std::filesystem::path& stored,
                                           const std::filesystem::path& file);
/// The text to store for `input` in a file written to `target`.
engine_core::Result<std::string> input_field_for_record(const std::filesystem::path& input,
                                                        const std::filesystem::path& target);

std::uint64_t distinct_entity_checksums(const std::vector<Checkpoint>& checkpoints);

/// The steps at which a run of `steps` takes checkpoints every `interval` steps.
/// Callers keep `steps` at most 1,000,000,000; use the count and the per-index
/// form below to avoid building a list of up to a billion steps.
std::vector<std::uint64_t> expected_checkpoint_ticks(std::uint64_t steps, std::uint64_t interval);
std::uint64_t expected_checkpoint_count(std::uint64_t steps, std::uint64_t interval);
/// The step of checkpoint `index` (below the count) of such a run.
std::uint64_t expected_checkpoint_tick(std::uint64_t index, std::uint64_t steps, std::uint64_t interval);

/// Reads a checkpoint object ("struct Checkpoint"), all six keys required.
engine_core::Result<Checkpoint> read_checkpoint(const engine_core::json::Value& value);
/// Reads a checksum string: exactly what from_hex64 accepts, its message otherwise.
engine_core::Result<Checksum> read_checksum(const engine_core::json::Value& value);

}  // namespace engine_cli::run_record
