/*
 * Tests saving a world to bytes, loading it back, and merging one world into another. A
 * SnapshotRegistry ties component types to stable names; serialize_world writes the component
 * manifest, the allocator and one record per entity, and deserialize_world reads them into a world
 * without live entities. Merging copies entities under new ids and returns the map from old to
 * new. Both need the component types registered in the same order on each side, which is why most
 * tests build their worlds through the same helpers. Refusals are compared by full message, and
 * byte tables are written out by hand.
 */
#include "engine/ecs/snapshot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"

using engine_core::ErrorCode;
using engine_core::checksum::ChecksumHasher;
using engine_ecs::entity::EntityId;
using engine_ecs::snapshot::SnapshotRegistry;
using engine_ecs::world::World;
using testing::HasSubstr;
using namespace ecs_test;

namespace {
using Bytes = std::vector<std::uint8_t>;

// Gives the characters only. Callers put the length byte in front themselves, such as 0x05 before
// "t.pos".
Bytes text_bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::uint64_t checksum(const World& w) {
    ChecksumHasher h;
    w.write_checksum(h);
    return h.finish();
}

// Pos, Vel, Hp, Mark, Bag registered in the world and for snapshots.
SnapshotRegistry full_registry(World& w) {
    // The order of these calls gives Pos, Vel, Hp, Mark and Bag the component ids 0 to 4. Worlds
    // built here can exchange snapshots because their manifests agree.
    SnapshotRegistry r;
    EXPECT_TRUE(r.register_serializable<Pos>(w, "t.pos").ok());
    EXPECT_TRUE(r.register_serializable<Vel>(w, "t.vel").ok());
    EXPECT_TRUE(r.register_serializable<Hp>(w, "t.hp").ok());
    EXPECT_TRUE(r.register_serializable<Mark>(w, "t.mark").ok());
    EXPECT_TRUE(r.register_serializable<Bag>(w, "t.bag").ok());
    return r;
}

// A world with spawns, despawns, moves and every kind of value.
World busy_world(SnapshotRegistry& registry) {
    World w;
    // The caller's registry is replaced, not extended, so it ends up matching the world that is
    // returned.
    registry = full_registry(w);
    std::vector<EntityId> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(w.spawn());
    for (int i = 0; i < 12; ++i) {
        const EntityId e = ids[static_cast<std::size_t>(i)];
        // The different divisors spread the entities over many component sets: 1 holds only Hp, 2
        // holds Pos and Mark, 6 holds Pos and Vel, 7 holds Mark and Bag, and 11 holds nothing.
        if (i % 2 == 0) {
            EXPECT_TRUE(w.insert(e, Pos{float(i), -float(i)}).ok());
        }
        if (i % 3 == 0) {
            EXPECT_TRUE(w.insert(e, Vel{0.5f, float(i)}).ok());
        }
        if (i % 4 == 1) {
            EXPECT_TRUE(w.insert(e, Hp{-i, 30}).ok());
        }
        if (i % 5 == 2) {
            EXPECT_TRUE(w.insert(e, Mark{}).ok());
        }
        if (i == 7) {
            EXPECT_TRUE(w.insert(e, Bag{{1, 2, 3}}).ok());
        }
    }
    // Slots 3, 8 and 10 are freed in that order, so 10 is on top for the spawn below. Slots 3 and
    // 8 stay free, which gives the saved allocator a free list with two entries.
    EXPECT_TRUE(w.despawn(ids[3]).ok());
    EXPECT_TRUE(w.despawn(ids[8]).ok());
    EXPECT_TRUE(w.despawn(ids[10]).ok());
    w.spawn();  // reuses slot 10 under generation 1
    return w;
}
}  // namespace

