/*
 * Drives a World through its public calls and checks the bookkeeping behind them as well as the
 * results: the archetype list, the location of each entity as an archetype and row pair, and the
 * order of rows. Most tests start from registered(), which fixes the component ids, then spawn
 * entities and change their sets with insert and remove. Rows within an archetype stay sorted by
 * entity id, so one insert or despawn can shift its neighbours, and many expected numbers follow
 * from that. The last two tests replay step lists and check the live entities again after each
 * step.
 */
#include "engine/ecs/world.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"

using engine_core::ErrorCode;
using engine_core::checksum::ChecksumHasher;
using engine_ecs::component::ComponentMask;
using engine_ecs::entity::EntityId;
using engine_ecs::world::EntityChecksumCounts;
using engine_ecs::world::Location;
using engine_ecs::world::World;
using namespace ecs_test;

namespace {
// Returns nullopt both for an index past the end of the table, never spawned, and for a slot whose
// entity is gone, so callers can't tell the two apart.
std::optional<Location> loc(const World& w, std::uint32_t index) {
    return index < w.locations().size() ? w.locations()[index] : std::nullopt;
}

// Hashes the entity part alone. The allocator is left out, so worlds are compared by what their
// entities hold.
std::uint64_t entity_checksum(const World& w) {
    ChecksumHasher h;
    w.write_entity_checksum(h);
    return h.finish();
}

// Takes element 0, the id, from each row tuple and keeps the query's order, which is what the
// ordering tests compare.
std::vector<EntityId> ids_of(const auto& rows) {
    std::vector<EntityId> out;
    for (const auto& row : rows) out.push_back(std::get<0>(row));
    return out;
}

// Pos id 0, Vel id 1, Hp id 2, Mark id 3, Bag id 4.
World registered() {
    // Ids follow the order of these calls, and id n is bit n of a mask: 0b101 means Pos and Hp.
    // Reordering the lines would break the mask literals and the expected checksum bytes below.
    // Ref is left unregistered on purpose of the tests that need an unknown type.
    World w;
    EXPECT_TRUE(w.register_component<Pos>().ok());
    EXPECT_TRUE(w.register_component<Vel>().ok());
    EXPECT_TRUE(w.register_component<Hp>().ok());
    EXPECT_TRUE(w.register_component<Mark>().ok());
    EXPECT_TRUE(w.register_component<Bag>().ok());
    return w;
}
}  // namespace

TEST(WorldStorage, NewWorld) {
    World w;
    // Archetype 0, the empty set, exists before anything is spawned, so a component-free entity
    // has a row to go to.
    EXPECT_EQ(w.archetypes().size(), 1u);
    EXPECT_EQ(w.archetype_order(), std::vector<std::uint32_t>{0});
    EXPECT_TRUE(w.locations().empty());
    // 0:0 is the id the first spawn will hand out, yet it must not count as alive before that.
    EXPECT_FALSE(w.is_alive({0, 0}));
    EXPECT_EQ(w.entity_mask({0, 0}), std::nullopt);
    auto r = w.despawn({0, 0});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), ErrorCode::EntityNotFound);
    EXPECT_EQ(r.error().message(),
              "entity 0:0 is not alive: it was never created, it has been despawned, or its slot "
              "has been reused since");
    EXPECT_EQ(r.error().hint(),
              "hold on to the id returned by spawn, and check is_alive after a despawn");
}

TEST(WorldStorage, SpawnDespawnKeepRowsAndLocations) {
    World w;
    EXPECT_EQ(w.spawn(), (EntityId{0, 0}));
    EXPECT_EQ(w.locations().size(), 1u);
    EXPECT_EQ(loc(w, 0), (Location{0, 0}));
    w.spawn();
    w.spawn();
    // Rows are 0:0, 1:0, 2:0. Taking out the middle one closes the gap, so entity 2 goes from row
    // 2 to row 1 while entity 0, in front of it, stays put.
    ASSERT_TRUE(w.despawn({1, 0}).ok());
    EXPECT_EQ(loc(w, 2), (Location{0, 1}));
    EXPECT_EQ(loc(w, 0), (Location{0, 0}));
    EXPECT_EQ(loc(w, 1), std::nullopt);

    // The freed slot 1 comes back with generation 1. Its row goes where its index sorts, not at
    // the end, so entity 2 is pushed back to row 2.
    EXPECT_EQ(w.spawn(), (EntityId{1, 1}));
    EXPECT_EQ(loc(w, 1), (Location{0, 1}));
    EXPECT_EQ(loc(w, 2), (Location{0, 2}));
    // The old id shares its index with a live entity; only the generation tells them apart, and
    // despawn must refuse it rather than remove 1:1.
    EXPECT_FALSE(w.is_alive({1, 0}));
    EXPECT_EQ(w.despawn({1, 0}).error().code(), ErrorCode::EntityNotFound);

    ASSERT_TRUE(w.despawn({2, 0}).ok());  // last row: nothing else moves
    EXPECT_EQ(loc(w, 1), (Location{0, 1}));
    EXPECT_FALSE(w.despawn({2, 0}).ok());
    EXPECT_EQ(w.live_entities(), (std::vector<EntityId>{{0, 0}, {1, 1}}));
}

