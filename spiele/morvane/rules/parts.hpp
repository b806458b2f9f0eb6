#pragma once
// The components of a match. All match state lives in these values; each writes
// its fields into the world checksum in declaration order, so the write kinds and
// their order below are part of the replay format.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/ids.hpp"
#include "engine/ecs/entity.hpp"

namespace morvane::parts {

using engine_core::checksum::ChecksumHasher;
using engine_core::ids::PlayerId;
using engine_ecs::entity::EntityId;

enum class UnitKind : std::uint8_t {
    Schuetze = 0,
    Panzer = 1,
    Ernter = 2,
    Raketensoldat = 3,
    Spaehwagen = 4,
    SchwererPanzer = 5,
    Bauwagen = 6,
};
inline constexpr std::uint8_t kUnitKindCount = 7;

enum class BuildingKind : std::uint8_t {
    Basis = 0,
    Raffinerie = 1,
    Kaserne = 2,
    Kraftwerk = 3,
    Waffenfabrik = 4,
    Radarkuppel = 5,
    Technikzentrum = 6,
    Geschuetzturm = 7,
    Raketenturm = 8,
};
inline constexpr std::uint8_t kBuildingKindCount = 9;

/// The kind byte when it names a kind, else none.
std::optional<UnitKind> unit_kind_of(std::uint8_t value);
std::optional<BuildingKind> building_kind_of(std::uint8_t value);
/// The names the game's texts show ("Schütze", "schwerer Panzer", "Geschützturm", ...).
std::string_view display_name(UnitKind kind);
std::string_view display_name(BuildingKind kind);

constexpr std::uint8_t byte_of(UnitKind kind) { return static_cast<std::uint8_t>(kind); }
constexpr std::uint8_t byte_of(BuildingKind kind) { return static_cast<std::uint8_t>(kind); }

/// What a queue entry or a prerequisite names: tag 0 a building kind, tag 1 a unit kind.
struct Bauart {
    static constexpr std::uint8_t kBuildingTag = 0;
    static constexpr std::uint8_t kUnitTag = 1;

    std::uint8_t tag = kBuildingTag;
    std::uint8_t kind = 0;

    static constexpr Bauart building(BuildingKind k) { return Bauart{kBuildingTag, byte_of(k)}; }
    static constexpr Bauart unit(UnitKind k) { return Bauart{kUnitTag, byte_of(k)}; }
    constexpr bool is_unit() const { return tag != kBuildingTag; }

    constexpr bool operator==(const Bauart&) const = default;
};

/// Stance bytes; no `Stance` component means kAngriff, which is never stored.
inline constexpr std::uint8_t kAngriff = 0;
inline constexpr std::uint8_t kWache = 1;
inline constexpr std::uint8_t kHalten = 2;
inline constexpr std::uint8_t kRuhig = 3;

/// Position in tile units; the centre of tile (c, r) is the point (c, r).
struct Position {
    static constexpr std::string_view name = "morvane::parts::Position";
    float x = 0.0f;
    float y = 0.0f;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Position&) const = default;
};

struct Health {
    static constexpr std::string_view name = "morvane::parts::Health";
    std::int32_t hp = 0;
    std::int32_t max = 0;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Health&) const = default;
};

struct Owner {
    static constexpr std::string_view name = "morvane::parts::Owner";
    PlayerId player = 0;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Owner&) const = default;
};

struct Unit {
    static constexpr std::string_view name = "morvane::parts::Unit";
    UnitKind kind = UnitKind::Schuetze;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Unit&) const = default;
};

/// A placed building: `origin` is the footprint's top-left tile; `saved_costs` are the
/// navigation costs of the footprint tiles before placement (row by row), `origin_cost`
/// the origin's cost before placement. Removing the building writes them back.
struct Building {
    static constexpr std::string_view name = "morvane::parts::Building";
    BuildingKind kind = BuildingKind::Basis;
    std::uint32_t origin = 0;
    std::uint8_t origin_cost = 0;
    std::vector<std::uint8_t> saved_costs;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Building&) const = default;
};

/// Idle, or walk to a tile. An idle order's tile is not part of its value.
struct Order {
    static constexpr std::string_view name = "morvane::parts::Order";
    static constexpr std::uint8_t kIdle = 0;
    static constexpr std::uint8_t kMoveTo = 1;

    std::uint8_t tag = kIdle;
    std::uint32_t tile = 0;