TEST(WorldSnapshot, ByteExamples) {
    {
        World w;
        SnapshotRegistry r;
        // Six counts of zero: manifest names, generations, liveness flags, free entries, live
        // entities and entity records.
        EXPECT_EQ(*r.serialize_world(w), (Bytes{0, 0, 0, 0, 0, 0}));
    }
    {
        World w;
        w.spawn();
        SnapshotRegistry r;
        // After the empty manifest come one generation (0), one flag (1), no free entries and one
        // live entity. Then follows one record: index 0, generation 0 and no component blocks.
        EXPECT_EQ(*r.serialize_world(w),
                  (Bytes{0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}));
    }
    {
        World w;
        SnapshotRegistry r;
        ASSERT_TRUE(r.register_serializable<DemoHeld>(w, "sim.held").ok());
        const EntityId e = w.spawn();
        ASSERT_TRUE(w.insert(e, DemoHeld{}).ok());
        // The type name in the manifest has 22 characters (0x16) and the snapshot name in the
        // block has 8. The block ends with payload length 0, because the marker has no data. The
        // sum is 2 + 22 + 11 + 8 + 1 = 44 bytes.
        const Bytes expected =
            cat({{0x01, 0x16},
                 text_bytes("engine_sim::demo::Held"),
                 {0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x08},
                 text_bytes("sim.held"),
                 {0x00}});
        ASSERT_EQ(expected.size(), 44u);
        const Bytes saved = *r.serialize_world(w);
        EXPECT_EQ(saved, expected);

        World back;
        SnapshotRegistry rb;
        ASSERT_TRUE(rb.register_serializable<DemoHeld>(back, "sim.held").ok());
        ASSERT_TRUE(rb.deserialize_world(back, saved).ok());
        // The id from the first world works in the second, since loading keeps index and
        // generation.
        EXPECT_NE(back.get<DemoHeld>(e), nullptr);
    }
}

TEST(WorldSnapshot, SaveLoadSaveGivesTheSameBytes) {
    SnapshotRegistry registry;
    World w = busy_world(registry);
    const Bytes first = *registry.serialize_world(w);

    World loaded;
    SnapshotRegistry r2 = full_registry(loaded);
    ASSERT_TRUE(r2.deserialize_world(loaded, first).ok());
    // Equal bytes prove that nothing visible to the format was lost. The checksum and the
    // collected rows are compared too, in case the format itself leaves something out.
    EXPECT_EQ(*r2.serialize_world(loaded), first);
    EXPECT_EQ(checksum(loaded), checksum(w));
    EXPECT_EQ(loaded.collect1<Pos>(), w.collect1<Pos>());
    EXPECT_EQ((loaded.collect2<Pos, Vel>()), (w.collect2<Pos, Vel>()));
    EXPECT_EQ(loaded.live_entities(), w.live_entities());
    // Each entity went straight into the archetype of its whole set: no archetype of a
    // part of a set was made on the way, and every archetype loaded holds rows.
    for (const auto& arch : loaded.archetypes()) {
        if (!arch.mask().empty()) EXPECT_GT(arch.rows(), 0u) << arch.debug();
    }
    // The allocator continues where the saved one stood.
    EXPECT_EQ(loaded.spawn(), w.spawn());

    // Bytes after a complete snapshot are ignored.
    Bytes padded = first;
    padded.push_back(0x42);
    World again;
    SnapshotRegistry r3 = full_registry(again);
    ASSERT_TRUE(r3.deserialize_world(again, padded).ok());
    EXPECT_EQ(*r3.serialize_world(again), first);
}

TEST(WorldSnapshot, TruncationAnywhereIsTheEndOfInputFault) {
    SnapshotRegistry registry;
    World w = busy_world(registry);
    const Bytes bytes = *registry.serialize_world(w);
    // Tries every proper prefix, from no bytes to one byte short. The message is the same for each
    // because the overall form is decoded before any block payload is interpreted; a cut inside a
    // payload is still a fault of the whole snapshot, not of one component. Each round needs its
    // own target and registry, so that no attempt depends on an earlier one.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        World target;
        SnapshotRegistry r = full_registry(target);
        auto result = r.deserialize_world(target, std::span<const std::uint8_t>(bytes.data(), cut));
        ASSERT_FALSE(result.ok()) << cut;
        EXPECT_EQ(result.error().code(), ErrorCode::InvalidArgument);
        EXPECT_EQ(result.error().message(),
                  "a world snapshot is not valid compact binary: Hit the end of buffer, expected "
                  "more data")
            << cut;
    }
}