TEST(WorldStorage, ArchetypeOrderFollowsMasks) {
    using engine_ecs::archetype::ColumnPairs;
    using engine_ecs::archetype::TypedColumn;
    // Builds one empty column per id. All are typed Pos whatever the id, which works because the
    // test compares only ids and masks and puts no values in.
    auto cols = [](std::vector<std::uint16_t> ids) {
        ColumnPairs out;
        for (auto id : ids) out.emplace_back(id, std::make_unique<TypedColumn<Pos>>());
        return out;
    };
    World w;
    const auto a = w.ensure_archetype(ComponentMask{0b101}, cols({2, 0}));  // any order
    EXPECT_EQ(w.archetypes()[a].component_ids(), (std::vector<std::uint16_t>{0, 2}));
    // An existing mask returns its index and drops the columns handed in.
    EXPECT_EQ(w.ensure_archetype(ComponentMask{0b101}, cols({0, 2})), a);
    // Created after a but with the smaller mask (3 against 5), so index order and mask order now
    // differ.
    const auto b = w.ensure_archetype(ComponentMask{0b011}, cols({0, 1}));
    // The highest component id, 63. The one must be 64 bits wide before the shift, as shifting a
    // plain int that far is undefined.
    const auto top = w.ensure_archetype(ComponentMask{std::uint64_t{1} << 63}, cols({63}));
    // The empty set plus a, b and top: the repeated call for 0b101 added nothing.
    EXPECT_EQ(w.archetypes().size(), 4u);
    // The order lists indices sorted by mask value: 0, 3, 5, then bit 63. The archetypes
    // themselves keep their creation indices, so an index already held stays valid.
    EXPECT_EQ(w.archetype_order(), (std::vector<std::uint32_t>{0, b, a, top}));
}

TEST(WorldTyped, InsertMovesRowsAndReplacesInPlace) {
    World w = registered();
    for (int i = 0; i < 6; ++i) w.spawn();
    // Source rows 1:0, 3:0, 5:0 hold Pos; target rows 2:0, 4:0 hold Pos and Hp.
    for (std::uint32_t i : {1u, 3u, 5u}) ASSERT_TRUE(w.insert<Pos>({i, 0}, Pos{float(i), 0}).ok());
    // Hp goes in first here, then Pos, so these two reach the shared set by way of {Hp}, while
    // entity 3 below reaches it by way of {Pos}.
    for (std::uint32_t i : {2u, 4u}) {
        ASSERT_TRUE(w.insert<Hp>({i, 0}, Hp{int(i), 9}).ok());
        ASSERT_TRUE(w.insert<Pos>({i, 0}, Pos{float(i), 0}).ok());
    }
    const Location before = *loc(w, 2);
    // Entity 3 leaves row 1 of {Pos}, so entity 5 closes up from row 2 to row 1. It lands between
    // 2 and 4 in {Pos, Hp}, at row 1, and pushes entity 4 to row 2. Rows in front of either
    // position don't change.
    ASSERT_TRUE(w.insert<Hp>({3, 0}, Hp{3, 9}).ok());
    EXPECT_EQ(loc(w, 1)->row, 0u);
    EXPECT_EQ(loc(w, 5)->row, 1u);
    EXPECT_EQ(*loc(w, 2), before);
    EXPECT_EQ(loc(w, 3)->archetype, before.archetype);
    EXPECT_EQ(loc(w, 3)->row, 1u);
    EXPECT_EQ(loc(w, 4)->row, 2u);
    // Pos was carried across by the move and Hp was built in the new archetype; both must sit in
    // the same row.
    EXPECT_EQ(*w.get<Pos>({3, 0}), (Pos{3, 0}));
    EXPECT_EQ(*w.get<Hp>({3, 0}), (Hp{3, 9}));

    // Replacing keeps archetype and row.
    const auto archetypes = w.archetypes().size();
    ASSERT_TRUE(w.insert<Hp>({3, 0}, Hp{-1, 9}).ok());
    EXPECT_EQ(loc(w, 3)->row, 1u);
    EXPECT_EQ(w.get<Hp>({3, 0})->current, -1);
    EXPECT_EQ(w.archetypes().size(), archetypes);

    // Insertion order does not matter: {Pos, Hp} is one archetype either way.
    EXPECT_EQ(w.entity_mask({2, 0}), (ComponentMask{0b101}));
    EXPECT_EQ(w.entity_mask({4, 0}), w.entity_mask({3, 0}));
}

