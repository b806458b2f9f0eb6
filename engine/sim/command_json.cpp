// The JSON form of player commands. A command is an object tagged by "kind" (or an
// array naming the variant first); a target is an object with "kind" and "at" (or a
// two-element array). Members a variant does not define are ignored; the first
// fault ends the read with one message.

#include <array>
#include <optional>
#include <string_view>

#include "engine/ecs/entity_text.hpp"
#include "engine/sim/command.hpp"

namespace engine_sim::command {
namespace {

namespace json = engine_core::json;
using engine_core::Result;
using engine_ecs::entity::read_entity_id_json;

constexpr std::array<std::string_view, 4> kCommandNames{"spawn_unit", "move_to", "stop",
                                                        "game_verb"};
constexpr std::array<std::string_view, 5> kTargetNames{"none", "point", "entity", "cell",
                                                       "entity_at"};

std::string elements_in_sequence(std::size_t n) {
    return n == 1 ? std::string("1 element in sequence")
                  : std::to_string(n) + " elements in sequence";
}

// ---- struct-like field sets ----

/// One field of a variant: its name and how it is read into the variant value.
template <typename T>
struct FieldSpec {
    std::string_view name;
    Result<void> (*read)(const json::Value&, T&);
};

Result<void> read_f32(const json::Value& value, float& out) {
    ENGINE_TRY_ASSIGN(out, json::get_f32(value, "f32"));
    return {};
}

Result<void> read_u32(const json::Value& value, std::uint32_t& out) {
    ENGINE_TRY_ASSIGN(out, json::get_int<std::uint32_t>(value, "u32"));
    return {};
}

Result<void> read_u16(const json::Value& value, std::uint16_t& out) {
    ENGINE_TRY_ASSIGN(out, json::get_int<std::uint16_t>(value, "u16"));
    return {};
}

Result<void> read_entity(const json::Value& value, EntityId& out) {
    ENGINE_TRY_ASSIGN(out, read_entity_id_json(value));
    return {};
}

Result<void> read_target(const json::Value& value, CommandTarget& out) {
    ENGINE_TRY_ASSIGN(out, CommandTarget::deserialize(value));
    return {};
}

/// Reads the fields of `T` from the members of `object` in member order; members
/// named `skip` (the command's tag) and members no field names are passed over.
template <typename T, std::size_t N>
Result<T> read_fields(const json::Value& object, const std::array<FieldSpec<T>, N>& specs,
                      std::string_view skip = {}) {
    T out{};
    std::array<bool, N> seen{};
    for (const json::Member& member : object.members()) {
        if (!skip.empty() && member.key == skip) continue;
        for (std::size_t i = 0; i < N; ++i) {
            if (member.key != specs[i].name) continue;
            if (seen[i]) return json::duplicate_field(member);
            seen[i] = true;
            ENGINE_TRY(specs[i].read(member.value, out));
            break;
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i]) return json::missing_field(object, specs[i].name);
    }
    return out;
}

/// Reads the fields of `T` from the elements of `array` after the first (the name).
template <typename T, std::size_t N>
Result<T> read_elements(const json::Value& array, const std::array<FieldSpec<T>, N>& specs,
                        std::string_view expecting) {
    T out{};
    const auto& items = array.items();
    const std::size_t given = items.size() - 1;
    for (std::size_t i = 0; i < N; ++i) {
        if (i >= given) return json::invalid_length(array, i, expecting);
        ENGINE_TRY(specs[i].read(items[i + 1], out));
    }
    if (given > N) return json::invalid_length(array, given, elements_in_sequence(N));
    return out;
}

// The field tables of the variants.
using SpawnUnit = Command::SpawnUnit;
using MoveTo = Command::MoveTo;
using Stop = Command::Stop;
using GameVerb = Command::GameVerb;

const std::array<FieldSpec<SpawnUnit>, 2> kSpawnFields{{
    {"x", [](const json::Value& v, SpawnUnit& c) { return read_f32(v, c.x); }},
    {"y", [](const json::Value& v, SpawnUnit& c) { return read_f32(v, c.y); }},
}};
const std::array<FieldSpec<MoveTo>, 3> kMoveFields{{
    {"entity", [](const json::Value& v, MoveTo& c) { return read_entity(v, c.entity); }},
    {"x", [](const json::Value& v, MoveTo& c) { return read_f32(v, c.x); }},
    {"y", [](const json::Value& v, MoveTo& c) { return read_f32(v, c.y); }},
}};
const std::array<FieldSpec<Stop>, 1> kStopFields{{
    {"entity", [](const json::Value& v, Stop& c) { return read_entity(v, c.entity); }},
}};
const std::array<FieldSpec<GameVerb>, 2> kVerbFields{{
    {"verb", [](const json::Value& v, GameVerb& c) { return read_u16(v, c.verb); }},
    {"target", [](const json::Value& v, GameVerb& c) { return read_target(v, c.target); }},
}};

using Point = CommandTarget::Point;
using EntityAt = CommandTarget::EntityAt;

const std::array<FieldSpec<Point>, 2> kPointFields{{
    {"x", [](const json::Value& v, Point& p) { return read_f32(v, p.x); }},
    {"y", [](const json::Value& v, Point& p) { return read_f32(v, p.y); }},
}};
const std::array<FieldSpec<EntityAt>, 2> kEntityAtFields{{
    {"entity", [](const json::Value& v, EntityAt& t) { return read_entity(v, t.entity); }},
    {"cell", [](const json::Value& v, EntityAt& t) { return read_u32(v, t.cell); }},
}};

/// The position of `name` in `names`, or an unknown-variant error at `found`.
template <std::size_t N>
Result<std::size_t> variant_index(const json::Value& found, std::string_view name,
                                  const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return i;
    }
    return json::unknown_variant(found, name, names);
}