TEST(WorldSnapshot, LoadRefusals) {
    struct Case {
        std::string name;
        Bytes bytes;
        ErrorCode code;
        std::string message;
    };
    // One manifest entry with 13 characters (0x0d). It agrees with the worlds below, which
    // register only Pos, so cases that start with it get past the manifest check.
    const Bytes manifest_one = cat({{0x01, 0x0d}, text_bytes("ecs_test::Pos")});
    // The bytes isolate one refusal per stage. "bad bool" also has an empty manifest, yet the form
    // fault is reported because decoding comes first. "not live" has slot 0 live as 0:0 but a
    // record for 0:1. "twice" holds two complete records for 0:0. "bad block" is well formed
    // outside, but its payload of 2 bytes is too short for a Pos, which takes 8. "unplaced live
    // entity" has two live slots and a single record.
    const std::vector<Case> cases = {
        {"bad bool",
         {0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x01, 0x00},
         ErrorCode::InvalidArgument,
         "a world snapshot is not valid compact binary: Found a bool that wasn't 0 or 1"},
        {"manifest",
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         ErrorCode::SnapshotSchemaMismatch,
         "the snapshot's component manifest [] does not match this world's [\"ecs_test::Pos\"]; "
         "component ids come "
         "from registration order and reach the checksum"},
        {"allocator", cat({manifest_one, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}}),
         ErrorCode::InvalidArgument,
         "an allocator snapshot leaves slot 0 dead and reusable but off the free list; a resumed "
         "run would never "
         "hand it out again"},
        {"not live",
         cat({manifest_one, {0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00}}),
         ErrorCode::InvalidArgument,
         "cannot place entity 0:1: the restored allocator does not hold it as live"},
        {"twice",
         cat({manifest_one,
              {0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}),
         ErrorCode::InvalidArgument,
         "entity 0:0 already has a location; a snapshot must not place it twice"},
        {"unknown block",
         cat({manifest_one,
              {0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x03},
              text_bytes("t.x"),
              {0x00}}),
         ErrorCode::SnapshotSchemaMismatch,
         "the snapshot holds a component named \"t.x\" that no serialiser covers"},
        {"bad block",
         cat({manifest_one,
              {0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x05},
              text_bytes("t.pos"),
              {0x02, 0x00, 0x00}}),
         ErrorCode::InvalidArgument,
         "a snapshot block for \"t.pos\" is not valid compact binary: Hit the end of buffer, "
         "expected more data"},
        {"unplaced live entity",
         cat({manifest_one,
              {0x02, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00}}),
         ErrorCode::InvalidArgument,
         "a world snapshot's allocator holds 2 live entities but its entity list places 1"},
    };
    for (const Case& c : cases) {
        World w;
        SnapshotRegistry r;
        ASSERT_TRUE(r.register_serializable<Pos>(w, "t.pos").ok());
        auto result = r.deserialize_world(w, c.bytes);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().code(), c.code) << c.name;
        EXPECT_EQ(result.error().message(), c.message) << c.name;
    }
}

TEST(WorldSnapshot, FreshWorldOnly) {
    World w;
    SnapshotRegistry r;
    // Saved before the spawn. It has an empty manifest, which matches because this world registers
    // no components.
    const Bytes empty = *r.serialize_world(w);
    const EntityId e = w.spawn();
    auto refused = r.deserialize_world(w, empty);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "a world snapshot loads into a fresh world; this one already holds live entities");
    EXPECT_EQ(refused.error().hint(),
              "build a new World, register the same components, then load into it");
    // The refusal must come before anything is replaced: the entity already present survives it.
    EXPECT_TRUE(w.is_alive(e));
    ASSERT_TRUE(w.despawn(e).ok());
    EXPECT_TRUE(r.deserialize_world(w, empty).ok());  // all despawned counts as fresh
}

