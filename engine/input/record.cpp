/*
 * Supplies the parts of input recordings that do not depend on the command type, while the
 * templates in the header do the rest. Loading runs from read_recording through record_lines to
 * read_raw for each parsed line, after which the command type decodes its own value. Errors from
 * parsing or decoding a line pass through parse_failed, and ticks that run backwards through
 * out_of_order. InputWriter::create prepares the target directory and opens an empty file for a
 * new recording.
 */
#include "engine/input/record.hpp"

#include <cerrno>
#include <system_error>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/core/write_hint.hpp"

namespace engine_input::record {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
namespace json = engine_core::json;

EngineError out_of_order(std::uint64_t tick, std::uint64_t previous, std::uint32_t line,
                         std::optional<std::string> file) {
    EngineError error(ErrorCode::RecordOutOfOrder, "tick " + std::to_string(tick) +
                                                       " follows tick " + std::to_string(previous) +
                                                       ", but a recording must never go backwards");
    error = std::move(error).with_hint("sort the recording by tick, or record it again");
    // The line number is used only together with a file. from_records passes none, so the position
    // it hands over does not appear in the error.
    if (file) error = std::move(error).with_file(std::move(*file), line);
    return error;
}

namespace detail {

namespace {

constexpr const char* kRecordingHint =
    "a recording is one JSON object per line: {\"tick\":0,\"player\":0,\"command\":{...}}";

EngineError read_failed(const std::filesystem::path& path, const std::string& why) {
    return EngineError(ErrorCode::IoReadFailed, "cannot read the input recording " +
                                                    engine_core::text::display_path(path) + ": " +
                                                    why)
        .with_hint(kRecordingHint);
}

}  // namespace

Result<std::string> read_recording(const std::filesystem::path& path) {
    auto file = engine_core::files::read_file(path, engine_core::files::bounds::kInputRecording);
    if (!file.ok()) {
        // An oversized file is described by the reader's own text; other failures carry an errno
        // value, which is translated to its message here.
        return read_failed(path,
                           file.too_large()
                               ? file.error_text()
                               : std::error_code(file.error, std::generic_category()).message());
    }
    // Checked once for the whole file. Splitting at LF afterwards cannot cut a character, as that
    // byte never occurs inside a multi-byte UTF-8 sequence.
    if (!engine_core::text::is_valid_utf8(file.bytes))
        return read_failed(path, "stream did not contain valid UTF-8");
    return std::move(file.bytes);
}

std::vector<Line> record_lines(std::string_view text) {
    std::vector<Line> lines;
    std::uint32_t counter = 0;
    std::size_t start = 0;
    // A final LF moves start to the end of the text and stops the loop, so it adds no empty last
    // line. Empty text gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Counted before the blank test, so that error messages name the line an editor would
        // show.
        ++counter;
        bool blank = line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
        if (!blank) lines.push_back(Line{line, counter});
        start = next;
    }
    return lines;
}

// Accepts an object with named fields or an array in the fixed order tick, player, command. The
// command is handed back as a pointer and not decoded, so the parsed document must stay alive
// until the command has been deserialized.
Result<RawRecord> read_raw(const json::Value& line) {
    static constexpr std::string_view kFields[] = {"tick", "player", "command"};
    RawRecord raw;
    const json::Value* tick = nullptr;
    const json::Value* player = nullptr;
    if (line.is_array()) {
        // Counted before the elements are built: a long line costs no tree.
        if (const std::size_t n = line.size(); n != 3) {
            return json::invalid_length(line, n, "struct InputRecord with 3 elements");
        }
        tick = &line.items()[0];
        player = &line.items()[1];
        raw.command = &line.items()[2];
    } else {
        ENGINE_TRY_ASSIGN(auto fields, json::Fields::read(line, "struct InputRecord", kFields,
                                                          json::Unknown::Refuse));
        std::string_view missing = fields.first_missing();
        // This check has to come before the lookups, since tick and player are dereferenced below
        // without a null test.
        if (!missing.empty()) return json::missing_field(line, missing);
        tick = fields.find("tick");
        player = fields.find("player");
        raw.command = fields.find("command");
    }
    ENGINE_TRY_ASSIGN(raw.tick, json::get_int<std::uint64_t>(*tick));
    ENGINE_TRY_ASSIGN(raw.player, json::get_int<std::uint8_t>(*player));
    return raw;
}

// Takes over only the message of the underlying error. Code, hint, file and line are set afresh,
// so bad JSON, a wrong field and a rejected command are all reported in the same form.
EngineError parse_failed(const EngineError& reader, const std::string& file, std::uint32_t line) {
    return EngineError(ErrorCode::RecordParseFailed,
                       "cannot read this input record: " + reader.message())
        .with_file(file, line)
        .with_hint("one JSON object per line, and JSON Lines has no comment syntax");
}

}  // namespace detail

Result<InputWriter> InputWriter::create(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path parent = path.parent_path();
    // A bare file name has an empty parent path, so there is no directory to create.
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            return EngineError(ErrorCode::IoWriteFailed,
                               "cannot create " + engine_core::text::display_path(parent) +
                                   " for the recording: " + ec.message());
        }
    }
    InputWriter writer;
    writer.path = path;
    // Truncation discards an earlier recording at this path, and binary mode keeps LF from
    // becoming CR LF on Windows.
    writer.file.open(path, std::ios::binary | std::ios::trunc);
    if (!writer.file) {
        // Copied at once, because building the message below may call functions that overwrite
        // errno.
        const int error = errno;
        return engine_core::files::with_write_hint(
            EngineError(ErrorCode::IoWriteFailed, "cannot create the recording " +
                                                      engine_core::text::display_path(path) + ": " +
                                                      std::generic_category().message(error)),
            path, error, engine_core::files::DirectoryQuestion::Writable);
    }
    return writer;
}

}  // namespace engine_input::record
