/*
 * Builds JSON values and turns them into text through one dump policy: non-ASCII text is written
 * as it is, and invalid UTF-8 bytes become the replacement character where the default handler
 * would throw. The builders use ordered_json, so keys come out in the order they are assigned.
 */
#include "engine/cli/json_out.hpp"

namespace engine_cli::json_out {

std::string compact(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Keys of this plain json type come out sorted by name, not in insertion order.
std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string notice(std::string_view message) {
    nlohmann::ordered_json line;
    line["level"] = "notice";
    line["message"] = message;
    return compact(line);
}

std::string pretty(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json checkpoint(const run_record::Checkpoint& c) {
    nlohmann::ordered_json o;
    o["tick"] = c.tick;
    o["checksum"] = c.checksum.to_hex();
    o["entity_checksum"] = c.entity_checksum.to_hex();
    o["entity_count"] = c.entity_count;
    o["component_values"] = c.component_values;
    o["nan_fields"] = c.nan_fields;
    return o;
}

}  // namespace engine_cli::json_out
