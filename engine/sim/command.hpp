#pragma once
// Player commands: the only way a player acts on a simulation. Each tick gets one
// ordered list; every system sees the whole list and picks out what it executes.
// Commands are read from JSON (input recordings) and never written.

#include <cstdint>
#include <string>
#include <variant>

#include "engine/core/ids.hpp"
#include "engine/core/json_read.hpp"
#include "engine/core/result.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_sim::command {

using engine_ecs::entity::EntityId;

// The variant types live outside their unions so that they are complete (and
// default-constructible) where the unions' variants are declared.
namespace target_variants {
struct None {
    bool operator==(const None&) const = default;
};
struct Point {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};
struct Entity {
    EntityId entity;
    bool operator==(const Entity&) const = default;
};
struct Cell {
    std::uint32_t cell = 0;
    bool operator==(const Cell&) const = default;
};
struct EntityAt {
    EntityId entity;
    std::uint32_t cell = 0;
    bool operator==(const EntityAt&) const = default;
};
}  // namespace target_variants

/// What a game verb applies to.
struct CommandTarget {
    using None = target_variants::None;
    using Point = target_variants::Point;
    using Entity = target_variants::Entity;
    using Cell = target_variants::Cell;
    using EntityAt = target_variants::EntityAt;
    /// The variants in their fixed order (their index is the array form's variant index).
    using Value = std::variant<None, Point, Entity, Cell, EntityAt>;
    Value value;

    /// Reads a target from its JSON form; the error message is one of the reader's forms.
    static engine_core::Result<CommandTarget> deserialize(const engine_core::json::Value& json);

    bool operator==(const CommandTarget&) const = default;
};

namespace command_variants {
struct SpawnUnit {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const SpawnUnit&) const = default;
};
struct MoveTo {
    EntityId entity;
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const MoveTo&) const = default;
};
struct Stop {
    EntityId entity;
    bool operator==(const Stop&) const = default;
};
struct GameVerb {
    std::uint16_t verb = 0;
    CommandTarget target;
    bool operator==(const GameVerb&) const = default;
};
}  // namespace command_variants

struct Command {
    using SpawnUnit = command_variants::SpawnUnit;
    using MoveTo = command_variants::MoveTo;
    using Stop = command_variants::Stop;
    using GameVerb = command_variants::GameVerb;
    using Value = std::variant<SpawnUnit, MoveTo, Stop, GameVerb>;
    Value value;

    /// Reads a command from its JSON form; the error message is one of the reader's forms.
    static engine_core::Result<Command> deserialize(const engine_core::json::Value& json);

    bool operator==(const Command&) const = default;
};

struct PlayerCommand {
    Command command;
    engine_core::ids::PlayerId player = 0;

    bool operator==(const PlayerCommand&) const = default;
};

}  // namespace engine_sim::command