TEST(WorldTyped, RemoveGivesTheValueBack) {
    World w = registered();
    const EntityId e = w.spawn();
    ASSERT_TRUE(w.insert(e, Bag{{1, 2, 3}}).ok());
    ASSERT_TRUE(w.insert(e, Pos{1, 2}).ok());
    // The value is handed out of the world, so the vector inside must arrive whole although its
    // source row is gone.
    auto bag = w.remove<Bag>(e);
    ASSERT_TRUE(bag.ok());
    EXPECT_EQ(*bag, (Bag{{1, 2, 3}}));
    EXPECT_EQ(w.entity_mask(e), (ComponentMask{0b1}));
    // Nothing to remove is a success holding nullopt, not an error. The same goes for a type the
    // world has never registered; only an id that isn't alive makes remove fail.
    auto again = w.remove<Bag>(e);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, std::nullopt);
    auto unregistered = w.remove<Ref>(e);
    ASSERT_TRUE(unregistered.ok());
    EXPECT_EQ(*unregistered, std::nullopt);
    ASSERT_TRUE(w.remove<Pos>(e).ok());
    EXPECT_EQ(loc(w, e.index)->archetype, 0u);  // back to the empty set
    EXPECT_EQ(w.remove<Pos>({9, 0}).error().code(), ErrorCode::EntityNotFound);
}

TEST(WorldTyped, MissingCasesAndMessages) {
    World w = registered();
    const EntityId e = w.spawn();
    ASSERT_TRUE(w.insert(e, Pos{1, 1}).ok());
    // Unlike remove, insert can't treat an unknown type as absent: without a component id there is
    // no column to store the value in, so it returns an error.
    auto refused = w.insert(e, Ref{});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), ErrorCode::ComponentNotRegistered);
    EXPECT_EQ(refused.error().message(),
              "component type ecs_test::Ref was never registered in this world; call "
              "World::register before the "
              "first insert or query that uses it");
    EXPECT_EQ(refused.error().hint(),
              "register every component type once, before it is first used");
    // The refusal comes before any row moves, so the entity keeps exactly the set it had.
    EXPECT_EQ(w.entity_mask(e), (ComponentMask{0b1}));
    // A dead id wins over an unregistered type.
    EXPECT_EQ(w.insert(EntityId{5, 0}, Ref{}).error().code(), ErrorCode::EntityNotFound);

    // Null covers several cases in turn: a type without an id, a registered type the entity lacks,
    // and, in the last check, a right index with the wrong generation.
    EXPECT_EQ(w.get<Ref>(e), nullptr);
    EXPECT_EQ(w.get<Vel>(e), nullptr);
    EXPECT_EQ(w.get_mut<Vel>(e), nullptr);
    EXPECT_EQ(w.get<Pos>({e.index, 1}), nullptr);
    w.get_mut<Pos>(e)->x = 5;
    EXPECT_EQ(w.get<Pos>(e)->x, 5);
}

