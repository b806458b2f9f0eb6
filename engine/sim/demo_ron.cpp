// The RON form of the demo components (prefab values; read only). A written type
// name must be the component's own; struct fields come in any order, unknown ones
// are skipped.

#include "engine/core/ron_decode.hpp"
#include "engine/ecs/entity_text.hpp"
#include "engine/sim/demo_components.hpp"

namespace engine_sim::demo {
namespace {

namespace ron = engine_core::ron;
using engine_core::Result;

// Carries two floats from the shared reader to Position, Velocity and Destination, which each copy
// them into their own type.
struct Pair {
    float x = 0.0f;
    float y = 0.0f;
};

/// `Name((x, y))`: a tuple struct around one pair.
Result<Pair> read_pair_wrapper(std::string_view text, std::string_view name) {
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    const ron::Decoder d(doc.extensions);
    // The counts 1 and 2 are what make the unchecked indexing below valid. For `Position((3.0,
    // -2.5))`, outer holds one value, the inner tuple, and pair holds 3.0 and -2.5. Both spans
    // only view values, so nothing but the two floats leaves this function.
    ENGINE_TRY_ASSIGN(std::span<const ron::Value> outer, d.tuple_struct(doc.root, name, 1));
    ENGINE_TRY_ASSIGN(std::span<const ron::Value> pair, d.tuple(outer[0], 2));
    Pair out;
    ENGINE_TRY_ASSIGN(out.x, d.f32(pair[0]));
    ENGINE_TRY_ASSIGN(out.y, d.f32(pair[1]));
    return out;
}

/// `Name(remaining: n)`.
Result<std::uint32_t> read_remaining(std::string_view text, std::string_view name) {
    static constexpr std::string_view kFields[] = {"remaining"};
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    const ron::Decoder d(doc.extensions);
    // Only `remaining` is a known field, and require makes it mandatory: `Lifetime(remaining: 90)`
    // yields 90, while a text without the field is an error and not a zero.
    ENGINE_TRY_ASSIGN(ron::Fields fields, d.fields(doc.root, name, kFields, ron::Unknown::Skip));
    ENGINE_TRY_ASSIGN(const ron::Value& remaining, fields.require("remaining"));
    return d.integer<std::uint32_t>(remaining);
}

}  // namespace

// Coordinates are taken as written; the clamp to the arena that spawn_unit applies does not happen
// here.
Result<Position> Position::from_ron(std::string_view text) {
    ENGINE_TRY_ASSIGN(Pair p, read_pair_wrapper(text, "Position"));
    return Position{p.x, p.y};
}

Result<Velocity> Velocity::from_ron(std::string_view text) {
    ENGINE_TRY_ASSIGN(Pair p, read_pair_wrapper(text, "Velocity"));
    return Velocity{p.x, p.y};
}

Result<Destination> Destination::from_ron(std::string_view text) {
    ENGINE_TRY_ASSIGN(Pair p, read_pair_wrapper(text, "Destination"));
    return Destination{p.x, p.y};
}

Result<Health> Health::from_ron(std::string_view text) {
    static constexpr std::string_view kFields[] = {"current", "max"};
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    const ron::Decoder d(doc.extensions);
    ENGINE_TRY_ASSIGN(ron::Fields fields, d.fields(doc.root, "Health", kFields, ron::Unknown::Skip));
    // Both fields are looked up before either is decoded, so a missing `max` is reported even when
    // `current` is not a valid integer. The two numbers are not compared with each other.
    ENGINE_TRY_ASSIGN(const ron::Value& current, fields.require("current"));
    ENGINE_TRY_ASSIGN(const ron::Value& max, fields.require("max"));
    Health out;
    ENGINE_TRY_ASSIGN(out.current, d.integer<std::int32_t>(current));
    ENGINE_TRY_ASSIGN(out.max, d.integer<std::int32_t>(max));
    return out;
}

Result<Team> Team::from_ron(std::string_view text) {
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    const ron::Decoder d(doc.extensions);
    ENGINE_TRY_ASSIGN(const ron::Value& inner, d.newtype_struct(doc.root, "Team"));
    // Decoding straight to 8 bits leaves the range check to the decoder. The number is kept whole,
    // not reduced to its lowest bit as apply_commands does with a player number.
    ENGINE_TRY_ASSIGN(std::uint8_t value, d.integer<std::uint8_t>(inner));
    return Team{value};
}

Result<Lifetime> Lifetime::from_ron(std::string_view text) {
    ENGINE_TRY_ASSIGN(std::uint32_t remaining, read_remaining(text, "Lifetime"));
    return Lifetime{remaining};
}

// Has the same shape as Lifetime, so only the type name passed to the reader tells the two texts
// apart.
Result<Cooldown> Cooldown::from_ron(std::string_view text) {
    ENGINE_TRY_ASSIGN(std::uint32_t remaining, read_remaining(text, "Cooldown"));
    return Cooldown{remaining};
}

Result<Target> Target::from_ron(std::string_view text) {
    static constexpr std::string_view kFields[] = {"entity"};
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    const ron::Decoder d(doc.extensions);
    ENGINE_TRY_ASSIGN(ron::Fields fields, d.fields(doc.root, "Target", kFields, ron::Unknown::Skip));
    ENGINE_TRY_ASSIGN(const ron::Value& entity, fields.require("entity"));
    // The id is decoded from text alone. No world is at hand here, so whether the entity exists is
    // not checked.
    ENGINE_TRY_ASSIGN(EntityId id, engine_ecs::entity::read_entity_id_ron(d, entity));
    return Target{id};
}

Result<Held> Held::from_ron(std::string_view text) {
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    const ron::Decoder d(doc.extensions);
    // Held carries no data, so decoding only confirms the written form and there is no value to
    // keep.
    ENGINE_TRY(d.unit_struct(doc.root, "Held"));
    return Held{};
}

}  // namespace engine_sim::demo
