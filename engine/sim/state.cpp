/*
 * Copies a world into a plain report and turns that report into JSON. report takes the totals from
 * the checksum pass, then builds one row per live entity by asking the world for each demo
 * component; a missing component leaves its optional empty. The to_json overloads map those empty
 * optionals to null, and to_json_text prints the result. The JSON type keeps keys in insertion
 * order, so the order of the assignments is the order of the output.
 */
#include "engine/sim/state.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>

#include "engine/core/text.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/demo_components.hpp"

namespace engine_sim::state {
namespace {

using nlohmann::ordered_json;

// Works for a component with float members x and y. The values are copied out, so the row keeps no
// pointer into the world's storage.
template <typename T>
std::optional<std::array<float, 2>> pair_of(const world::World& world, engine_ecs::entity::EntityId id) {
    const T* value = world.ecs.get<T>(id);
    if (value == nullptr) return std::nullopt;
    return std::array<float, 2>{value->x, value->y};
}

/// A float as the double whose shortest text is the float's shortest 32-bit text
/// (5.975f becomes 5.975, not 5.974999904632568); null when not finite.
ordered_json float_json(float value) {
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(value)) return nullptr;
    const std::string text = engine_core::text::float_text(value);
    return std::strtod(text.c_str(), nullptr);
}

// An empty optional gives null, not an empty array, so a reader can tell that the component is
// absent.
template <typename T, std::size_t N>
ordered_json pair_json(const std::optional<std::array<T, N>>& pair) {
    if (!pair) return nullptr;
    ordered_json out = ordered_json::array();
    for (const T& v : *pair) {
        // Floats need the detour through their short text; integers are exact as they are.
        if constexpr (std::is_same_v<T, float>) {
            out.push_back(float_json(v));
        } else {
            out.push_back(v);
        }
    }
    return out;
}

// A one-byte value such as the team still comes out as a JSON number, not as a character.
template <typename T>
ordered_json optional_json(const std::optional<T>& value) {
    if (!value) return nullptr;
    return *value;
}

}  // namespace

std::string short_name(std::string_view type_name) {
    // Searching from the end skips all outer namespaces: "a::b::Position" gives "Position", the 2
    // stepping over both colons.
    const auto at = type_name.rfind("::");
    if (at == std::string_view::npos) return std::string(type_name);
    return std::string(type_name.substr(at + 2));
}

StateReport report(const world::World& world, const schedule::Schedule& schedule) {
    namespace demo = engine_sim::demo;
    // The counts of entities, component values and NaN fields come from this one pass; nothing
    // below counts them again.
    const checksum::ChecksumReport sums = checksum::checksum(world);
    StateReport out;
    out.tick = world.tick;
    out.tick_rate_hz = world.tick_rate.hz();
    // The 64-bit seed and generator values become hex text, which survives JSON readers that hold
    // numbers as doubles and would round integers above 2^53.
    out.seed = engine_core::checksum::to_hex64(world.seed);
    out.checksum = sums.checksum;
    out.entity_checksum = sums.entity_checksum;
    out.entity_count = sums.entity_count;
    out.component_values = sums.component_values;
    out.nan_fields = sums.nan_fields;
    out.rng_state = engine_core::checksum::to_hex64(world.rng_state);
    out.rng_increment = engine_core::checksum::to_hex64(world.rng_increment);
    for (std::string_view name : schedule.names) out.schedule.emplace_back(name);
    for (std::string_view name : world.ecs.registry().names()) out.components.push_back(short_name(name));

    for (const auto id : world.ecs.live_entities()) {
        // A fresh row for each entity, so no value of the previous one can carry over when a
        // component is missing.
        EntityState row;
        row.index = id.index;
        row.generation = id.generation;
        row.position = pair_of<demo::Position>(world, id);
        row.velocity = pair_of<demo::Velocity>(world, id);
        row.destination = pair_of<demo::Destination>(world, id);
        // Only the presence of this component is reported.
        row.held = world.ecs.get<demo::Held>(id) != nullptr;
        if (const auto* h = world.ecs.get<demo::Health>(id)) row.health = std::array{h->current, h->max};
        if (const auto* t = world.ecs.get<demo::Team>(id)) row.team = t->value;
        if (const auto* l = world.ecs.get<demo::Lifetime>(id)) row.lifetime = l->remaining;
        if (const auto* c = world.ecs.get<demo::Cooldown>(id)) row.cooldown = c->remaining;
        if (const auto* g = world.ecs.get<demo::Target>(id)) {
            // Index first, then generation, copied as stored; nothing here looks up whether that
            // entity is still live.
            row.target = std::array{g->entity.index, g->entity.generation};
        }
        out.entities.push_back(row);
    }
    return out;
}

ordered_json to_json(const EntityState& row) {
    ordered_json out = ordered_json::object();
    out["index"] = row.index;
    out["generation"] = row.generation;
    out["position"] = pair_json(row.position);
    out["velocity"] = pair_json(row.velocity);
    out["destination"] = pair_json(row.destination);
    out["held"] = row.held;
    out["health"] = pair_json(row.health);
    out["team"] = optional_json(row.team);
    out["lifetime"] = optional_json(row.lifetime);
    out["cooldown"] = optional_json(row.cooldown);
    out["target"] = pair_json(row.target);
    return out;
}

ordered_json to_json(const StateReport& report) {
    ordered_json out = ordered_json::object();
    out["tick"] = report.tick;
    out["tick_rate_hz"] = report.tick_rate_hz;
    out["seed"] = report.seed;
    out["checksum"] = report.checksum.to_hex();
    out["entity_checksum"] = report.entity_checksum.to_hex();
    out["entity_count"] = report.entity_count;
    out["component_values"] = report.component_values;
    out["nan_fields"] = report.nan_fields;
    out["rng_state"] = report.rng_state;
    out["rng_increment"] = report.rng_increment;
    out["schedule"] = report.schedule;
    out["components"] = report.components;
    // Made an array explicitly: a default JSON value is null, and a world without entities would
    // then print null instead of [].
    ordered_json rows = ordered_json::array();
    for (const EntityState& row : report.entities) rows.push_back(to_json(row));
    out["entities"] = std::move(rows);
    return out;
}

std::string to_json_text(const StateReport& report) {
    // The false leaves non-ASCII text as UTF-8 instead of escaping it. The replace handler puts
    // U+FFFD in place of invalid UTF-8, where the default handler would throw.
    return to_json(report).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace engine_sim::state
