/*
 * Holds the fixed data of the unit and building kinds in two tables and answers lookups by using a
 * kind's byte as the row index. Row order must therefore match the numeric values of the kinds. A
 * tag and kind pair passes through entry_of, which picks the table, and the small helpers for
 * posts, stats and producers read from the row found. Weapons name a row of the warhead table,
 * which warhead_damage combines with the target's armour class. Nothing here changes at run time,
 * so returned references stay valid.
 */
#include "spiele/morvane/rules/katalog.hpp"

#include <array>

#include "engine/core/panic.hpp"

namespace morvane::katalog {

namespace {

using B = BuildingKind;
using U = UnitKind;

constexpr Bauart need(BuildingKind kind) { return Bauart::building(kind); }

// Prerequisite and producer lists.
constexpr std::array<Bauart, 1> kNeedKaserne{need(B::Kaserne)};
constexpr std::array<Bauart, 1> kNeedWaffenfabrik{need(B::Waffenfabrik)};
// The only list with two entries: the heavy tank asks for both buildings, not either one.
constexpr std::array<Bauart, 2> kNeedFabrikUndTechnik{need(B::Waffenfabrik), need(B::Technikzentrum)};
constexpr std::array<Bauart, 1> kNeedRaffinerie{need(B::Raffinerie)};
constexpr std::array<Bauart, 1> kNeedRadarkuppel{need(B::Radarkuppel)};
constexpr std::array<BuildingKind, 1> kByKaserne{B::Kaserne};
constexpr std::array<BuildingKind, 1> kByWaffenfabrik{B::Waffenfabrik};

// range, damage, reload, splash, salvo, salvo gap, minimum range, warhead
constexpr Weapon kSchuetzeGun{3.5f, 12, 22, 0.0f, 1, 22, 0.0f, 0};
// Warhead 1 deals 60 percent to infantry and 100 percent to the other classes, so these 45 points
// become 27 against a rifleman and stay 45 against a tank.
constexpr Weapon kPanzerGun{4.5f, 45, 55, 1.2f, 1, 55, 0.0f, 1};
// Two shots 5 ticks apart. The single-shot weapons in this list repeat their reload as the salvo
// gap.
constexpr Weapon kRaketensoldatGun{4.0f, 10, 35, 1.4f, 2, 5, 1.5f, 2};
constexpr Weapon kSpaehwagenGun{3.0f, 10, 20, 0.0f, 1, 20, 0.0f, 0};
constexpr Weapon kSchwererPanzerGun{5.0f, 70, 70, 1.2f, 1, 70, 0.0f, 1};
constexpr Weapon kGeschuetzturmGun{5.5f, 45, 45, 1.2f, 1, 45, 0.0f, 1};
// Three shots of 18 make 54 points per salvo before the warhead table is applied.
constexpr Weapon kRaketenturmGun{6.5f, 18, 48, 1.4f, 3, 6, 0.0f, 2};

// Every unit is 1 × 1, has power 0 and leaves to the south.
constexpr Entry unit(UnitKind kind, std::string_view report, std::uint32_t cost, std::uint32_t ticks,
                     std::int32_t health, float speed, float sight, std::uint8_t post, std::uint8_t armour,
                     std::span<const Bauart> requires_list, std::span<const BuildingKind> producers,
                     std::optional<Weapon> weapon, std::string_view shown) {
    // The values are positional and must follow the field order of Entry; the 1, 1, 0 are width,
    // height and power. Both lists are kept as spans without copying, so the arrays passed in must
    // live as long as the table, as the constants above do.
    return Entry{weapon, requires_list, producers, cost,  ticks,  health,     1,     1,      0,
                 speed,  sight,         post,      armour, kSouth, Bauart::unit(kind), shown, report};
}

// Every building has speed 0, no producers, post 0, armour 3 and leaves to the south.
constexpr Entry building(BuildingKind kind, std::string_view report, std::uint32_t cost, std::uint32_t ticks,
                         std::int32_t health, std::uint32_t width, std::uint32_t height, std::int32_t power,
                         float sight, std::span<const Bauart> requires_list, std::optional<Weapon> weapon,
                         std::string_view shown) {
    // Power keeps the sign given in the row: 100 for the Kraftwerk is produced, -40 for the
    // Raffinerie is consumed. The empty braces are the producer list.
    return Entry{weapon, requires_list,  {},      cost,          ticks,  health, width, height,
                 power,  0.0f,           sight,   kPostBuildings, kArmourBuilding, kSouth,
                 Bauart::building(kind), shown,   report};
}

// kind, report word, cost, build ticks, health, speed, sight, post, armour, requires,
// producers, weapon, display name
const std::array<Entry, parts::kUnitKindCount> kUnits{
    unit(U::Schuetze, "rifleman", 200, 62, 100, 2.0f, 5.0f, 1, 0, kNeedKaserne, kByKaserne, kSchuetzeGun,
         "Schütze"),
    unit(U::Panzer, "tank", 700, 218, 400, 1.4f, 6.0f, 2, 2, kNeedKaserne, kByKaserne, kPanzerGun, "Panzer"),
    unit(U::Ernter, "harvester", 900, 281, 250, 1.2f, 4.0f, 2, 2, kNeedWaffenfabrik, kByWaffenfabrik,
         std::nullopt, "Ernter"),
    unit(U::Raketensoldat, "rocketsoldier", 300, 93, 55, 1.3f, 5.0f, 1, 0, kNeedKaserne, kByKaserne,
         kRaketensoldatGun, "Raketensoldat"),
    unit(U::Spaehwagen, "scout", 600, 187, 160, 4.5f, 7.0f, 2, 1, kNeedWaffenfabrik, kByWaffenfabrik,
         kSpaehwagenGun, "Spähwagen"),
    unit(U::SchwererPanzer, "heavytank", 1500, 468, 700, 1.1f, 6.0f, 2, 2, kNeedFabrikUndTechnik,
         kByWaffenfabrik, kSchwererPanzerGun, "schwerer Panzer"),
    unit(U::Bauwagen, "mcv", 2500, 781, 600, 1.8f, 5.0f, 2, 2, {}, {}, std::nullopt, "Bauwagen"),
};

// kind, report word, cost, build ticks, health, width, height, power, sight, requires,
// weapon, display name
const std::array<Entry, parts::kBuildingKindCount> kBuildings{
    building(B::Basis, "base", 0, 20, 1500, 3, 3, 0, 9.0f, {}, std::nullopt, "Basis"),
    building(B::Raffinerie, "refinery", 1400, 636, 900, 3, 2, -40, 6.0f, {}, std::nullopt, "Raffinerie"),
    building(B::Kaserne, "barracks", 1000, 454, 800, 2, 2, -20, 6.0f, {}, std::nullopt, "Kaserne"),
    building(B::Kraftwerk, "powerplant", 300, 136, 400, 2, 2, 100, 5.0f, {}, std::nullopt, "Kraftwerk"),
    building(B::Waffenfabrik, "warfactory", 2000, 909, 1000, 3, 3, -30, 6.0f, kNeedRaffinerie, std::nullopt,
             "Waffenfabrik"),
    building(B::Radarkuppel, "radar", 1000, 454, 500, 2, 2, -40, 10.0f, kNeedRaffinerie, std::nullopt,
             "Radarkuppel"),
    building(B::Technikzentrum, "techcenter", 1500, 681, 600, 2, 2, -100, 6.0f, kNeedWaffenfabrik,
             std::nullopt, "Technikzentrum"),
    building(B::Geschuetzturm, "gunturret", 600, 272, 450, 1, 1, -12, 7.0f, kNeedKaserne, kGeschuetzturmGun,
             "Geschützturm"),
    building(B::Raketenturm, "rocketturret", 750, 340, 400, 1, 1, -15, 7.0f, kNeedRadarkuppel,
             kRaketenturmGun, "Raketenturm"),
};

// Rows: warhead class; columns: armour class 0 infantry, 1 light, 2 heavy, 3 building.
constexpr std::array<std::array<std::uint16_t, 4>, 5> kWarheadPercent{{
    {100, 50, 25, 20},
    {60, 100, 100, 100},
    {50, 90, 110, 110},
    {90, 75, 60, 110},
    {130, 60, 35, 85},
}};

}  // namespace

const Entry& unit_entry(UnitKind kind) {
    const std::uint8_t k = parts::byte_of(kind);
    // The kind may come from a raw byte cast in entry_of, so the range is tested before indexing.
    // A new kind needs its row at the position equal to its byte.
    if (k >= kUnits.size()) engine_core::panic("a unit kind names a row of the catalogue");
    return kUnits[k];
}

// The returned reference points into the table itself, so callers may keep it.
const Entry& building_entry(BuildingKind kind) {
    const std::uint8_t k = parts::byte_of(kind);
    if (k >= kBuildings.size()) engine_core::panic("a building kind names a row of the catalogue");
    return kBuildings[k];
}

// The same kind byte means different things per tag: 2 is the Kaserne row with the building tag
// and the Ernter row with another tag. The casts check nothing; the two lookups they feed reject
// bytes outside their table.
const Entry& entry_of(Bauart what) {
    if (what.tag == Bauart::kBuildingTag) return building_entry(static_cast<BuildingKind>(what.kind));
    return unit_entry(static_cast<UnitKind>(what.kind));
}

// Written separately from the producer lists in the unit rows. A further producing building has to
// be added in both places, or this answer and rules::produces disagree.
bool produces_units(BuildingKind kind) { return kind == B::Kaserne || kind == B::Waffenfabrik; }

std::uint16_t warhead_percent(std::uint8_t warhead, std::uint8_t armour) {
    // Five warhead rows and four armour columns exist, so the highest valid pair is 4 and 3.
    if (warhead >= kWarheadPercent.size() || armour >= kWarheadPercent[0].size()) {
        engine_core::panic("a warhead and an armour class name a cell of the warhead table");
    }
    return kWarheadPercent[warhead][armour];
}

std::int64_t warhead_damage(std::uint8_t warhead, std::uint8_t armour, std::int32_t damage) {
    // Widened before multiplying, since a large 32-bit damage times up to 130 would overflow. For
    // example, 10 points of warhead 0 against a building give 10 × 20 / 100 = 2.
    const std::int64_t dealt = static_cast<std::int64_t>(damage) * warhead_percent(warhead, armour) / 100;
    // Small hits would otherwise truncate to nothing: 4 points at 20 percent give 0 and are raised
    // to 1. Zero or negative damage also comes out as 1.
    return dealt < 1 ? 1 : dealt;
}

}  // namespace morvane::katalog

namespace morvane::build {

// For callers that hold tag and kind as separate bytes. A kind byte outside the chosen table stops
// the program here too, and likewise in post_of.
const katalog::Entry& queue_bauart(std::uint8_t tag, std::uint8_t kind) {
    return katalog::entry_of(parts::Bauart{tag, kind});
}

// Building rows give post 0; for units the row decides, such as 1 for the Schuetze and 2 for the
// Panzer.
std::uint8_t post_of(std::uint8_t tag, std::uint8_t kind) { return queue_bauart(tag, kind).post; }

BuildingStats building_stats(parts::BuildingKind kind) {
    // Cost and health are copied out, so the result does not refer back to the table.
    const katalog::Entry& entry = katalog::building_entry(kind);
    return BuildingStats{entry.cost, entry.health};
}

}  // namespace morvane::build

namespace morvane::rules {

bool produces(parts::BuildingKind building, parts::UnitKind unit) {
    // An empty producer list leaves the loop at once and yields false, so no building produces the
    // Bauwagen although its row has a vehicle post.
    for (const parts::BuildingKind producer : katalog::unit_entry(unit).producers) {
        if (producer == building) return true;
    }
    return false;
}

}  // namespace morvane::rules