TEST(WorldSnapshot, OtherOrdersAndRepeatedBlocks) {
    // Entity records out of order, two blocks of one name: the later value stays.
    World w;
    SnapshotRegistry r;
    ASSERT_TRUE(r.register_serializable<Hp>(w, "t.hp").ok());
    const Bytes hp = text_bytes("t.hp");
    // Zigzag doubles the positive numbers, so 0x02, 0x04 and 0x06 stand for 1, 2 and 3. The byte
    // before each pair is the payload length. Entity 0:0 has two blocks with the same name,
    // applied in order, so Hp(2, 2) gives way to Hp(3, 3). The last payload declares 3 bytes while
    // Hp needs two; the spare 0x09 is stepped over by the declared length and does not disturb
    // what follows.
    const Bytes bytes =
        cat({{0x01, 0x0c},
             text_bytes("ecs_test::Hp"),
             {0x02, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x02},  // allocator: 0:0 and 1:0 live
             {0x02},                                            // two records
             {0x01, 0x00, 0x01, 0x04},
             hp,
             {0x02, 0x02, 0x02},  // 1:0 -> Hp(1, 1)
             {0x00, 0x00, 0x02, 0x04},
             hp,
             {0x02, 0x04, 0x04},  // 0:0 -> Hp(2, 2), then
             {0x04},
             hp,
             {0x03, 0x06, 0x06, 0x09}});  // Hp(3, 3) and a spare byte
    ASSERT_TRUE(r.deserialize_world(w, bytes).ok());
    EXPECT_EQ(*w.get<Hp>({0, 0}), (Hp{3, 3}));
    EXPECT_EQ(*w.get<Hp>({1, 0}), (Hp{1, 1}));
}

TEST(SnapshotRegistry, RegistrationRules) {
    World w;
    SnapshotRegistry r;
    // Registering directly with the world gives Mark id 0 and leaves r unaware of it. Hp and Pos
    // then get ids 1 and 2.
    ASSERT_TRUE(w.register_component<Mark>().ok());  // id 0, no serialiser
    ASSERT_TRUE(r.register_serializable<Hp>(w, "t.hp").ok());
    ASSERT_TRUE(r.register_serializable<Pos>(w, "t.pos").ok());

    // The name is checked before the type is registered with the world; otherwise Vel would take
    // an id and change the manifest although the call failed.
    auto dup = r.register_serializable<Vel>(w, "t.hp");
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().message(), "the snapshot name \"t.hp\" is already registered");
    EXPECT_EQ(dup.error().hint(), "give every serialisable component one stable, unique name");
    EXPECT_EQ(w.registry().find<Vel>(), nullptr);  // the world is not touched

    // A type may have one snapshot name per registry. Id 1 is Hp, which already goes by "t.hp".
    auto second = r.register_serializable<Hp>(w, "t.hp2");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message(),
              "component id 1 is already registered for snapshots under another name; \"t.hp2\" "
              "would be a second "
              "serialiser for the same type");

    // Registered after Hp and Pos but with a lower id: the list stays sorted by id.
    SnapshotRegistry r2;
    // A second registry can cover types the world already knows. They keep their ids, so Pos stays
    // 2 and Mark stays 0, and Mark comes first in the list although it was added last.
    ASSERT_TRUE(r2.register_serializable<Pos>(w, "t.pos").ok());
    ASSERT_TRUE(r2.register_serializable<Mark>(w, "t.mark").ok());
    ASSERT_EQ(r2.components().size(), 2u);
    EXPECT_EQ(r2.components()[0].name, "t.mark");
    EXPECT_EQ(r2.find("t.pos")->id, 2);

    // A type without serialiser is refused only when an entity holds it.
    const EntityId a = w.spawn();
    ASSERT_TRUE(w.insert(a, Hp{1, 1}).ok());
    // Mark is known to the world but not to r. That is no obstacle while no entity holds one; the
    // check follows stored components, not registrations.
    EXPECT_TRUE(r.serialize_world(w).ok());
    const EntityId b = w.spawn();
    ASSERT_TRUE(w.insert(b, Mark{}).ok());
    auto uncovered = r.serialize_world(w);
    ASSERT_FALSE(uncovered.ok());
    EXPECT_EQ(uncovered.error().code(), ErrorCode::ComponentNotRegistered);
    EXPECT_EQ(uncovered.error().message(),
              "entity 1:0 holds component id 0 (ecs_test::Mark), which no serialiser covers; "
              "serialising would lose "
              "it silently");
    EXPECT_EQ(uncovered.error().hint(),
              "call register_serializable for every component a saved world may hold");
}

