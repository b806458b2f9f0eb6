#pragma once
// The static catalogue: every number that tells one unit or building kind from
// another, and the warhead-against-armour table. Compiled in, never changed.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "spiele/morvane/rules/parts.hpp"

namespace morvane::katalog {

using parts::Bauart;
using parts::BuildingKind;
using parts::UnitKind;

struct Weapon {
    /// Maximum range in tiles.
    float range = 0.0f;
    /// Damage of one shot before the warhead table.
    std::uint32_t damage = 0;
    /// Ticks between salvos.
    std::uint32_t reload = 0;
    /// Splash radius in tiles (0: none).
    float splash = 0.0f;
    /// Shots per salvo.
    std::uint32_t salvo = 0;
    /// Ticks between the shots of one salvo.
    std::uint32_t salvo_gap = 0;
    /// Minimum range in tiles (0: none).
    float min_range = 0.0f;
    /// Row of the warhead table.
    std::uint8_t warhead = 0;
};

/// Sides of a footprint: 0 north, 1 east, 2 south, 3 west.
inline constexpr std::uint8_t kNorth = 0;
inline constexpr std::uint8_t kEast = 1;
inline constexpr std::uint8_t kSouth = 2;
inline constexpr std::uint8_t kWest = 3;

/// Armour classes (columns of the warhead table).
inline constexpr std::uint8_t kArmourInfantry = 0;
inline constexpr std::uint8_t kArmourLight = 1;
inline constexpr std::uint8_t kArmourHeavy = 2;
inline constexpr std::uint8_t kArmourBuilding = 3;

/// Production posts.
inline constexpr std::uint8_t kPostBuildings = 0;
inline constexpr std::uint8_t kPostInfantry = 1;
inline constexpr std::uint8_t kPostVehicles = 2;

struct Entry {
    std::optional<Weapon> weapon;
    /// Building kinds the player must own before the kind may be queued or built.
    std::span<const Bauart> requires_;
    /// Building kinds that deliver the finished unit; empty for buildings.
    std::span<const BuildingKind> producers;
    std::uint32_t cost = 0;
    std::uint32_t build_ticks = 0;
    std::int32_t health = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    /// Produced (positive) or consumed (negative) power units.
    std::int32_t power = 0;
    /// Tiles per second.
    float speed = 0.0f;
    /// Sight radius in tiles.
    float sight = 0.0f;
    std::uint8_t post = 0;
    std::uint8_t armour = 0;
    std::uint8_t exit_side = kSouth;
    Bauart what;
    /// The name the game's texts show.
    std::string_view display_name;
    /// The word that names the kind in the game's entity report.
    std::string_view report_word;
};

const Entry& unit_entry(UnitKind kind);
const Entry& building_entry(BuildingKind kind);
/// Tag 0 the building record of the kind, any other tag the unit record. A kind
/// byte outside its table is a broken invariant and stops the program.
const Entry& entry_of(Bauart what);

/// True exactly for `Kaserne` and `Waffenfabrik`.
bool produces_units(BuildingKind kind);

/// Percent of the damage a warhead class deals to an armour class. Classes outside
/// the table are a broken invariant and stop the program.
std::uint16_t warhead_percent(std::uint8_t warhead, std::uint8_t armour);
/// damage × percent ÷ 100 in 64 bits, truncated toward zero, at least 1.
std::int64_t warhead_damage(std::uint8_t warhead, std::uint8_t armour, std::int32_t damage);

}  // namespace morvane::katalog

namespace morvane::build {

/// The catalogue record of (tag, kind): tag 0 a building, any other tag a unit.
const katalog::Entry& queue_bauart(std::uint8_t tag, std::uint8_t kind);
std::uint8_t post_of(std::uint8_t tag, std::uint8_t kind);

struct BuildingStats {
    std::uint32_t cost = 0;
    std::int32_t health = 0;
    bool operator==(const BuildingStats&) const = default;
};
BuildingStats building_stats(parts::BuildingKind kind);

}  // namespace morvane::build

namespace morvane::rules {

/// True when the building kind is one of the unit's producers.
bool produces(parts::BuildingKind building, parts::UnitKind unit);

}  // namespace morvane::rules
