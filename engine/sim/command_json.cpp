// The JSON form of player commands. A command is an object tagged by "kind" (or an
// array naming the variant first); a target is an object with "kind" and "at" (or a
// two-element array). Members a variant does not define are ignored; the first
// fault ends the read with one message.
//
// Containers are walked one child at a time (for_each_member, for_each_item), never
// built whole, so a command with millions of members or elements costs no more than
// its text.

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

// Member names compared as views: their length is checked before any byte.
constexpr std::string_view kTag = "kind";
constexpr std::string_view kAt = "at";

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
    using Out = T;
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

/// The variant value a field table reads.
template <const auto& specs>
using FieldsOf = typename std::remove_cvref_t<decltype(specs)>::value_type::Out;

/// Reads the fields of the table `specs` from the members of `object` in member
/// order; members no field names, and with `tagged` the command's tag "kind", are
/// passed over. The table is a template argument so that its names are constants
/// where each member is compared.
template <const auto& specs, bool tagged = false>
Result<FieldsOf<specs>> read_fields(const json::Value& object) {
    constexpr std::size_t N = specs.size();
    FieldsOf<specs> out{};
    std::array<bool, N> seen{};
    const auto take = [&](const json::Member& member) -> Result<void> {
        if (tagged && member.key == kTag) return {};
        for (std::size_t i = 0; i < N; ++i) {
            if (member.key != specs[i].name) continue;
            if (seen[i]) return json::duplicate_field(member);
            seen[i] = true;
            return specs[i].read(member.value, out);
        }
        return {};
    };
    ENGINE_TRY(object.for_each_member(take));
    for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i]) return json::missing_field(object, specs[i].name);
    }
    return out;
}

/// Reads the fields of `T` from the elements of `array` after the first (the name),
/// then refuses a count other than `N`.
template <typename T, std::size_t N>
Result<T> read_elements(const json::Value& array, const std::array<FieldSpec<T>, N>& specs,
                        std::string_view expecting) {
    T out{};
    std::size_t count = 0;
    const auto take = [&](const json::Value& item) -> Result<void> {
        const std::size_t i = count++;
        if (i == 0 || i > N) return {};
        return specs[i - 1].read(item, out);
    };
    ENGINE_TRY(array.for_each_item(take));
    const std::size_t given = count - 1;
    if (given < N) return json::invalid_length(array, given, expecting);
    if (given > N) return json::invalid_length(array, given, elements_in_sequence(N));
    return out;
}

// The field tables of the variants.
using SpawnUnit = Command::SpawnUnit;
using MoveTo = Command::MoveTo;
using Stop = Command::Stop;
using GameVerb = Command::GameVerb;

constexpr std::array<FieldSpec<SpawnUnit>, 2> kSpawnFields{{
    {"x", [](const json::Value& v, SpawnUnit& c) { return read_f32(v, c.x); }},
    {"y", [](const json::Value& v, SpawnUnit& c) { return read_f32(v, c.y); }},
}};
constexpr std::array<FieldSpec<MoveTo>, 3> kMoveFields{{
    {"entity", [](const json::Value& v, MoveTo& c) { return read_entity(v, c.entity); }},
    {"x", [](const json::Value& v, MoveTo& c) { return read_f32(v, c.x); }},
    {"y", [](const json::Value& v, MoveTo& c) { return read_f32(v, c.y); }},
}};
constexpr std::array<FieldSpec<Stop>, 1> kStopFields{{
    {"entity", [](const json::Value& v, Stop& c) { return read_entity(v, c.entity); }},
}};
constexpr std::array<FieldSpec<GameVerb>, 2> kVerbFields{{
    {"verb", [](const json::Value& v, GameVerb& c) { return read_u16(v, c.verb); }},
    {"target", [](const json::Value& v, GameVerb& c) { return read_target(v, c.target); }},
}};

using Point = CommandTarget::Point;
using EntityAt = CommandTarget::EntityAt;

constexpr std::array<FieldSpec<Point>, 2> kPointFields{{
    {"x", [](const json::Value& v, Point& p) { return read_f32(v, p.x); }},
    {"y", [](const json::Value& v, Point& p) { return read_f32(v, p.y); }},
}};
constexpr std::array<FieldSpec<EntityAt>, 2> kEntityAtFields{{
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
    if (kind.size() != 1) return json::invalid_value(kind, "map with a single key");
    std::size_t index = 0;
    const auto take = [&index](const json::Member& only) -> Result<void> {
        ENGINE_TRY_ASSIGN(index, variant_index(only.value, only.key, kTargetNames));
        const json::Value& unit = only.value;
        if (!unit.is_null() && !(unit.is_object() && unit.size() == 0)) {
            return json::invalid_type(unit, "unit");
        }
        return {};
    };
    ENGINE_TRY(kind.for_each_member(take));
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
            ENGINE_TRY_ASSIGN(Point point, read_fields<kPointFields>(*at));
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
            ENGINE_TRY_ASSIGN(EntityAt target, read_fields<kEntityAtFields>(*at));
            return CommandTarget{target};
        }
    }
}

