#pragma once
// The state report: a readable JSON picture of a simulation world at one tick, with
// one row per live entity holding the skirmish demo's component values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/checksum.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::state {

/// One live entity; each optional value is present when the entity holds that demo component.
struct EntityState {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    std::optional<std::array<float, 2>> position;
    std::optional<std::array<float, 2>> velocity;
    std::optional<std::array<float, 2>> destination;
    bool held = false;
    std::optional<std::array<std::int32_t, 2>> health;
    std::optional<std::uint8_t> team;
    std::optional<std::uint32_t> lifetime;
    std::optional<std::uint32_t> cooldown;
    std::optional<std::array<std::uint32_t, 2>> target;

    bool operator==(const EntityState&) const = default;
};

struct StateReport {
    std::uint64_t tick = 0;
    std::uint32_t tick_rate_hz = 0;
    /// "0x" and 16 lower-case hex digits.
    std::string seed;
    engine_core::checksum::Checksum checksum;
    engine_core::checksum::Checksum entity_checksum;
    std::uint32_t entity_count = 0;
    std::uint64_t component_values = 0;
    std::uint32_t nan_fields = 0;
    std::string rng_state;
    std::string rng_increment;
    /// The schedule's system names in tick order.
    std::vector<std::string> schedule;
    /// Short names of the registered component types in id order.
    std::vector<std::string> components;
    /// One row per live entity in id order.
    std::vector<EntityState> entities;

    bool operator==(const StateReport&) const = default;
};

/// Builds the report of `world`; only reads it.
StateReport report(const world::World& world, const schedule::Schedule& schedule);

/// The part after the last "::", or the whole text when it holds none.
std::string short_name(std::string_view type_name);

/// The JSON form: every key always present in order, absent values null, floats in
/// their shortest 32-bit form and null when not finite.
nlohmann::ordered_json to_json(const StateReport& report);
nlohmann::ordered_json to_json(const EntityState& row);

/// The JSON form as two-space pretty text with one final line feed.
std::string to_json_text(const StateReport& report);

}  // namespace engine_sim::state
