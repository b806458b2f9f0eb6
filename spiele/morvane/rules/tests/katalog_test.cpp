/*
 * Holds the library's unit, building, weapon and warhead figures to expected values written out
 * here. The record and weapon tests share one shape: a table of rows, a look-up by the row's key,
 * then a field-by-field comparison under a trace that names the record. What is the same for a
 * whole group is checked as a literal inside the loop and has no column. The last two tests call
 * the helpers for damage, queue entries and producers, whose results must agree with those tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "spiele/morvane/rules/katalog.hpp"

namespace morvane::katalog {
namespace {

using parts::Bauart;

// Columns are for what differs between units. `armed` only says whether the entry carries a
// weapon; the weapon's numbers stand in the `Weapons` test, so arming another unit means a change
// in both places.
struct UnitRow {
    UnitKind kind;
    std::string_view report;
    std::uint32_t cost, ticks;
    std::int32_t health;
    float speed, sight;
    std::uint8_t post, armour;
    std::vector<BuildingKind> requires_, producers;
    bool armed;
};

// Written out a second time, independently of the table in the library.
TEST(Katalog, UnitRecords) {
    using B = BuildingKind;
    // The ticks in these rows are the cost times 5/16, rounded down: 200 gives 62.5 and so 62,
    // 2500 gives 781.25 and so 781.
    const std::vector<UnitRow> rows = {
        {UnitKind::Schuetze, "rifleman", 200, 62, 100, 2.0f, 5.0f, 1, 0, {B::Kaserne}, {B::Kaserne}, true},
        {UnitKind::Panzer, "tank", 700, 218, 400, 1.4f, 6.0f, 2, 2, {B::Kaserne}, {B::Kaserne}, true},
        {UnitKind::Ernter, "harvester", 900, 281, 250, 1.2f, 4.0f, 2, 2, {B::Waffenfabrik}, {B::Waffenfabrik}, false},
        {UnitKind::Raketensoldat, "rocketsoldier", 300, 93, 55, 1.3f, 5.0f, 1, 0, {B::Kaserne}, {B::Kaserne}, true},
        {UnitKind::Spaehwagen, "scout", 600, 187, 160, 4.5f, 7.0f, 2, 1, {B::Waffenfabrik}, {B::Waffenfabrik}, true},
        {UnitKind::SchwererPanzer, "heavytank", 1500, 468, 700, 1.1f, 6.0f, 2, 2, {B::Waffenfabrik, B::Technikzentrum},
         {B::Waffenfabrik}, true},
        {UnitKind::Bauwagen, "mcv", 2500, 781, 600, 1.8f, 5.0f, 2, 2, {}, {}, false},
    };
    for (const UnitRow& r : rows) {
        const Entry& e = unit_entry(r.kind);
        SCOPED_TRACE(r.report);
        EXPECT_EQ(e.report_word, r.report);
        EXPECT_EQ(e.cost, r.cost);
        EXPECT_EQ(e.build_ticks, r.ticks);
        EXPECT_EQ(e.health, r.health);
        // Floats are compared exactly: both tables must hold the same float, not merely a close
        // one.
        EXPECT_EQ(e.speed, r.speed);
        EXPECT_EQ(e.sight, r.sight);
        EXPECT_EQ(e.post, r.post);
        EXPECT_EQ(e.armour, r.armour);
        EXPECT_EQ(e.weapon.has_value(), r.armed);
        EXPECT_EQ(e.width, 1u);
        EXPECT_EQ(e.height, 1u);
        EXPECT_EQ(e.power, 0);
        EXPECT_EQ(e.exit_side, kSouth);
        EXPECT_EQ(e.what, Bauart::unit(r.kind));
        // The loop below indexes both lists with the same `i`, so their sizes must agree first. A
        // failed ASSERT leaves the whole test, and the rows after this one are then not checked.
        ASSERT_EQ(e.requires_.size(), r.requires_.size());
        for (std::size_t i = 0; i < r.requires_.size(); ++i) EXPECT_EQ(e.requires_[i], Bauart::building(r.requires_[i]));
        EXPECT_EQ(std::vector<BuildingKind>(e.producers.begin(), e.producers.end()), r.producers);
    }
}

struct BuildingRow {
    BuildingKind kind;
    std::string_view report;
    std::uint32_t cost, ticks;
    std::int32_t health;
    std::uint32_t width, height;
    std::int32_t power;
    float sight;
    std::vector<BuildingKind> requires_;
    bool armed;
};

TEST(Katalog, BuildingRecords) {
    using B = BuildingKind;
    // Here the ticks are the cost times 5/11, rounded down: 1400 gives 636.4 and so 636. The Basis
    // stands apart with cost 0 and 20 ticks.
    const std::vector<BuildingRow> rows = {
        {B::Basis, "base", 0, 20, 1500, 3, 3, 0, 9.0f, {}, false},
        {B::Raffinerie, "refinery", 1400, 636, 900, 3, 2, -40, 6.0f, {}, false},
        {B::Kaserne, "barracks", 1000, 454, 800, 2, 2, -20, 6.0f, {}, false},
        {B::Kraftwerk, "powerplant", 300, 136, 400, 2, 2, 100, 5.0f, {}, false},
        {B::Waffenfabrik, "warfactory", 2000, 909, 1000, 3, 3, -30, 6.0f, {B::Raffinerie}, false},
        {B::Radarkuppel, "radar", 1000, 454, 500, 2, 2, -40, 10.0f, {B::Raffinerie}, false},
        {B::Technikzentrum, "techcenter", 1500, 681, 600, 2, 2, -100, 6.0f, {B::Waffenfabrik}, false},
        {B::Geschuetzturm, "gunturret", 600, 272, 450, 1, 1, -12, 7.0f, {B::Kaserne}, true},
        {B::Raketenturm, "rocketturret", 750, 340, 400, 1, 1, -15, 7.0f, {B::Radarkuppel}, true},
    };
    for (const BuildingRow& r : rows) {
        const Entry& e = building_entry(r.kind);
        SCOPED_TRACE(r.report);
        EXPECT_EQ(e.report_word, r.report);
        EXPECT_EQ(e.cost, r.cost);
        EXPECT_EQ(e.build_ticks, r.ticks);
        EXPECT_EQ(e.health, r.health);
        EXPECT_EQ(e.width, r.width);
        EXPECT_EQ(e.height, r.height);
        EXPECT_EQ(e.power, r.power);
        EXPECT_EQ(e.sight, r.sight);
        EXPECT_EQ(e.speed, 0.0f);
        EXPECT_TRUE(e.producers.empty());
        EXPECT_EQ(e.post, 0);
        EXPECT_EQ(e.armour, kArmourBuilding);
        EXPECT_EQ(e.exit_side, kSouth);
        EXPECT_EQ(e.weapon.has_value(), r.armed);
        EXPECT_EQ(e.what, Bauart::building(r.kind));
        ASSERT_EQ(e.requires_.size(), r.requires_.size());
        for (std::size_t i = 0; i < r.requires_.size(); ++i) EXPECT_EQ(e.requires_[i], Bauart::building(r.requires_[i]));
    }
}

// Keyed by `Bauart` instead of a kind, so that units and turrets fit into one table.
struct WeaponRow {
    Bauart owner;
    float range;
    std::uint32_t damage, reload;
    float splash;
    std::uint32_t salvo, gap;
    float min_range;
    std::uint8_t warhead;
};

TEST(Katalog, Weapons) {
    // The owners are the seven that the record tables mark as armed. With a salvo of 1 the gap
    // equals the reload; the Raketenturm, with a salvo of 3, has a gap of 6 against a reload of
    // 48.
    const std::vector<WeaponRow> rows = {
        {Bauart::unit(UnitKind::Schuetze), 3.5f, 12, 22, 0.0f, 1, 22, 0.0f, 0},
        {Bauart::unit(UnitKind::Panzer), 4.5f, 45, 55, 1.2f, 1, 55, 0.0f, 1},
        {Bauart::unit(UnitKind::Raketensoldat), 4.0f, 10, 35, 1.4f, 2, 5, 1.5f, 2},
        {Bauart::unit(UnitKind::Spaehwagen), 3.0f, 10, 20, 0.0f, 1, 20, 0.0f, 0},
        {Bauart::unit(UnitKind::SchwererPanzer), 5.0f, 70, 70, 1.2f, 1, 70, 0.0f, 1},
        {Bauart::building(BuildingKind::Geschuetzturm), 5.5f, 45, 45, 1.2f, 1, 45, 0.0f, 1},
        {Bauart::building(BuildingKind::Raketenturm), 6.5f, 18, 48, 1.4f, 3, 6, 0.0f, 2},
    };
    for (const WeaponRow& r : rows) {
        const Entry& e = entry_of(r.owner);
        // Must come before the dereference below, which is undefined on an empty optional.
        ASSERT_TRUE(e.weapon.has_value());
        const Weapon& w = *e.weapon;
        SCOPED_TRACE(e.report_word);
        EXPECT_EQ(w.range, r.range);
        EXPECT_EQ(w.damage, r.damage);
        EXPECT_EQ(w.reload, r.reload);
        EXPECT_EQ(w.splash, r.splash);
        EXPECT_EQ(w.salvo, r.salvo);
        EXPECT_EQ(w.salvo_gap, r.gap);
        EXPECT_EQ(w.min_range, r.min_range);
        EXPECT_EQ(w.warhead, r.warhead);
    }
}

TEST(Katalog, WarheadTableAndDamage) {
    // Rows are warheads, columns are armour classes, and the cells are percentages of the base
    // damage.
    const std::uint16_t expected[5][4] = {
        {100, 50, 25, 20}, {60, 100, 100, 100}, {50, 90, 110, 110}, {90, 75, 60, 110}, {130, 60, 35, 85}};
    for (std::uint8_t w = 0; w < 5; ++w) {
        // The casts print numbers; a `std::uint8_t` would be streamed as a character.
        for (std::uint8_t a = 0; a < 4; ++a) EXPECT_EQ(warhead_percent(w, a), expected[w][a]) << int(w) << int(a);
    }
    // 18 × 110 % is 19.8: the fraction is dropped, not rounded.
    EXPECT_EQ(warhead_damage(2, 3, 18), 19);
    // 3 × 25 % is 0.75, which would drop to 0; the result is held at 1 or more, even for a base
    // damage of 0 as two lines below.
    EXPECT_EQ(warhead_damage(0, 2, 3), 1);
    EXPECT_EQ(warhead_damage(0, 3, 12), 2);
    EXPECT_EQ(warhead_damage(0, 0, 0), 1);
    // The result still fits 32 bits, but the product 2000000000 × 130 does not, so the
    // multiplication needs a wider type.
    EXPECT_EQ(warhead_damage(4, 0, 2000000000), 2600000000);
}

TEST(Katalog, LookUps) {
    EXPECT_EQ(build::building_stats(BuildingKind::Basis), (build::BuildingStats{0, 1500}));
    EXPECT_EQ(build::queue_bauart(0, 3).cost, 300u);  // Kraftwerk
    EXPECT_EQ(build::queue_bauart(7, 3).cost, 300u);  // any other tag: the unit Raketensoldat
    // Kraftwerk and Raketensoldat both cost 300, so the cost alone cannot show which table was
    // read. Health can: 55 is the unit, the Kraftwerk has 400.
    EXPECT_EQ(build::queue_bauart(1, 3).health, 55);
    EXPECT_EQ(build::post_of(1, 1), 2);  // Panzer on the vehicle post
    EXPECT_EQ(build::post_of(1, 0), 1);
    EXPECT_EQ(build::post_of(0, 8), 0);
    // Walks the kinds by number, so it relies on the enumerators running from 0 without gaps up to
    // the count.
    for (std::uint8_t k = 0; k < parts::kBuildingKindCount; ++k) {
        const auto kind = static_cast<BuildingKind>(k);
        EXPECT_EQ(produces_units(kind), kind == BuildingKind::Kaserne || kind == BuildingKind::Waffenfabrik);
        EXPECT_FALSE(rules::produces(kind, UnitKind::Bauwagen));
    }
    // Post and producer are separate facts: Panzer and SchwererPanzer both have post 2, yet the
    // first comes from the Kaserne and the second from the Waffenfabrik.
    EXPECT_TRUE(rules::produces(BuildingKind::Kaserne, UnitKind::Panzer));
    EXPECT_FALSE(rules::produces(BuildingKind::Waffenfabrik, UnitKind::Panzer));
    EXPECT_TRUE(rules::produces(BuildingKind::Waffenfabrik, UnitKind::SchwererPanzer));
}

}  // namespace
}  // namespace morvane::katalog
