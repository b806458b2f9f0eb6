#pragma once
// The nine components of the built-in skirmish demo. Each writes its fields into
// the world checksum in declaration order, has a compact binary form (world
// snapshots) and a RON form (prefab values; read only).

#include <cstdint>
#include <string_view>

#include "engine/core/checksum.hpp"
#include "engine/core/compact.hpp"
#include "engine/core/result.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_sim::demo {

using engine_ecs::entity::EntityId;

/// Where the entity is, in arena units.
struct Position {
    static constexpr std::string_view name = "engine_sim::demo::Position";
    float x = 0.0f;
    float y = 0.0f;

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
        hasher.write_f32(x);
        hasher.write_f32(y);
    }
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<Position> read_compact(engine_core::compact::Reader& reader);
    static engine_core::Result<Position> from_ron(std::string_view text);
    bool operator==(const Position&) const = default;
};

/// Movement in arena units per second.
struct Velocity {
    static constexpr std::string_view name = "engine_sim::demo::Velocity";
    float x = 0.0f;
    float y = 0.0f;

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
        hasher.write_f32(x);
        hasher.write_f32(y);
    }
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<Velocity> read_compact(engine_core::compact::Reader& reader);
    static engine_core::Result<Velocity> from_ron(std::string_view text);
    bool operator==(const Velocity&) const = default;
};

/// Hit points; `max` is stored and reported but read by no system.
struct Health {
    static constexpr std::string_view name = "engine_sim::demo::Health";
    std::int32_t current = 0;
    std::int32_t max = 0;

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
        hasher.write_i32(current);
        hasher.write_i32(max);
    }
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<Health> read_compact(engine_core::compact::Reader& reader);
    static engine_core::Result<Health> from_ron(std::string_view text);
    bool operator==(const Health&) const = default;
};

/// The side a unit fights for.
struct Team {
    static constexpr std::string_view name = "engine_sim::demo::Team";
    std::uint8_t value = 0;

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const { hasher.write_u8(value); }
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<Team> read_compact(engine_core::compact::Reader& reader);
    static engine_core::Result<Team> from_ron(std::string_view text);
    bool operator==(const Team&) const = default;
};

/// Ticks a projectile has left.
struct Lifetime {
    static constexpr std::string_view name = "engine_sim::demo::Lifetime";
    std::uint32_t remaining = 0;

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const { hasher.write_u32(remaining); }
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<Lifetime> read_compact(engine_core::compact::Reader& reader);
    static engine_core::Result<Lifetime> from_ron(std::string_view text);
    bool operator==(const Lifetime&) const = default;
};

/// Ticks until the unit may fire again; present only while cooling down.
struct Cooldown {
    static constexpr std::string_view name = "engine_sim::demo::Cooldown";
    std::uint32_t remaining = 0;

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const { hasher.write_u32(remaining); }
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<Cooldown> read_compact(engine_core::compact::Reader& reader);
    static engine_core::Result<Cooldown> from_ron(std::string_view text);
    bool operator==(const Cooldown&) const = default;
};

/// The unit a projectile was fired at.
struct Target {
    static constexpr std::string_view name = "engine_sim::demo::Target";
    EntityId entity;

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const { entity.write_checksum(hasher); }
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<Target> read_compact(engine_core::compact::Reader& reader);
    static engine_core::Result<Target> from_ron(std::string_view text);
    bool operator==(const Target&) const = default;
};

/// The point a unit was ordered to; present only while the order is under way.
struct Destination {
    static constexpr std::string_view name = "engine_sim::demo::Destination";
    float x = 0.0f;
    float y = 0.0f;

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
        hasher.write_f32(x);
        hasher.write_f32(y);
    }
    void write_compact(engine_core::compact::Writer& writer) const;
    static engine_core::Result<Destination> read_compact(engine_core::compact::Reader& reader);
    static engine_core::Result<Destination> from_ron(std::string_view text);
    bool operator==(const Destination&) const = default;
};

/// Marker: the unit was ordered to stop and holds its place.
struct Held {
    static constexpr std::string_view name = "engine_sim::demo::Held";

    void write_checksum(engine_core::checksum::ChecksumHasher& hasher) const { hasher.write_bool(true); }
    void write_compact(engine_core::compact::Writer&) const {}
    static engine_core::Result<Held> read_compact(engine_core::compact::Reader&) { return Held{}; }
    static engine_core::Result<Held> from_ron(std::string_view text);
    bool operator==(const Held&) const = default;
};

}  // namespace engine_sim::demo