TEST(SnapshotRegistry, PrefabValues) {
    World w;
    SnapshotRegistry r;
    ASSERT_TRUE(r.register_serializable<Hp>(w, "t.hp").ok());
    const EntityId e = w.spawn();
    // Never spawned in this world. It is used below to show which check comes first.
    const EntityId dead{9, 0};

    // The name is looked up before the text is parsed, so the unreadable value goes unmentioned.
    auto unknown = r.insert_from_ron(w, e, "t.nope", "garbage");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code(), ErrorCode::ComponentNotRegistered);
    EXPECT_EQ(unknown.error().message(),
              "a prefab names a component \"t.nope\" that no serialiser covers");
    EXPECT_EQ(unknown.error().hint(), "register_serializable every component a prefab may name");

    // Both the value and the entity are wrong here. The value is reported, so parsing precedes the
    // entity lookup, and only the next call with a good value reaches EntityNotFound.
    auto bad = r.insert_from_ron(w, dead, "t.hp", "Hp(1)");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(bad.error().message(),
              "a prefab value for \"t.hp\" is not valid RON: Expected 2 values at 1:1");
    EXPECT_EQ(bad.error().hint(), "write the component's value as RON matching its type");

    EXPECT_EQ(r.insert_from_ron(w, dead, "t.hp", "Hp(1, 2)").error().code(),
              ErrorCode::EntityNotFound);
    ASSERT_TRUE(r.insert_from_ron(w, e, "t.hp", "Hp(1, 2)").ok());
    // Inserting a component the entity already has replaces its value.
    ASSERT_TRUE(r.insert_from_ron(w, e, "t.hp", "Hp(3, 4)").ok());
    EXPECT_EQ(*w.get<Hp>(e), (Hp{3, 4}));
}