// The kind and its checks come first, wherever the kind stands; the content of
// "at" is read after, in a second walk, since a walked member does not outlive its
// visit.
Result<CommandTarget> target_from_object(const json::Value& object) {
    std::optional<std::size_t> kind;
    bool at = false;
    const auto sort_out = [&](const json::Member& member) -> Result<void> {
        if (member.key == kTag) {
            if (kind) return json::duplicate_field(member);
            ENGINE_TRY_ASSIGN(std::size_t index, target_kind(member.value));
            kind = index;
        } else if (member.key == kAt) {
            if (at) return json::duplicate_field(member);
            at = true;
        }
        return {};
    };
    ENGINE_TRY(object.for_each_member(sort_out));
    if (!kind) return json::missing_field(object, "kind");
    if (!at) return target_content(*kind, nullptr, object);
    std::optional<CommandTarget> target;
    const auto read_at = [&](const json::Member& member) -> Result<void> {
        if (target || member.key != kAt) return {};
        ENGINE_TRY_ASSIGN(CommandTarget content, target_content(*kind, &member.value, object));
        target = std::move(content);
        return {};
    };
    ENGINE_TRY(object.for_each_member(read_at));
    return std::move(*target);
}

/// The variant named by the first element of an array-form target.
Result<std::size_t> target_tag(const json::Value& tag) {
    if (tag.is_string()) return variant_index(tag, tag.text(), kTargetNames);
    if (tag.is_integer() && !tag.text().starts_with('-')) {
        auto number = json::get_int<std::uint64_t>(tag, "variant index 0 <= i < 5");
        if (!number.ok() || *number >= kTargetNames.size()) {
            return json::invalid_value(tag, "variant index 0 <= i < 5");
        }
        return static_cast<std::size_t>(*number);
    }
    return json::invalid_type(tag, "variant identifier");
}

Result<CommandTarget> target_from_array(const json::Value& array) {
    const std::size_t count = array.size();
    if (count < 2)
        return json::invalid_length(array, count, "adjacently tagged enum CommandTarget");
    std::size_t seen = 0;
    std::size_t index = 0;
    std::optional<CommandTarget> target;
    const auto take = [&](const json::Value& item) -> Result<void> {
        const std::size_t i = seen++;
        if (i == 0) {
            ENGINE_TRY_ASSIGN(index, target_tag(item));
        } else if (i == 1) {
            ENGINE_TRY_ASSIGN(CommandTarget content, target_content(index, &item, array));
            target = std::move(content);
        }
        return {};
    };
    ENGINE_TRY(array.for_each_item(take));
    if (count > 2) return json::invalid_length(array, count, elements_in_sequence(2));
    return std::move(*target);
}

// ---- commands ----

Result<Command> command_fields(std::size_t index, const json::Value& object) {
    switch (index) {
        case 0: {
            ENGINE_TRY_ASSIGN(SpawnUnit c, (read_fields<kSpawnFields, true>(object)));
            return Command{c};
        }
        case 1: {
            ENGINE_TRY_ASSIGN(MoveTo c, (read_fields<kMoveFields, true>(object)));
            return Command{c};
        }
        case 2: {
            ENGINE_TRY_ASSIGN(Stop c, (read_fields<kStopFields, true>(object)));
            return Command{c};
        }
        default: {
            ENGINE_TRY_ASSIGN(GameVerb c, (read_fields<kVerbFields, true>(object)));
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
    // The tag is found first, wherever it stands; the fields are read after.
    std::optional<std::size_t> kind;
    if (value.is_object()) {
        const auto find_kind = [&kind](const json::Member& member) -> Result<void> {
            if (member.key != kTag) return {};
            if (kind) return json::duplicate_field(member);
            ENGINE_TRY_ASSIGN(std::size_t index, command_tag(member.value));
            kind = index;
            return {};
        };
        ENGINE_TRY(value.for_each_member(find_kind));
        if (!kind) return json::missing_field(value, "kind");
        return command_fields(*kind, value);
    }
    if (value.is_array()) {
        const auto first_item = [&kind](const json::Value& item) -> Result<void> {
            if (kind) return {};
            ENGINE_TRY_ASSIGN(std::size_t index, command_tag(item));
            kind = index;
            return {};
        };
        ENGINE_TRY(value.for_each_item(first_item));
        if (!kind) return json::missing_field(value, "kind");
        return command_elements(*kind, value);
    }
    return json::invalid_type(value, "internally tagged enum Command");
}

}  // namespace engine_sim::command
