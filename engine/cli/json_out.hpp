#pragma once
// The JSON writing conventions of reports and run files: compact reports on one
// line, pretty files with two-space indentation; text that is not UTF-8 never throws.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/cli/run_record.hpp"

namespace engine_cli::json_out {

/// One compact line, without the line feed.
std::string compact(const nlohmann::ordered_json& value);
std::string compact(const nlohmann::json& value);
/// A notice for standard error under --json, in the manner of an error's JSON form:
/// {"level":"notice","message":...}, one compact line without the line feed.
std::string notice(std::string_view message);
/// Two-space indentation, without the final line feed.
std::string pretty(const nlohmann::ordered_json& value);

/// A checkpoint object with its six keys in declaration order.
nlohmann::ordered_json checkpoint(const run_record::Checkpoint& c);

}  // namespace engine_cli::json_out