TEST(WorldMerge, CopiesEntitiesWithFreshIds) {
    SnapshotRegistry registry;
    World source = busy_world(registry);
    // Taken before the merge, to show afterwards that reading the source did not change it.
    const std::uint64_t source_sum = checksum(source);

    World guest;
    SnapshotRegistry guest_registry = full_registry(guest);
    // Freeing 0 and then 2 leaves two reusable slots with 2 on top, while 1 stays live. The first
    // copies therefore become 2:1 and 0:1, and the third opens slot 3. A guest without this
    // history could hand out the source's own ids and hide a missing remap.
    const EntityId g0 = guest.spawn(), g1 = guest.spawn(), g2 = guest.spawn();
    ASSERT_TRUE(guest.despawn(g0).ok());
    ASSERT_TRUE(guest.despawn(g2).ok());
    (void)g1;

    auto remap = guest.merge_from(source, registry);
    ASSERT_TRUE(remap.ok()) << remap.error().message();
    const auto live = source.live_entities();
    ASSERT_EQ(remap->size(), live.size());
    // Freed slots first, the last freed first, then new slots.
    EXPECT_EQ(remap->pairs()[0].second, (EntityId{2, 1}));
    EXPECT_EQ(remap->pairs()[1].second, (EntityId{0, 1}));
    EXPECT_EQ(remap->pairs()[2].second, (EntityId{3, 0}));
    for (const auto& [s, h] : remap->pairs()) {
        // Masks can be compared across the two worlds only because both registered the same types
        // in the same order; a bit refers to a component id, not to a type.
        EXPECT_EQ(source.entity_mask(s), guest.entity_mask(h));
        if (const Pos* p = source.get<Pos>(s)) {
            EXPECT_EQ(*guest.get<Pos>(h), *p);
        }
        if (const Bag* b = source.get<Bag>(s)) {
            EXPECT_EQ(*guest.get<Bag>(h), *b);
        }
    }
    EXPECT_EQ(checksum(source), source_sum);
    EXPECT_EQ(remap->resolve(live[0]), (EntityId{2, 1}));
    // resolve answers an unknown source id with nullopt, for callers that can go on without it.
    // resolve_or_err turns the same case into an error that can be passed up.
    EXPECT_EQ(remap->resolve({99, 0}), std::nullopt);
    auto unresolved = remap->resolve_or_err({99, 0});
    ASSERT_FALSE(unresolved.ok());
    EXPECT_EQ(unresolved.error().message(),
              "a merged reference points at source entity 99:0, which the merge did not carry "
              "over; leaving it would "
              "be a silent pointer into a foreign entity");
    EXPECT_EQ(
        unresolved.error().hint(),
        "merge every entity a carried reference can name, or clear the reference before merging");

    // Empty source: empty remap, nothing changes.
    World empty_source;
    // Needed for its effect on empty_source: it registers the same component types there, so the
    // manifests agree. The merge itself is given the first registry.
    SnapshotRegistry unused = full_registry(empty_source);
    const std::uint64_t before = checksum(guest);
    auto nothing = guest.merge_from(empty_source, registry);
    ASSERT_TRUE(nothing.ok());
    EXPECT_TRUE(nothing->empty());
    EXPECT_EQ(checksum(guest), before);
}

TEST(WorldMerge, Refusals) {
    SnapshotRegistry registry;
    World source = busy_world(registry);

    // A world cannot be merged into itself, although its manifest trivially matches.
    auto self = source.merge_from(source, registry);
    ASSERT_FALSE(self.ok());
    EXPECT_EQ(self.error().code(), ErrorCode::InvalidArgument);

    World other_order;
    // Vel before Pos swaps their ids compared with the source, and three further types are absent.
    // The comparison precedes the copying, so the guest stays empty.
    ASSERT_TRUE(other_order.register_component<Vel>().ok());
    ASSERT_TRUE(other_order.register_component<Pos>().ok());
    auto manifest = other_order.merge_from(source, registry);
    ASSERT_FALSE(manifest.ok());
    EXPECT_THAT(manifest.error().message(),
                HasSubstr("merge_from needs source and guest registered identically, but their "
                          "component manifests "
                          "differ: source [\"ecs_test::Pos\", \"ecs_test::Vel\", \"ecs_test::Hp\", "
                          "\"ecs_test::Mark\", "
                          "\"ecs_test::Bag\"] vs guest [\"ecs_test::Vel\", \"ecs_test::Pos\"]"));
    EXPECT_TRUE(other_order.live_entities().empty());

    // A source entity holding a type without serialiser stops the merge; lower ids stay copied.
    World src;
    // Covers Pos alone, while Hp is registered only with the world. Entity s1 thus holds a
    // component that cannot be copied.
    SnapshotRegistry partial;
    ASSERT_TRUE(partial.register_serializable<Pos>(src, "t.pos").ok());
    ASSERT_TRUE(src.register_component<Hp>().ok());
    const EntityId s0 = src.spawn(), s1 = src.spawn();
    ASSERT_TRUE(src.insert(s0, Pos{1, 1}).ok());
    ASSERT_TRUE(src.insert(s1, Hp{1, 1}).ok());
    World dst;
    // Must repeat the source's order, Pos then Hp, or the manifest check would refuse first and
    // the case under test would not be reached.
    ASSERT_TRUE(dst.register_component<Pos>().ok());
    ASSERT_TRUE(dst.register_component<Hp>().ok());
    auto uncovered = dst.merge_from(src, partial);
    ASSERT_FALSE(uncovered.ok());
    EXPECT_EQ(uncovered.error().code(), ErrorCode::ComponentNotRegistered);
    EXPECT_EQ(uncovered.error().message(),
              "source entity 1:0 holds component id 1 (ecs_test::Hp), which no serialiser covers; "
              "merging would lose it "
              "silently");
    // Only s0 has arrived. A merge that fails midway is not undone, unlike a refused load, so a
    // caller must not treat the guest as untouched.
    EXPECT_EQ(dst.live_entities().size(), 1u);
}

