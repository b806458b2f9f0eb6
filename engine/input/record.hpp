#pragma once
// Input recordings: the player commands of a run, each stamped with its step and
// player, as JSON Lines. Generic over the command type, which reads itself from
// its JSON object through `static Result<Command> deserialize(const json::Value&)`.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ids.hpp"
#include "engine/core/json_read.hpp"
#include "engine/core/result.hpp"
#include "engine/core/text.hpp"

namespace engine_input::record {

template <typename Command>
struct InputRecord {
    std::uint64_t tick = 0;
    engine_core::ids::PlayerId player = 0;
    Command command;

    bool operator==(const InputRecord&) const = default;
};

/// RECORD_OUT_OF_ORDER naming `tick` first and `previous` second; with a file,
/// the file and line are attached.
engine_core::EngineError out_of_order(std::uint64_t tick, std::uint64_t previous, std::uint32_t line,
                                      std::optional<std::string> file);

namespace detail {

struct Line {
    std::string_view text;
    std::uint32_t number = 0;
};

/// Reads the file as UTF-8 text (IO_READ_FAILED with the recording hint).
engine_core::Result<std::string> read_recording(const std::filesystem::path& path);
/// Splits into lines: LF ends a line, a CR before it is dropped; blank lines are skipped
/// but counted.
std::vector<Line> record_lines(std::string_view text);
/// The tick, player and command value of one line, in object or array form.
struct RawRecord {
    std::uint64_t tick = 0;
    engine_core::ids::PlayerId player = 0;
    const engine_core::json::Value* command = nullptr;
};
engine_core::Result<RawRecord> read_raw(const engine_core::json::Value& line);
/// RECORD_PARSE_FAILED "cannot read this input record: ..." with file and line.
engine_core::EngineError parse_failed(const engine_core::EngineError& reader, const std::string& file,
                                      std::uint32_t line);

}  // namespace detail

template <typename Command>
struct InputLog {
    std::vector<InputRecord<Command>> records;

    /// Reads a JSON Lines recording; the first bad line or backwards tick ends it.
    static engine_core::Result<InputLog> load(const std::filesystem::path& path) {
        ENGINE_TRY_ASSIGN(std::string text, detail::read_recording(path));
        const std::string file = engine_core::text::display_path(path);
        InputLog log;
        for (const detail::Line& line : detail::record_lines(text)) {
            auto doc = engine_core::json::parse(line.text);
            if (!doc.ok()) return detail::parse_failed(doc.error(), file, line.number);
            auto raw = detail::read_raw(*doc);
            if (!raw.ok()) return detail::parse_failed(raw.error(), file, line.number);
            auto command = Command::deserialize(*raw->command);
            if (!command.ok()) return detail::parse_failed(command.error(), file, line.number);
            if (!log.records.empty() && raw->tick < log.records.back().tick) {
                return out_of_order(raw->tick, log.records.back().tick, line.number, file);
            }
            log.records.push_back(InputRecord<Command>{raw->tick, raw->player, std::move(command).value()});
        }
        return log;
    }

    /// The log of `records`, or the order error (no file, no line).
    static engine_core::Result<InputLog> from_records(std::vector<InputRecord<Command>> records) {
        for (std::size_t i = 1; i < records.size(); ++i) {
            if (records[i].tick < records[i - 1].tick) {
                std::uint64_t tick = records[i].tick;
                std::uint64_t previous = records[i - 1].tick;
                return out_of_order(tick, previous, static_cast<std::uint32_t>(i + 1), std::nullopt);
            }
        }
        InputLog log;
        log.records = std::move(records);
        return log;
    }
};

/// Hands out the records of one tick at a time; records of earlier ticks are passed over.
template <typename Command>
struct LogCursor {
    std::span<const InputRecord<Command>> records;
    std::size_t position = 0;

    explicit LogCursor(const InputLog<Command>& log) : records(log.records) {}

    std::span<const InputRecord<Command>> take(std::uint64_t tick) {
        while (position < records.size() && records[position].tick < tick) ++position;
        std::size_t start = position;
        while (position < records.size() && records[position].tick == tick) ++position;
        return records.subspan(start, position - start);
    }
};

/// A recording file opened for writing.
struct InputWriter {
    std::filesystem::path path;
    std::ofstream file;

    static engine_core::Result<InputWriter> create(const std::filesystem::path& path);
};

}  // namespace engine_input::record
