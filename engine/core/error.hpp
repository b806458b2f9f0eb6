#pragma once
// The one error value of the system: a code, a sentence for people and optional
// context (file and line, asset, hint). Text form: "[CODE] message (hint)".

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace engine_core::error {

// The numbering is a contract: codes keep these values and this order.
enum class ErrorCode : std::uint8_t {
    GpuNoAdapter = 0,
    GpuDeviceFailed = 1,
    ImageSizeMismatch = 2,
    ImageDecodeFailed = 3,
    IoReadFailed = 4,
    IoWriteFailed = 5,
    AssetMissing = 6,
    GoldenMissing = 7,
    GpuContextBusy = 8,
    InvalidDimensions = 9,
    InvalidTickRate = 10,
    InvalidArgument = 11,
    EntityNotFound = 12,
    TooManyComponentTypes = 13,
    ComponentNotRegistered = 14,
    RecordParseFailed = 15,
    RecordOutOfOrder = 16,
    ReplayMismatch = 17,
    RunTooStill = 18,
    SystemNameDuplicate = 19,
    MapParseFailed = 20,
    SceneParseFailed = 21,
    SceneInvalid = 22,
    AssetRootMissing = 23,
    AssetPathEscapesRoot = 24,
    BakeRefused = 25,
    BakedAssetCorrupt = 26,
    BakedAssetStale = 27,
    WindowUnavailable = 28,
    GameMissing = 29,
    MapNotPlayable = 30,
    ImageDecryptFailed = 31,
    LocaleParseFailed = 32,
    SettingsParseFailed = 33,
    SnapshotSchemaMismatch = 34,
    AssetDecryptFailed = 35,
    GpuDeviceLost = 36,
};

inline constexpr int kErrorCodeCount = 37;

/// Upper snake case name written by the text and JSON forms ("INVALID_TICK_RATE").
std::string_view code_name(ErrorCode code);
/// Variant name used by the debug form ("InvalidTickRate").
std::string_view code_variant_name(ErrorCode code);

class EngineError {
public:
    EngineError(ErrorCode code, std::string message);

    std::string_view level() const { return "error"; }
    ErrorCode code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::optional<std::string>& file() const { return file_; }
    const std::optional<std::uint32_t>& line() const { return line_; }
    const std::optional<std::string>& asset() const { return asset_; }
    const std::optional<std::string>& hint() const { return hint_; }

    // Context operations: each replaces an earlier value and returns the error so
    // that building, enriching and returning chain at the point of failure.
    EngineError with_hint(std::string hint) &&;
    EngineError with_hint(std::string hint) const&;
    EngineError with_file(std::string file, std::uint32_t line) &&;
    EngineError with_file(std::string file, std::uint32_t line) const&;
    EngineError with_asset(std::string asset) &&;
    EngineError with_asset(std::string asset) const&;

    /// "[CODE] message" plus " (hint)" when a hint is set.
    std::string to_text() const;
    /// One compact JSON object: level, code, message, then file, line, asset, hint when set.
    std::string to_json() const;
    /// Debug form, shown only by fatal invariant failures.
    std::string to_debug() const;

    bool operator==(const EngineError&) const = default;

private:
    ErrorCode code_;
    std::string message_;
    std::optional<std::string> file_;
    std::optional<std::uint32_t> line_;
    std::optional<std::string> asset_;
    std::optional<std::string> hint_;
};

std::ostream& operator<<(std::ostream& out, const EngineError& error);

}  // namespace engine_core::error

namespace engine_core {
using error::EngineError;
using error::ErrorCode;
}  // namespace engine_core
