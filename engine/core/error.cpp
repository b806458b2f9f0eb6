/*
 * Holds an error's code, message and optional context, and renders them as a short text line, JSON
 * or a debug form. The builder methods fill in the context and can be chained, each returning the
 * error by value. All three renderings get the code's name from one table indexed by the numeric
 * value of ErrorCode.
 */
#include "engine/core/error.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "engine/core/panic.hpp"
#include "engine/core/text.hpp"

namespace engine_core::error {
namespace {

// The two spellings of one code: text goes into the text and JSON forms, variant into the debug
// form.
struct CodeNames {
    std::string_view text;
    std::string_view variant;
};

// A row's position is its code's numeric value, so rows must stay in enum order; swapping two
// would mislabel errors without a compile failure. Extra rows do not compile, but a missing one
// leaves empty names at the end.
constexpr std::array<CodeNames, kErrorCodeCount> kNames{{
    {"GPU_NO_ADAPTER", "GpuNoAdapter"},
    {"GPU_DEVICE_FAILED", "GpuDeviceFailed"},
    {"IMAGE_SIZE_MISMATCH", "ImageSizeMismatch"},
    {"IMAGE_DECODE_FAILED", "ImageDecodeFailed"},
    {"IO_READ_FAILED", "IoReadFailed"},
    {"IO_WRITE_FAILED", "IoWriteFailed"},
    {"ASSET_MISSING", "AssetMissing"},
    {"GOLDEN_MISSING", "GoldenMissing"},
    {"GPU_CONTEXT_BUSY", "GpuContextBusy"},
    {"INVALID_DIMENSIONS", "InvalidDimensions"},
    {"INVALID_TICK_RATE", "InvalidTickRate"},
    {"INVALID_ARGUMENT", "InvalidArgument"},
    {"ENTITY_NOT_FOUND", "EntityNotFound"},
    {"TOO_MANY_COMPONENT_TYPES", "TooManyComponentTypes"},
    {"COMPONENT_NOT_REGISTERED", "ComponentNotRegistered"},
    {"RECORD_PARSE_FAILED", "RecordParseFailed"},
    {"RECORD_OUT_OF_ORDER", "RecordOutOfOrder"},
    {"REPLAY_MISMATCH", "ReplayMismatch"},
    {"RUN_TOO_STILL", "RunTooStill"},
    {"SYSTEM_NAME_DUPLICATE", "SystemNameDuplicate"},
    {"MAP_PARSE_FAILED", "MapParseFailed"},
    {"SCENE_PARSE_FAILED", "SceneParseFailed"},
    {"SCENE_INVALID", "SceneInvalid"},
    {"ASSET_ROOT_MISSING", "AssetRootMissing"},
    {"ASSET_PATH_ESCAPES_ROOT", "AssetPathEscapesRoot"},
    {"BAKE_REFUSED", "BakeRefused"},
    {"BAKED_ASSET_CORRUPT", "BakedAssetCorrupt"},
    {"BAKED_ASSET_STALE", "BakedAssetStale"},
    {"WINDOW_UNAVAILABLE", "WindowUnavailable"},
    {"GAME_MISSING", "GameMissing"},
    {"MAP_NOT_PLAYABLE", "MapNotPlayable"},
    {"IMAGE_DECRYPT_FAILED", "ImageDecryptFailed"},
    {"LOCALE_PARSE_FAILED", "LocaleParseFailed"},
    {"SETTINGS_PARSE_FAILED", "SettingsParseFailed"},
    {"SNAPSHOT_SCHEMA_MISMATCH", "SnapshotSchemaMismatch"},
    {"ASSET_DECRYPT_FAILED", "AssetDecryptFailed"},
    {"GPU_DEVICE_LOST", "GpuDeviceLost"},
}};

const CodeNames& names_of(ErrorCode code) {
    auto index = static_cast<std::size_t>(code);
    // Stops on a number cast from outside the enum before it can index past the table. The range
    // in the message is fixed text and has to follow the table's size, now 37 rows.
    if (index >= kNames.size()) panic("an ErrorCode always lies in 0..=36");
    return kNames[index];
}

}  // namespace

std::string_view code_name(ErrorCode code) { return names_of(code).text; }
std::string_view code_variant_name(ErrorCode code) { return names_of(code).variant; }

EngineError::EngineError(ErrorCode code, std::string message)
    : code_(code), message_(std::move(message)) {}

// Called on a temporary, this moves the error along the chain instead of copying its strings. A
// second call replaces the earlier hint.
EngineError EngineError::with_hint(std::string hint) && {
    hint_ = std::move(hint);
    return std::move(*this);
}
EngineError EngineError::with_hint(std::string hint) const& {
    // The copy is a temporary, so this call picks the && overload rather than itself, and the
    // original stays unchanged. The other const overloads work the same way.
    return EngineError(*this).with_hint(std::move(hint));
}
// File and line are set together, so a later call replaces both.
EngineError EngineError::with_file(std::string file, std::uint32_t line) && {
    file_ = std::move(file);
    line_ = line;
    return std::move(*this);
}
EngineError EngineError::with_file(std::string file, std::uint32_t line) const& {
    return EngineError(*this).with_file(std::move(file), line);
}
EngineError EngineError::with_asset(std::string asset) && {
    asset_ = std::move(asset);
    return std::move(*this);
}
EngineError EngineError::with_asset(std::string asset) const& {
    return EngineError(*this).with_asset(std::move(asset));
}

// Gives "[CODE] message (hint)", without the parentheses when there is no hint. File, line and
// asset are left out; use the JSON or debug form to see them.
std::string EngineError::to_text() const {
    std::string out;
    out.reserve(message_.size() + 32);
    out += '[';
    out += code_name(code_);
    out += "] ";
    out += message_;
    if (hint_) {
        out += " (";
        out += *hint_;
        out += ')';
    }
    return out;
}

std::string EngineError::to_json() const {
    // The ordered type keeps keys in insertion order, so the order of these assignments is the
    // order in the output. Absent optional fields get no key at all rather than null.
    nlohmann::ordered_json j;
    j["level"] = "error";
    j["code"] = code_name(code_);
    j["message"] = message_;
    if (file_) j["file"] = *file_;
    if (line_) j["line"] = *line_;
    if (asset_) j["asset"] = *asset_;
    if (hint_) j["hint"] = *hint_;
    try {
        // An indent of -1 keeps the output on one line, and non-ASCII characters are not escaped.
        // The replace handler turns invalid UTF-8, which a message or path may contain, into
        // U+FFFD where the default handler would throw.
        return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        panic("EngineError is always serialisable");
    }
}

// Lists every field, writing absent ones as None, unlike the other two forms. Strings are quoted,
// so a line of 7 reads Some(7) while a file name appears in quotes inside Some.
std::string EngineError::to_debug() const {
    auto opt_text = [](const std::optional<std::string>& v) {
        return v ? "Some(" + text::quoted(*v) + ")" : std::string("None");
    };
    std::string out = "EngineError { level: \"error\", code: ";
    out += code_variant_name(code_);
    out += ", message: " + text::quoted(message_);
    out += ", file: " + opt_text(file_);
    out += ", line: " + (line_ ? "Some(" + std::to_string(*line_) + ")" : std::string("None"));
    out += ", asset: " + opt_text(asset_);
    out += ", hint: " + opt_text(hint_) + " }";
    return out;
}

// Streams the short text form, so file, line and asset do not appear in streamed output.
std::ostream& operator<<(std::ostream& out, const EngineError& error) {
    return out << error.to_text();
}

}  // namespace engine_core::error