    static constexpr Order idle() { return Order{kIdle, 0}; }
    static constexpr Order move_to(std::uint32_t t) { return Order{kMoveTo, t}; }
    constexpr bool is_idle() const { return tag == kIdle; }
    constexpr bool is_move() const { return tag == kMoveTo; }

    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Order& other) const {
        return tag == other.tag && (tag == kIdle || tile == other.tile);
    }
};

/// Resource units a harvester carries (capacity 8).
struct Cargo {
    static constexpr std::string_view name = "morvane::parts::Cargo";
    std::uint32_t amount = 0;
    bool full = false;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Cargo&) const = default;
};

struct Docking {
    static constexpr std::string_view name = "morvane::parts::Docking";
    std::uint32_t ticks_left = 0;
    std::uint32_t exit_tile = 0;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Docking&) const = default;
};

/// Rally point of a production building: a fixed tile, or a direction (taken four
/// times from the building's exit tile).
struct Rally {
    static constexpr std::string_view name = "morvane::parts::Rally";
    static constexpr std::uint8_t kTile = 0;
    static constexpr std::uint8_t kOffset = 1;

    std::uint8_t tag = kTile;
    std::uint32_t tile = 0;
    std::int8_t dx = 0;
    std::int8_t dy = 0;

    static constexpr Rally at_tile(std::uint32_t t) { return Rally{kTile, t, 0, 0}; }
    static constexpr Rally offset(std::int8_t x, std::int8_t y) { return Rally{kOffset, 0, x, y}; }

    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Rally&) const = default;
};

/// Ticks until the weapon is ready.
struct Cooldown {
    static constexpr std::string_view name = "morvane::parts::Cooldown";
    std::uint32_t ticks = 0;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Cooldown&) const = default;
};

struct Treasury {
    static constexpr std::string_view name = "morvane::parts::Treasury";
    PlayerId player = 0;
    std::uint32_t credits = 0;
    std::uint32_t harvested = 0;
    std::uint32_t produced = 0;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Treasury&) const = default;
};

/// The resource amount (0 to 12) of every map tile, row-major, and the map width.
struct Field {
    static constexpr std::string_view name = "morvane::parts::Field";
    std::uint32_t width = 0;
    std::vector<std::uint8_t> amounts;

    /// Removes min(at_most, amount) from the tile and returns it; 0 for a tile
    /// beyond the list.
    std::uint8_t take(std::uint32_t tile, std::uint8_t at_most);
    std::uint64_t total() const;

    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Field&) const = default;
};

/// A projectile on its own entity; `damage` is the weapon's, before armour.
struct Shot {
    static constexpr std::string_view name = "morvane::parts::Shot";
    EntityId source;
    EntityId target;
    std::uint8_t warhead = 0;
    std::int32_t damage = 0;
    float splash = 0.0f;
    std::uint32_t ticks_left = 0;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Shot&) const = default;
};

struct AttackTarget {
    static constexpr std::string_view name = "morvane::parts::AttackTarget";
    EntityId target;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const AttackTarget&) const = default;
};

/// Shots left in the salvo being fired.
struct SalvoState {
    static constexpr std::string_view name = "morvane::parts::SalvoState";
    std::uint32_t shots_left = 0;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const SalvoState&) const = default;
};

/// 1 "Wache", 2 "Halten" or 3 "Ruhig".
struct Stance {
    static constexpr std::string_view name = "morvane::parts::Stance";
    std::uint8_t stance = kWache;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Stance&) const = default;
};

/// Marker: the building is being repaired.
struct Repairing {
    static constexpr std::string_view name = "morvane::parts::Repairing";
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const Repairing&) const = default;
};

struct QueueEntry {
    /// Production line: 0 buildings, 1 infantry, 2 vehicles.
    std::uint8_t post = 0;
    Bauart what;
    /// Steps done; complete when it reaches the kind's build ticks.
    std::uint32_t steps = 0;
    /// Credits paid so far for this entry.
    std::uint32_t paid = 0;
    /// Progress toward the next step, in percent.
    std::uint16_t fraction = 0;
    bool operator==(const QueueEntry&) const = default;
};

/// One per player, on the player's treasury entity.
struct ProductionQueue {
    static constexpr std::string_view name = "morvane::parts::ProductionQueue";
    std::vector<QueueEntry> entries;
    /// The player's default rally tile.
    std::optional<std::uint32_t> rally;
    void write_checksum(ChecksumHasher& hasher) const;
    bool operator==(const ProductionQueue&) const = default;
};

}  // namespace morvane::parts
