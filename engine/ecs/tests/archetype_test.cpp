/*
 * Checks that an archetype keeps its entities and its columns in step: rows are put in and taken
 * out by entity order, while values travel as boxed pairs sorted by component id. Two helpers
 * build the common archetype and its matching rows, and the tests compare row numbers, column
 * contents and checksums after each change. The death tests break one precondition at a time and
 * match the sentence it aborts with. The last test covers the boxed value by itself, since it is
 * what carries components between rows.
 */
#include "engine/ecs/archetype.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"

using namespace engine_ecs::archetype;
using ecs_test::Hp;
using ecs_test::Pos;
using engine_core::checksum::ChecksumHasher;
using testing::HasSubstr;

namespace {
// Ids 0 (Pos) and 3 (Hp), mask 0b1001.
Archetype pos_hp() {
    // The columns go in the same order as the ids {0, 3}: slot 0 holds Pos and slot 1 holds Hp.
    // Swapping them would make the typed reads by slot fail.
    std::vector<std::unique_ptr<Column>> cols;
    cols.push_back(std::make_unique<TypedColumn<Pos>>());
    cols.push_back(std::make_unique<TypedColumn<Hp>>());
    return Archetype(ComponentMask{0b1001}, {0, 3}, std::move(cols));
}

// Builds the pairs in ascending id order, as put_row demands. The x value and the hp value make a
// row recognisable: row(2, 20) gives Pos{2, 0} and Hp{20, 20}.
RowInTransit row(float x, std::int32_t hp) {
    RowInTransit r;
    r.emplace_back(0, BoxedValue::of(Pos{x, 0.0f}));
    r.emplace_back(3, BoxedValue::of(Hp{hp, hp}));
    return r;
}
}  // namespace

TEST(Archetype, RowsStaySortedByIndex) {
    Archetype a = pos_hp();
    EXPECT_EQ(a.put_row({5, 0}, row(5, 50)), 0u);
    // Index 2 sorts before 5, so it takes row 0 and moves entity 5 to row 1. Index 9 then goes to
    // the end as row 2.
    EXPECT_EQ(a.put_row({2, 0}, row(2, 20)), 0u);
    EXPECT_EQ(a.put_row({9, 1}, row(9, 90)), 2u);
    EXPECT_EQ(a.entities(), (std::vector<EntityId>{{2, 0}, {5, 0}, {9, 1}}));
    EXPECT_EQ(a.column<Pos>(0), (std::vector<Pos>{{2, 0}, {5, 0}, {9, 0}}));
    EXPECT_EQ(a.column<Hp>(1)[2], (Hp{90, 90}));
    EXPECT_EQ(a.row_of({5, 0}), 1u);
    // The index alone is not enough: {5, 1} shares index 5 with a stored entity but differs in the
    // second field, so no row is found.
    EXPECT_EQ(a.row_of({5, 1}), std::nullopt);
    EXPECT_EQ(a.debug(),
              "Archetype { mask: 9, component_ids: [ComponentId(0), ComponentId(3)], rows: 3 }");

    // Taking row 0 closes the gap in row numbers: entities 5 and 9 move from rows 1 and 2 to rows
    // 0 and 1.
    auto [id, values] = a.take_row(0);
    EXPECT_EQ(id, (EntityId{2, 0}));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].first, 0);
    EXPECT_EQ(values[1].first, 3);
    EXPECT_EQ(values[1].second.take<Hp>(), (Hp{20, 20}));
    EXPECT_EQ(a.row_of({5, 0}), 0u);
    EXPECT_EQ(a.row_of({9, 1}), 1u);
}

// Without components a row is just an entity id, yet it is still sorted: 1 goes in front of 3, so
// row 1 gives back entity 3. The row checksum then consists of the component count 0 alone.
TEST(Archetype, EmptyMaskArchetype) {
    Archetype a(ComponentMask{}, {}, {});
    EXPECT_EQ(a.put_row({3, 0}, {}), 0u);
    EXPECT_EQ(a.put_row({1, 0}, {}), 0u);
    auto [id, values] = a.take_row(1);
    EXPECT_EQ(id, (EntityId{3, 0}));
    EXPECT_TRUE(values.empty());
    ChecksumHasher h, expected;
    EXPECT_EQ(a.write_row_checksum(0, h), 0u);
    expected.write_u16(0);
    EXPECT_EQ(h.finish(), expected.finish());
}