// ---- targets ----

/// The variant named by a target's "kind": a name, or a map with one member named
/// after the variant whose value is null or an empty map.
Result<std::size_t> target_kind(const json::Value& kind) {
    if (kind.is_string()) return variant_index(kind, kind.text(), kTargetNames);
    if (!kind.is_object()) return json::invalid_type(kind, "string or map");
    if (kind.members().size() != 1) return json::invalid_value(kind, "map with a single key");
    const json::Member& only = kind.members().front();
    ENGINE_TRY_ASSIGN(std::size_t index, variant_index(only.value, only.key, kTargetNames));
    const json::Value& unit = only.value;
    if (!unit.is_null() && !(unit.is_object() && unit.members().empty())) {
        return json::invalid_type(unit, "unit");
    }
    return index;
}

/// The content of target variant `index`; `at` is null when the content is absent.
Result<CommandTarget> target_content(std::size_t index, const json::Value* at,
                                     const json::Value& whole) {
    if (index == 0) {
        if (at != nullptr && !at->is_null()) {
            return json::invalid_type(*at, "unit variant CommandTarget::None");
        }
        return CommandTarget{CommandTarget::None{}};
    }
    if (at == nullptr) return json::missing_field(whole, "at");
    switch (index) {
        case 1: {
            if (!at->is_object())
                return json::invalid_type(*at, "struct variant CommandTarget::Point");
            ENGINE_TRY_ASSIGN(Point point, read_fields(*at, kPointFields));
            return CommandTarget{point};
        }
        case 2: {
            ENGINE_TRY_ASSIGN(EntityId id, read_entity_id_json(*at));
            return CommandTarget{CommandTarget::Entity{id}};
        }
        case 3: {
            ENGINE_TRY_ASSIGN(std::uint32_t cell, json::get_int<std::uint32_t>(*at, "u32"));
            return CommandTarget{CommandTarget::Cell{cell}};
        }
        default: {
            if (!at->is_object())
                return json::invalid_type(*at, "struct variant CommandTarget::EntityAt");
            ENGINE_TRY_ASSIGN(EntityAt target, read_fields(*at, kEntityAtFields));
            return CommandTarget{target};
        }
    }
}

Result<CommandTarget> target_from_object(const json::Value& object) {
    std::optional<std::size_t> kind;
    const json::Value* at = nullptr;
    for (const json::Member& member : object.members()) {
        if (member.key == "kind") {
            if (kind) return json::duplicate_field(member);
            ENGINE_TRY_ASSIGN(std::size_t index, target_kind(member.value));
            kind = index;
        } else if (member.key == "at") {
            if (at != nullptr) return json::duplicate_field(member);
            at = &member.value;
        }
    }
    if (!kind) return json::missing_field(object, "kind");
    return target_content(*kind, at, object);
}

