/*
 * Checks what the component types guarantee to the rest of the rules: the exact sequence of typed
 * writes each feeds into the checksum hasher, the fixed order in which they register with a world,
 * and the small lookups for kinds and names. For the checksums, one helper hashes a real component
 * while another replays a handwritten list of writes on a fresh hasher, and both the final value
 * and the number of writes must agree. The handwritten lists thus pin field order, width and
 * signedness, so changing how a component is hashed means changing its list here too. The
 * registration test uses its own world and relies on ids being handed out from 0 upwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rules_fixture.hpp"
#include "spiele/revidaror/computer.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::testing {
namespace {

using engine_core::checksum::ChecksumHasher;
using namespace parts;

// Carries the write count next to the hash so that a mismatch shows whether the number of writes
// changed or only their content or order.
struct Hashed {
    std::uint64_t value;
    std::uint64_t writes;
};

// Works for any type with a write_checksum member. The hasher is created anew for each call, so no
// component's result depends on one hashed earlier.
template <typename T>
Hashed hash_of(const T& component) {
    ChecksumHasher h;
    component.write_checksum(h);
    return {h.finish(), h.writes()};
}

// Takes the writes as a callback, so the expected side passes through the same hasher type as
// hash_of and differs only in who issues the writes.
Hashed by_hand(const std::function<void(ChecksumHasher&)>& writes) {
    ChecksumHasher h;
    writes(h);
    return {h.finish(), h.writes()};
}

struct ChecksumCase {
    std::string name;
    Hashed actual;
    Hashed expected;
};

// Each row pairs a component holding distinctive values with the writes it must issue. Negative
// and unequal values are chosen so that swapped fields or a wrong signedness change the hash.
TEST(Components, ChecksumWritesFollowTheWriteLists) {
    // The two ids share no number, so the shot row, which writes 3, 1, 7, 0, would notice swapped
    // entities as well as swapped halves of one id.
    const EntityId a{3, 1};
    const EntityId b{7, 0};
    const std::vector<ChecksumCase> cases = {
        {"position", hash_of(Position{1.5f, -2.0f}),
         by_hand([](auto& h) { h.write_f32(1.5f); h.write_f32(-2.0f); })},
        {"health", hash_of(Health{-5, 100}), by_hand([](auto& h) { h.write_i32(-5); h.write_i32(100); })},
        {"owner", hash_of(Owner{3}), by_hand([](auto& h) { h.write_u8(3); })},
        {"unit", hash_of(Unit{UnitKind::Bauwagen}), by_hand([](auto& h) { h.write_u8(6); })},
        {"building", hash_of(Building{BuildingKind::Kaserne, 42, 2, {2, 2, 1, 3}}), by_hand([](auto& h) {
             h.write_u8(2);
             h.write_u32(42);
             h.write_u8(2);
             // The length goes in before the bytes, which keeps lists of different lengths apart.
             // The whole list then counts as a single write, giving five in total here.
             h.write_u32(4);
             const std::vector<std::uint8_t> costs{2, 2, 1, 3};
             h.write_bytes(std::span<const std::uint8_t>(costs));
         })},
        {"order idle", hash_of(Order::idle()), by_hand([](auto& h) { h.write_u8(0); h.write_u32(0); })},
        {"order idle ignores a stale tile", hash_of(Order{Order::kIdle, 99}),
         by_hand([](auto& h) { h.write_u8(0); h.write_u32(0); })},
        {"order move", hash_of(Order::move_to(17)), by_hand([](auto& h) { h.write_u8(1); h.write_u32(17); })},
        {"cargo", hash_of(Cargo{5, true}), by_hand([](auto& h) { h.write_u32(5); h.write_bool(true); })},
        {"docking", hash_of(Docking{12, 30}), by_hand([](auto& h) { h.write_u32(12); h.write_u32(30); })},
        {"rally tile", hash_of(Rally::at_tile(9)),
         by_hand([](auto& h) { h.write_u8(0); h.write_u32(9); h.write_u8(0); h.write_u8(0); })},
        {"rally offset", hash_of(Rally::offset(-1, 1)),
         by_hand([](auto& h) { h.write_u8(1); h.write_u32(0); h.write_u8(0xff); h.write_u8(0x01); })},
        {"cooldown", hash_of(Cooldown{22}), by_hand([](auto& h) { h.write_u32(22); })},
        {"treasury", hash_of(Treasury{1, 1500, 8, 2}), by_hand([](auto& h) {
             // The player number takes one byte while the three following values take four each.
             // Writing 1 as a u32 would change the hash even though the number is the same.
             h.write_u8(1);
             h.write_u32(1500);
             h.write_u32(8);
             h.write_u32(2);
         })},
        {"field", hash_of(Field{2, {0, 5, 12}}), by_hand([](auto& h) {
             h.write_u32(2);
             h.write_u32(3);
             const std::vector<std::uint8_t> amounts{0, 5, 12};
             h.write_bytes(std::span<const std::uint8_t>(amounts));
         })},
        {"shot", hash_of(Shot{a, b, 2, 10, 1.4f, 6}), by_hand([&](auto& h) {
             // Each entity id contributes two separate u32 writes, so the six fields of a shot
             // make eight writes.
             h.write_u32(3);
             h.write_u32(1);
             h.write_u32(7);
             h.write_u32(0);
             h.write_u8(2);
             h.write_i32(10);
             h.write_f32(1.4f);
             h.write_u32(6);
         })},
        {"attack target", hash_of(AttackTarget{a}), by_hand([](auto& h) { h.write_u32(3); h.write_u32(1); })},
        {"salvo", hash_of(SalvoState{2}), by_hand([](auto& h) { h.write_u32(2); })},
        {"stance", hash_of(Stance{kRuhig}), by_hand([](auto& h) { h.write_u8(3); })},
        {"repairing", hash_of(Repairing{}), by_hand([](auto&) {})},
        {"empty queue", hash_of(ProductionQueue{}),
         by_hand([](auto& h) { h.write_u32(0); h.write_u8(0); h.write_u32(0); })},
        {"queue", hash_of(ProductionQueue{{QueueEntry{1, Bauart::unit(UnitKind::Schuetze), 4, 12, 50}}, 77}),
         by_hand([](auto& h) {
             // The entry count comes first, then the entries, then a presence byte and a value for
             // the trailing member. The empty queue in the row above still writes 0 and 0 for that
             // absent member, so only the entries change the number of writes.
             h.write_u32(1);
             h.write_u8(1);
             h.write_u8(1);
             h.write_u8(0);
             h.write_u32(4);
             h.write_u32(12);
             h.write_u16(50);
             h.write_u8(1);
             h.write_u32(77);
         })},
        {"computer", hash_of(revidaror::computer::Computer{{1}, {2, 0}}), by_hand([](auto& h) {
             // Here the list elements are hashed one u8 at a time after each length, unlike the
             // amounts of a field, which go in as one block. The two lists therefore cost five
             // writes, not four.
             h.write_u32(1);
             h.write_u8(1);
             h.write_u32(2);
             h.write_u8(2);
             h.write_u8(0);
         })},
        {"explosion", hash_of(revidaror::explosion::Explosion{123}), by_hand([](auto& h) { h.write_u64(123); })},
    };
    // EXPECT rather than ASSERT lets every row run, and the streamed name tells which component
    // failed.
    for (const ChecksumCase& c : cases) {
        EXPECT_EQ(c.actual.value, c.expected.value) << c.name;
        EXPECT_EQ(c.actual.writes, c.expected.writes) << c.name;
    }
}

TEST(Components, WriteCountsAndTagsTellValuesApart) {
    // Same number of writes whatever the variant; different checksums.
    EXPECT_EQ(hash_of(Order::idle()).writes, 2u);
    // Tile 0 is used on purpose: idle also writes 0 for its tile, so the leading tag byte is all
    // that separates the two orders in the comparison that follows.
    EXPECT_EQ(hash_of(Order::move_to(0)).writes, 2u);
    EXPECT_NE(hash_of(Order::idle()).value, hash_of(Order::move_to(0)).value);
    EXPECT_EQ(hash_of(Rally::at_tile(0)).writes, 4u);
    EXPECT_EQ(hash_of(Rally::offset(0, 0)).writes, 4u);
    // With two costs instead of the four in the table above the count is still five, because the
    // byte block is one write whatever its length.
    EXPECT_EQ(hash_of(Building{BuildingKind::Basis, 0, 0, {1, 2}}).writes, 5u);
    EXPECT_EQ(hash_of(ProductionQueue{}).writes, 3u);
    EXPECT_EQ(hash_of(Shot{}).writes, 8u);
    EXPECT_EQ(hash_of(Repairing{}).writes, 0u);
    // A flag folds tag 0, a byte tag 1.
    const Hashed as_byte = by_hand([](auto& h) { h.write_u32(0); h.write_u8(1); });
    // Both sides feed in 0 and then 1, so only the type tag of the second write can make the
    // hashes differ.
    EXPECT_NE(hash_of(Cargo{0, true}).value, as_byte.value);
}

// Taking returns what was really removed, the smaller of the limit and the amount present. From 5
// with a limit of 8 it yields 5 and leaves 0; from 12 with a limit of 1 it yields 1 and leaves 11.
TEST(Components, FieldTakeAndTotal) {
    Field one{1, {5}};
    EXPECT_EQ(one.take(0, 8), 5);
    EXPECT_EQ(one.amounts[0], 0);
    // Index 1 lies past the single tile of this field, and taking there must give 0 rather than
    // read outside the list.
    EXPECT_EQ(one.take(1, 8), 0);
    Field f{3, {12, 3, 0}};
    EXPECT_EQ(f.total(), 15u);
    EXPECT_EQ(f.take(0, 1), 1);
    EXPECT_EQ(f.amounts, (std::vector<std::uint8_t>{11, 3, 0}));
    EXPECT_EQ(f.total(), 14u);
}

// Returns 0xffff for a type that was not registered. The expected ids run from 0 to 19, so a
// missing component cannot pass for a registered one.
template <typename T>
std::uint16_t id_of(const engine_ecs::world::World& world) {
    const auto* id = world.registry().find<T>();
    return id == nullptr ? 0xffff : *id;
}

TEST(Components, RegisteredInTheirFixedOrder) {
    engine_ecs::world::World world;
    engine_core::expect(register_game_components(world), "register");
    const std::vector<std::uint16_t> ids = {
        id_of<Position>(world),        id_of<Owner>(world),
        id_of<Health>(world),          id_of<Unit>(world),
        id_of<Building>(world),        id_of<Order>(world),
        id_of<Cargo>(world),           id_of<Cooldown>(world),
        id_of<Treasury>(world),        id_of<Field>(world),
        id_of<Shot>(world),            id_of<revidaror::computer::Computer>(world),
        id_of<revidaror::explosion::Explosion>(world), id_of<ProductionQueue>(world),
        id_of<AttackTarget>(world),    id_of<Stance>(world),
        id_of<Repairing>(world),       id_of<SalvoState>(world),
        id_of<Docking>(world),         id_of<Rally>(world),
    };
    // The list above is written in registration order, so position and id must match. Inserting a
    // component in the middle would shift the id of each one after it and fail here.
    for (std::uint16_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], i);
    const auto& names = world.registry().names();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[0], "morvane::parts::Position");
    EXPECT_EQ(names[11], "revidaror::computer::Computer");
    EXPECT_EQ(names[12], "revidaror::explosion::Explosion");
    EXPECT_EQ(names[19], "morvane::parts::Rally");
    // A second registration keeps the ids.
    engine_core::expect(register_game_components(world), "again");
    // Still 20 and not 40: registering a known type again must succeed and add no entry.
    EXPECT_EQ(world.registry().size(), 20u);
}

// The highest valid number and the one after it are tried for both enums, so adding a kind at the
// end means moving these bounds. A number out of range gives an empty optional, not a default
// kind.
TEST(Components, KindsAndNames) {
    EXPECT_EQ(unit_kind_of(6), UnitKind::Bauwagen);
    EXPECT_FALSE(unit_kind_of(7).has_value());
    EXPECT_EQ(building_kind_of(8), BuildingKind::Raketenturm);
    EXPECT_FALSE(building_kind_of(9).has_value());
    EXPECT_EQ(display_name(UnitKind::Schuetze), "Schütze");
    EXPECT_EQ(display_name(UnitKind::SchwererPanzer), "schwerer Panzer");
    EXPECT_EQ(display_name(BuildingKind::Geschuetzturm), "Geschützturm");
}

}  // namespace
}  // namespace morvane::testing