TEST(WorldMerge, RemapCallbacksRewriteReferences) {
    World source;
    SnapshotRegistry registry;
    // Runs on the guest's copy e, and expects it to hold a Ref since the pointer is used directly.
    // It replaces the source id by the copy's id. An id the merge did not carry over makes
    // resolve_or_err fail, and ENGINE_TRY_ASSIGN passes that error on.
    auto remap_ref = [](World& w, EntityId e,
                        const engine_ecs::remap::EntityRemap& remap) -> engine_core::Result<void> {
        Ref* ref = w.get_mut<Ref>(e);
        ENGINE_TRY_ASSIGN(ref->entity, remap.resolve_or_err(ref->entity));
        return {};
    };
    ASSERT_TRUE(registry.register_serializable<Ref>(source, "t.ref", remap_ref).ok());
    // Same component and snapshot name, but no callback. Registration needs a world, so
    // plain_source exists only for that; Ref gets id 0 in it as in source, which lets this
    // registry serve source later.
    SnapshotRegistry plain;
    World plain_source;
    ASSERT_TRUE(plain.register_serializable<Ref>(plain_source, "t.ref").ok());

    const EntityId a = source.spawn(), b = source.spawn();
    // The two entities refer to each other, so whichever is copied first names one that has no
    // copy yet. Rewriting the references needs a map that already holds both.
    ASSERT_TRUE(source.insert(a, Ref{b}).ok());
    ASSERT_TRUE(source.insert(b, Ref{a}).ok());
    World guest;
    ASSERT_TRUE(guest.register_component<Ref>().ok());
    // Occupies 0:0, so the copies become 1:0 and 2:0. In an empty guest they would get the same
    // ids as in the source, and the test would pass even without any rewriting.
    guest.spawn();
    auto remap = guest.merge_from(source, registry);
    ASSERT_TRUE(remap.ok());
    EXPECT_EQ(guest.get<Ref>(*remap->resolve(a))->entity, *remap->resolve(b));

    // Without a callback the copied id stays the source's.
    World guest2;
    ASSERT_TRUE(guest2.register_component<Ref>().ok());
    guest2.spawn();
    auto plain_remap = guest2.merge_from(source, plain);
    ASSERT_TRUE(plain_remap.ok());
    // The stale id is 1:0, which in guest2 belongs to the copy of a itself: an unmapped reference
    // can name a live but wrong entity.
    EXPECT_EQ(guest2.get<Ref>(*plain_remap->resolve(a))->entity, b);
}

TEST(EntityRemap, FromPairs) {
    using engine_ecs::remap::EntityRemap;
    // Source 1:0 appears twice with the same target 5:0 and is refused all the same. The
    // repetition is what counts, even when the pairs are not adjacent.
    auto same = EntityRemap::from_pairs({{{1, 0}, {5, 0}}, {{0, 0}, {6, 0}}, {{1, 0}, {5, 0}}});
    ASSERT_FALSE(same.ok());
    EXPECT_EQ(same.error().message(),
              "an entity remap holds two targets for source id 1:0; a reference to it could not be "
              "resolved "
              "unambiguously");
    // Pairs may come in any order, and 1:0 and 1:1 are separate sources because the generation
    // belongs to the key.
    auto ok = EntityRemap::from_pairs({{{1, 1}, {5, 0}}, {{0, 0}, {6, 0}}, {{1, 0}, {7, 0}}});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->resolve({1, 0}), (EntityId{7, 0}));
    EXPECT_EQ(ok->resolve({1, 1}), (EntityId{5, 0}));
    EXPECT_EQ(ok->resolve({0, 0}), (EntityId{6, 0}));
    EXPECT_TRUE(EntityRemap::from_pairs({}).ok());
}