TEST(WorldTyped, MarkersInsertReplaceRemove) {
    World w = registered();
    const EntityId e = w.spawn();
    ASSERT_TRUE(w.insert(e, Mark{}).ok());
    // Inserting a component already held takes the replace path, so neither archetype nor row may
    // change the second time.
    const Location at = *loc(w, e.index);
    ASSERT_TRUE(w.insert(e, Mark{}).ok());
    EXPECT_EQ(*loc(w, e.index), at);
    EXPECT_NE(w.get<Mark>(e), nullptr);
    const auto rows = w.collect1<Mark>();
    EXPECT_EQ(ids_of(rows), std::vector<EntityId>{e});
    auto removed = w.remove<Mark>(e);
    ASSERT_TRUE(removed.ok());
    // The optional must hold a value even for a marker, since that is how a caller tells a removed
    // component from one that was absent.
    EXPECT_TRUE(removed->has_value());
    EXPECT_EQ(w.get<Mark>(e), nullptr);
}

TEST(WorldQuery, OrderIsByArchetypeMaskThenIndex) {
    World w = registered();
    for (int i = 0; i < 6; ++i) w.spawn();
    // After these inserts {Pos} (mask 1) holds 5, {Vel} (mask 2) holds 4, {Pos, Vel} (mask 3)
    // holds 2, and 0, 1 and 3 stay in the empty set.
    ASSERT_TRUE(w.insert(EntityId{2, 0}, Pos{2, 0}).ok());
    ASSERT_TRUE(w.insert(EntityId{2, 0}, Vel{1, 1}).ok());
    ASSERT_TRUE(w.insert(EntityId{5, 0}, Pos{5, 0}).ok());
    ASSERT_TRUE(w.insert(EntityId{4, 0}, Vel{4, 4}).ok());

    // Entity 5 comes before 2 because mask 1 sorts before mask 3; index order counts only inside
    // one archetype.
    EXPECT_EQ(ids_of(w.collect1<Pos>()), (std::vector<EntityId>{{5, 0}, {2, 0}}));
    EXPECT_EQ(ids_of(w.collect1<Vel>()), (std::vector<EntityId>{{4, 0}, {2, 0}}));
    auto pairs = w.collect2<Pos, Vel>();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(std::get<1>(pairs[0]), (Pos{2, 0}));
    EXPECT_EQ(std::get<2>(pairs[0]), (Vel{1, 1}));
    // Swapping the type arguments swaps the tuple's fields but matches the same entities.
    EXPECT_EQ(ids_of((w.collect2<Vel, Pos>())), (std::vector<EntityId>{{2, 0}}));
    // The doubled parentheses keep the comma between template arguments from splitting the macro's
    // argument.
    EXPECT_TRUE((w.collect2<Pos, Ref>().empty()));      // one type unregistered
    EXPECT_TRUE((w.collect3<Pos, Vel, Hp>().empty()));  // nobody holds Hp
    EXPECT_TRUE(w.collect1<Ref>().empty());

    // Contrast with the next check: live_entities goes by index across archetypes, whereas
    // entities_with goes archetype by archetype.
    EXPECT_EQ(w.live_entities(),
              (std::vector<EntityId>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    // The empty mask matches every archetype, empty set first, not in id order.
    EXPECT_EQ(w.entities_with(ComponentMask{}),
              (std::vector<EntityId>{{0, 0}, {1, 0}, {3, 0}, {5, 0}, {4, 0}, {2, 0}}));
    EXPECT_EQ(w.entities_with(ComponentMask{0b10}), (std::vector<EntityId>{{4, 0}, {2, 0}}));

    // Emptied archetypes stay and match nothing.
    ASSERT_TRUE(w.despawn({5, 0}).ok());
    EXPECT_EQ(ids_of(w.collect1<Pos>()), (std::vector<EntityId>{{2, 0}}));
}

TEST(WorldQuery, RowsAreDeepCopies) {
    World w = registered();
    const EntityId e = w.spawn();
    ASSERT_TRUE(w.insert(e, Bag{{1, 2}}).ok());
    auto rows = w.collect1<Bag>();
    // Checked in both directions: growing the copy leaves two items in the world, and clearing the
    // world's bag leaves three in the copy.
    std::get<1>(rows[0]).items.push_back(3);
    EXPECT_EQ(w.get<Bag>(e)->items.size(), 2u);
    w.get_mut<Bag>(e)->items.clear();
    EXPECT_EQ(std::get<1>(rows[0]).items.size(), 3u);
}

TEST(WorldChecksum, WritesEntitiesInIdOrderThenAllocator) {
    World fresh;
    ChecksumHasher h, expected;
    EXPECT_EQ(fresh.write_checksum(h), (EntityChecksumCounts{0, 0}));
    // An empty world still writes its entity count, one zero word; the other two zero words come
    // from the allocator.
    for (int i = 0; i < 3; ++i) expected.write_u32(0);
    EXPECT_EQ(h.finish(), expected.finish());

    World w = registered();
    for (int i = 0; i < 6; ++i) w.spawn();
    ASSERT_TRUE(w.insert(EntityId{2, 0}, Pos{2, 0}).ok());
    ASSERT_TRUE(w.insert(EntityId{2, 0}, Vel{1, 1}).ok());
    ASSERT_TRUE(w.insert(EntityId{5, 0}, Pos{5, 0}).ok());
    // Four of six entities go, leaving 2 with Pos and Vel and 5 with Pos. Freed slots also give
    // the allocator a state that isn't all zero.
    ASSERT_TRUE(w.despawn({0, 0}).ok());
    for (std::uint32_t i : {1u, 3u, 4u}) ASSERT_TRUE(w.despawn({i, 0}).ok());

    ChecksumHasher got, want;
    // Components come first, then entities: 2 + 1 components on 2 entities.
    EXPECT_EQ(w.write_checksum(got), (EntityChecksumCounts{3, 2}));
    // The layout is a u32 entity count, then per entity its id, a u16 component count, and per
    // component a u16 id followed by the value, in ascending component id. Changing a width or the
    // order changes the checksum.
    want.write_u32(2);
    EntityId{2, 0}.write_checksum(want);
    want.write_u16(2);
    want.write_u16(0);
    Pos{2, 0}.write_checksum(want);
    want.write_u16(1);
    Vel{1, 1}.write_checksum(want);
    // Entity 2 was written first although queries yield 5 before it: the checksum goes by id, so
    // it doesn't depend on how archetypes are laid out.
    EntityId{5, 0}.write_checksum(want);
    want.write_u16(1);
    want.write_u16(0);
    Pos{5, 0}.write_checksum(want);
    // The allocator follows the entities, so the full checksum also covers the state left by
    // despawned slots.
    w.allocator().write_checksum(want);
    EXPECT_EQ(got.finish(), want.finish());

    // An entity without components: id and a count of 0.
    World bare;
    bare.spawn();
    ChecksumHasher b, bw;
    EXPECT_EQ(bare.write_entity_checksum(b), (EntityChecksumCounts{0, 1}));
    // One entity, then index 0 and generation 0 of its id, then the u16 component count.
    bw.write_u32(1);
    bw.write_u32(0);
    bw.write_u32(0);
    bw.write_u16(0);
    EXPECT_EQ(b.finish(), bw.finish());
}

TEST(WorldChecksum, SameContentSameChecksumWhateverThePath) {
    World a = registered();
    World b = registered();
    const EntityId a0 = a.spawn(), a1 = a.spawn();
    ASSERT_TRUE(a.insert(a0, Pos{1, 1}).ok());
    ASSERT_TRUE(a.insert(a0, Hp{5, 5}).ok());
    ASSERT_TRUE(a.insert(a1, Vel{2, 2}).ok());

    const EntityId b0 = b.spawn(), b1 = b.spawn();
    // World b takes a detour: b1 passes through {Mark} and {Vel, Mark}, and b0 gets Hp before Pos.
    // It ends with other archetypes, at other indices, than a, yet with equal entities, so the
    // entity checksums must match.
    ASSERT_TRUE(b.insert(b1, Mark{}).ok());
    ASSERT_TRUE(b.insert(b1, Vel{2, 2}).ok());
    ASSERT_TRUE(b.remove<Mark>(b1).ok());
    ASSERT_TRUE(b.insert(b0, Hp{5, 5}).ok());
    ASSERT_TRUE(b.insert(b0, Pos{1, 1}).ok());
    EXPECT_EQ(entity_checksum(a), entity_checksum(b));

    // The counter-check: without it, a checksum that ignored content would pass the comparison
    // above.
    ASSERT_TRUE(b.despawn(b1).ok());
    EXPECT_NE(entity_checksum(a), entity_checksum(b));
}

TEST(WorldDeathTest, ComponentIdOfUnregistered) {
    // In this style the death test's child process runs the test binary afresh instead of
    // continuing from a plain fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    World w;
    EXPECT_DEATH(
        w.component_id_of<Pos>(),
        testing::HasSubstr("component_id_of is only called after mask_of confirmed registration"));
}

TEST(WorldStorage, LocationsStayExactWhileOtherRowsComeAndGo) {
    // Each step changes one entity; every other row of its archetypes may shift. After
    // each step every live entity must still be found at the row that holds it.
    struct Step {
        const char* what;
        // Ignored by "spawn", which takes whatever slot the allocator gives.
        std::uint32_t index;
    };
    const std::vector<Step> steps = {
        {"despawn", 0},  {"remove", 1},  {"insert", 1},  {"remove", 5},  {"despawn", 3},
        {"insert", 39},  {"remove", 2},  {"despawn", 20}, {"spawn", 0},   {"insert", 7},
        {"remove", 30},  {"spawn", 0},   {"despawn", 38}, {"remove", 10}, {"insert", 5},
    };
    // Every entity gets Pos and the even ones also Hp, so rows are split between two archetypes
    // with interleaved ids and a change in the middle shifts many of them.
    World w = registered();
    std::vector<EntityId> ids;
    for (std::uint32_t i = 0; i < 40; ++i) {
        ids.push_back(w.spawn());
        ASSERT_TRUE(w.insert(ids.back(), Pos{float(i), 0}).ok());
        if (i % 2 == 0) ASSERT_TRUE(w.insert(ids.back(), Hp{int(i), 9}).ok());
    }
    for (const Step& step : steps) {
        const std::string what = step.what;
        if (what == "spawn") {
            const EntityId e = w.spawn();
            ASSERT_TRUE(w.insert(e, Pos{float(e.index), 0}).ok());
            // Relies on spawn reusing a freed slot: both spawns come after despawns, so the index
            // stays under 40. Overwriting the entry drops the dead id, so an id in the list that
            // isn't alive means its slot is empty.
            ids[e.index] = e;
        } else if (what == "despawn") {
            ASSERT_TRUE(w.despawn(ids[step.index]).ok()) << step.index;
        } else if (what == "insert") {
            // "insert" adds Mark and "remove" takes Pos; either one moves the row to another
            // archetype.
            ASSERT_TRUE(w.insert(ids[step.index], Mark{}).ok()) << step.index;
        } else {
            ASSERT_TRUE(w.remove<Pos>(ids[step.index]).ok()) << step.index;
        }
        // The whole table and the single lookup must give the same location, and the archetype's
        // row must in turn hold that very id.
        const auto locations = w.locations();
        for (const EntityId e : ids) {
            if (!w.is_alive(e)) {
                EXPECT_EQ(loc(w, e.index), std::nullopt) << what << " " << step.index;
                continue;
            }
            const Location at = *w.location_of(e);
            EXPECT_EQ(locations[e.index], at);
            EXPECT_EQ(w.archetypes()[at.archetype].entities()[at.row], e) << what << " " << e.index;
            const Pos* p = w.get<Pos>(e);
            // Each Pos was stored with its entity's own index, so a column that shifted
            // differently from the id list shows up here. Entities that lost their Pos are
            // skipped.
            if (p != nullptr) EXPECT_EQ(p->x, float(e.index)) << what << " " << e.index;
        }
    }
    // 40 spawned, 4 despawned, 2 spawned again: 40 - 4 + 2 = 38.
    EXPECT_EQ(w.live_entities().size(), 38u);
}

TEST(WorldTyped, MovesAtTheEndAndInTheMiddleKeepEveryValueAndRow) {
    // A fresh entity leaves the last row of its archetype and lands behind every row of
    // the next; an older one lands before newer rows or leaves from among them. Each step
    // is checked against a plain model: the entity's set, its values (Bag owns memory, so
    // a lost or doubled value shows under the sanitizers) and the row its location names.
    struct Step {
        // "spawn" (index unused), "+pos", "+bag", "+hp", "-pos", "-bag" or "despawn".
        const char* what;
        // A position in ids and model, that is the spawn order, not the entity's slot index. The
        // last spawn follows two despawns, so position 5 can belong to a reused slot.
        std::uint32_t index;
    };
    const std::vector<Step> steps = {
        {"spawn", 0}, {"+pos", 0},    {"+bag", 0}, {"spawn", 0}, {"+pos", 1},  {"+bag", 1},
        {"spawn", 0}, {"+bag", 2},    {"+pos", 2}, {"+hp", 2},   {"+hp", 0},   {"spawn", 0},
        {"+pos", 3},  {"+hp", 1},     {"-bag", 3}, {"+bag", 3},  {"-pos", 3},  {"-bag", 1},
        {"+pos", 3},  {"spawn", 0},   {"+bag", 4}, {"+pos", 4},  {"-pos", 0},  {"despawn", 2},
        {"+hp", 4},   {"despawn", 4}, {"-bag", 0}, {"+pos", 0},  {"spawn", 0}, {"+pos", 5},
    };
    struct Model {
        bool pos = false;
        bool bag = false;
        bool hp = false;
    };
    World w = registered();
    std::vector<EntityId> ids;
    std::vector<Model> model;
    for (const Step& step : steps) {
        const std::string what = step.what;
        // A spawn has no id yet; the default one only fills the variable and isn't used.
        const EntityId e = what == "spawn" ? EntityId{} : ids[step.index];
        const float f = float(e.index);
        if (what == "spawn") {
            ids.push_back(w.spawn());
            model.emplace_back();
        } else if (what == "despawn") {
            ASSERT_TRUE(w.despawn(e).ok());
        } else if (what == "+pos") {
            ASSERT_TRUE(w.insert(e, Pos{f, -f}).ok());
            model[step.index].pos = true;
        } else if (what == "+bag") {
            // The length depends on the entity, index + 1, so bags swapped between rows differ in
            // size and none is empty: entity 0 holds one byte, entity 3 four.
            ASSERT_TRUE(w.insert(e, Bag{std::vector<std::uint8_t>(e.index + 1, 7)}).ok());
            model[step.index].bag = true;
        } else if (what == "+hp") {
            ASSERT_TRUE(w.insert(e, Hp{int(e.index), 9}).ok());
            model[step.index].hp = true;
        } else if (what == "-pos") {
            // Steps may remove something absent, as "-bag" on 3 does while it holds only Pos; the
            // world must then return nullopt, as the model does.
            const auto had = model[step.index].pos ? std::optional(Pos{f, -f}) : std::nullopt;
            ASSERT_EQ(*w.remove<Pos>(e), had) << step.index;
            model[step.index].pos = false;
        } else {
            const auto had = model[step.index].bag
                                 ? std::optional(Bag{std::vector<std::uint8_t>(e.index + 1, 7)})
                                 : std::nullopt;
            ASSERT_EQ(*w.remove<Bag>(e), had) << step.index;
            model[step.index].bag = false;
        }
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const EntityId id = ids[k];
            const std::string at =
                what + " " + std::to_string(step.index) + ": entity " + std::to_string(id.index);
            // Despawned ids stay in the list so that later positions keep their meaning; their
            // model entries are simply no longer read.
            if (!w.is_alive(id)) continue;
            const Model& m = model[k];
            const float g = float(id.index);
            const Location where = *w.location_of(id);
            EXPECT_EQ(w.archetypes()[where.archetype].entities()[where.row], id) << at;
            const Pos* p = w.get<Pos>(id);
            const Bag* b = w.get<Bag>(id);
            const Hp* h = w.get<Hp>(id);
            // Compared both ways, so a component that appears unasked fails just like one that got
            // lost.
            EXPECT_EQ(p != nullptr, m.pos) << at;
            EXPECT_EQ(b != nullptr, m.bag) << at;
            EXPECT_EQ(h != nullptr, m.hp) << at;
            if (p != nullptr) {
                EXPECT_EQ(*p, (Pos{g, -g})) << at;
            }
            if (b != nullptr) {
                EXPECT_EQ(*b, (Bag{std::vector<std::uint8_t>(id.index + 1, 7)})) << at;
            }
            if (h != nullptr) {
                EXPECT_EQ(*h, (Hp{int(id.index), 9})) << at;
            }
        }
        // Every archetype, including emptied ones, must keep its rows in ascending id order; query
        // order within an archetype depends on it.
        for (const auto& arch : w.archetypes()) {
            const auto& rows = arch.entities();
            EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << what << " " << step.index;
        }
    }
    // Six spawns less the two despawns of 2 and 4.
    EXPECT_EQ(w.live_entities().size(), 4u);
}