Result<CommandTarget> target_from_array(const json::Value& array) {
    const auto& items = array.items();
    if (items.size() < 2) {
        return json::invalid_length(array, items.size(), "adjacently tagged enum CommandTarget");
    }
    const json::Value& tag = items[0];
    std::size_t index = 0;
    if (tag.is_string()) {
        ENGINE_TRY_ASSIGN(index, variant_index(tag, tag.text(), kTargetNames));
    } else if (tag.is_integer() && !tag.text().starts_with('-')) {
        auto number = json::get_int<std::uint64_t>(tag, "variant index 0 <= i < 5");
        if (!number.ok() || *number >= kTargetNames.size()) {
            return json::invalid_value(tag, "variant index 0 <= i < 5");
        }
        index = static_cast<std::size_t>(*number);
    } else {
        return json::invalid_type(tag, "variant identifier");
    }
    ENGINE_TRY_ASSIGN(CommandTarget target, target_content(index, &items[1], array));
    if (items.size() > 2) return json::invalid_length(array, items.size(), elements_in_sequence(2));
    return target;
}

// ---- commands ----

Result<Command> command_fields(std::size_t index, const json::Value& object) {
    switch (index) {
        case 0: {
            ENGINE_TRY_ASSIGN(SpawnUnit c, read_fields(object, kSpawnFields, "kind"));
            return Command{c};
        }
        case 1: {
            ENGINE_TRY_ASSIGN(MoveTo c, read_fields(object, kMoveFields, "kind"));
            return Command{c};
        }
        case 2: {
            ENGINE_TRY_ASSIGN(Stop c, read_fields(object, kStopFields, "kind"));
            return Command{c};
        }
        default: {
            ENGINE_TRY_ASSIGN(GameVerb c, read_fields(object, kVerbFields, "kind"));
            return Command{std::move(c)};
        }
    }
}

Result<Command> command_elements(std::size_t index, const json::Value& array) {
    switch (index) {
        case 0: {
            ENGINE_TRY_ASSIGN(SpawnUnit c,
                              read_elements(array, kSpawnFields,
                                            "struct variant Command::SpawnUnit with 2 elements"));
            return Command{c};
        }
        case 1: {
            ENGINE_TRY_ASSIGN(MoveTo c,
                              read_elements(array, kMoveFields,
                                            "struct variant Command::MoveTo with 3 elements"));
            return Command{c};
        }
        case 2: {
            ENGINE_TRY_ASSIGN(Stop c, read_elements(array, kStopFields,
                                                    "struct variant Command::Stop with 1 element"));
            return Command{c};
        }
        default: {
            ENGINE_TRY_ASSIGN(GameVerb c,
                              read_elements(array, kVerbFields,
                                            "struct variant Command::GameVerb with 2 elements"));
            return Command{std::move(c)};
        }
    }
}

Result<std::size_t> command_tag(const json::Value& tag) {
    if (!tag.is_string()) return json::invalid_type(tag, "variant identifier");
    return variant_index(tag, tag.text(), kCommandNames);
}

}  // namespace

Result<CommandTarget> CommandTarget::deserialize(const json::Value& value) {
    if (value.is_object()) return target_from_object(value);
    if (value.is_array()) return target_from_array(value);
    return json::invalid_type(value, "adjacently tagged enum CommandTarget");
}

Result<Command> Command::deserialize(const json::Value& value) {
    if (value.is_object()) {
        // The tag is found first, wherever it stands; the fields are read after.
        std::optional<std::size_t> kind;
        for (const json::Member& member : value.members()) {
            if (member.key != "kind") continue;
            if (kind) return json::duplicate_field(member);
            ENGINE_TRY_ASSIGN(std::size_t index, command_tag(member.value));
            kind = index;
        }
        if (!kind) return json::missing_field(value, "kind");
        return command_fields(*kind, value);
    }
    if (value.is_array()) {
        if (value.items().empty()) return json::missing_field(value, "kind");
        ENGINE_TRY_ASSIGN(std::size_t index, command_tag(value.items().front()));
        return command_elements(index, value);
    }
    return json::invalid_type(value, "internally tagged enum Command");
}

}  // namespace engine_sim::command