TEST(WorldSnapshot, ARefusedLoadLeavesTheWorldAsItWas) {
    SnapshotRegistry source_registry;
    World source = busy_world(source_registry);
    const Bytes good = *source_registry.serialize_world(source);
    // Records whose refusal comes only after earlier records were placed, and a form
    // fault behind a refusal, which wins as a full decode would find it first.
    const Bytes manifest_one = cat({{0x01, 0x0d}, text_bytes("ecs_test::Pos")});
    // Two generations of 0, two flags set, no free entries and a live count of 2.
    const Bytes two_live = {0x02, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x02};
    // Entity 0:0 with one block of 8 zero bytes, which decodes to Pos(0, 0). It is valid on its
    // own, so trouble starts with the second record.
    const Bytes pos_record_0 =
        cat({{0x00, 0x00, 0x01, 0x05}, text_bytes("t.pos"), {0x08, 0, 0, 0, 0, 0, 0, 0, 0}});
    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    // In the third case the second record repeats 0:0 and names an unknown component, but the
    // bytes stop before the payload length, and that is what is reported. In the last, the empty
    // manifest does not match this world, yet the record ends before its block count and the form
    // fault again wins.
    const std::vector<Case> cases = {
        {"second record unknown",
         cat({manifest_one,
              two_live,
              {0x02},
              pos_record_0,
              {0x01, 0x00, 0x01, 0x03},
              text_bytes("t.x"),
              {0x00}}),
         "the snapshot holds a component named \"t.x\" that no serialiser covers"},
        {"second record placed twice",
         cat({manifest_one, two_live, {0x02}, pos_record_0, {0x00, 0x00, 0x00}}),
         "entity 0:0 already has a location; a snapshot must not place it twice"},
        {"form fault behind a refusal",
         cat({manifest_one,
              two_live,
              {0x02},
              pos_record_0,
              {0x00, 0x00, 0x01, 0x03},
              text_bytes("t.x")}),
         "a world snapshot is not valid compact binary: Hit the end of buffer, expected more "
         "data"},
        {"manifest refusal behind which the form breaks", cat({{0x00}, two_live, {0x01, 0x00}}),
         "a world snapshot is not valid compact binary: Hit the end of buffer, expected more "
         "data"},
    };
    for (const Case& c : cases) {
        World w;
        SnapshotRegistry r;
        ASSERT_TRUE(r.register_serializable<Pos>(w, "t.pos").ok());
        // Leaves slot 0 free under generation 1. The world still counts as fresh, but it has a
        // past that a failed load must not wipe or alter.
        const EntityId before = w.spawn();
        ASSERT_TRUE(w.despawn(before).ok());
        std::uint64_t fresh_checksum = checksum(w);
        auto result = r.deserialize_world(w, c.bytes);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().message(), c.message) << c.name;
        // Live count, entity list, component rows and checksum are all checked, since a
        // half-finished load could leave its mark in only one of them.
        EXPECT_EQ(w.allocator().live(), 0u) << c.name;
        EXPECT_TRUE(w.live_entities().empty()) << c.name;
        EXPECT_TRUE(w.collect1<Pos>().empty()) << c.name;
        EXPECT_EQ(checksum(w), fresh_checksum) << c.name;
    }
    // The same world takes a good snapshot after a refused one.
    World w;
    SnapshotRegistry r = full_registry(w);
    // One byte short, so the load fails. The same world and registry are then used again without
    // being rebuilt.
    ASSERT_FALSE(r.deserialize_world(w, Bytes(good.begin(), good.end() - 1)).ok());
    ASSERT_TRUE(r.deserialize_world(w, good).ok());
    EXPECT_EQ(checksum(w), checksum(source));
    EXPECT_EQ(*r.serialize_world(w), good);
}