// Fixes the exact sequence fed to the hasher: the component count, then for each component its id
// followed by its value, ids and count as u16. The entity id is not part of it.
TEST(Archetype, RowChecksumWritesIdsAndValues) {
    Archetype a = pos_hp();
    a.put_row({0, 0}, row(1.5f, 7));
    ChecksumHasher h, expected;
    EXPECT_EQ(a.write_row_checksum(0, h), 2u);
    expected.write_u16(2);
    expected.write_u16(0);
    Pos{1.5f, 0.0f}.write_checksum(expected);
    expected.write_u16(3);
    Hp{7, 7}.write_checksum(expected);
    EXPECT_EQ(h.finish(), expected.finish());
}

TEST(Archetype, SlotsAndEmptyColumns) {
    Archetype a = pos_hp();
    // A slot is the position in the id list, not the id: id 3 is second in {0, 3} and so has slot
    // 1.
    EXPECT_EQ(a.column_slot(3), 1u);
    EXPECT_EQ(a.column_slot(1), std::nullopt);
    ColumnPairs empty = a.empty_columns();
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].first, 0);
    EXPECT_EQ(empty[1].first, 3);
    EXPECT_EQ(empty[1].second->size(), 0u);
    EXPECT_NE(downcast<Hp>(empty[1].second->as_any()), nullptr);
}

TEST(ArchetypeDeathTest, InvariantSentences) {
    // In this style the child process runs the test binary anew up to the dying statement instead
    // of going on from a fork, which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(pos_hp().column<Hp>(0),
                 HasSubstr("a column slot is only ever read as the component type stored in it"));
    EXPECT_DEATH(
        pos_hp().column_mut<Hp>(0),
        HasSubstr("a column slot is only ever written as the component type stored in it"));
    EXPECT_DEATH(
        {
            RowInTransit r;
            r.emplace_back(3, BoxedValue::of(Hp{}));
            r.emplace_back(0, BoxedValue::of(Pos{}));
            pos_hp().put_row({0, 0}, std::move(r));
        },
        HasSubstr("values must arrive sorted by component id, matching this archetype's columns"));
    EXPECT_DEATH(
        {
            RowInTransit r;
            r.emplace_back(0, BoxedValue::of(Pos{}));
            pos_hp().put_row({0, 0}, std::move(r));
        },
        HasSubstr("put_row needs exactly this archetype's components, got 1 for [ComponentId(0), "
                  "ComponentId(3)]"));
    EXPECT_DEATH(
        pos_hp().put_entity({0, 0}),
        HasSubstr("an entity without values goes only into an archetype without columns"));
    EXPECT_DEATH(TypedColumn<Pos>().insert_boxed(0, BoxedValue::of(Hp{})),
                 HasSubstr("a column only ever receives values of its own component type; anything "
                           "else is a bug in "
                           "the migration, not in the caller"));
    // The lambda is needed because a vector of unique_ptr cannot be filled from a braced list,
    // which would copy its elements.
    EXPECT_DEATH(
        Archetype(ComponentMask{0b11}, {1, 0},
                  [] {
                      std::vector<std::unique_ptr<Column>> c;
                      c.push_back(std::make_unique<TypedColumn<Pos>>());
                      c.push_back(std::make_unique<TypedColumn<Hp>>());
                      return c;
                  }()),
        HasSubstr(
            "component ids must be ascending and unique, got [ComponentId(1), ComponentId(0)]"));
    EXPECT_DEATH(Archetype(ComponentMask{0b1}, {0}, {}),
                 HasSubstr("an archetype needs exactly one column per component id"));
    // Ids and columns are both empty here, so their counts agree and only the mask, with its two
    // bits, contradicts the list.
    EXPECT_DEATH(Archetype(ComponentMask{0b11}, {}, {}),
                 HasSubstr("the mask and the component id list must describe the same set"));
}

TEST(BoxedValue, TurnsBackOnlyIntoItsType) {
    BoxedValue small = BoxedValue::of(Hp{1, 2});
    // Asking for the wrong type gives nullopt and leaves the value in place; only the matching
    // take empties the box.
    EXPECT_EQ(small.take<Pos>(), std::nullopt);
    EXPECT_TRUE(small.has_value());
    BoxedValue moved = std::move(small);
    EXPECT_EQ(moved.take<Hp>(), (Hp{1, 2}));
    EXPECT_FALSE(moved.has_value());
    // A value of more than 200 bytes, to show that moving the box keeps the content of large types
    // as well as small ones.
    struct Big {
        char bytes[200] = {};
        int tag = 4;
    };
    BoxedValue big = BoxedValue::of(Big{});
    BoxedValue big2 = std::move(big);
    EXPECT_EQ(big2.take<Big>()->tag, 4);
}
