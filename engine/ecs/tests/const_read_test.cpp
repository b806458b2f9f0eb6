// A const read of the world or of an archetype moves no row: pointers from get_mut
// and references from value_at / entity_at, taken while archetypes hold gaps of
// empty slots among their rows, still name their own entity's value after any read,
// and the views the reads hand out list the rows in order across the gap.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ecs/world.hpp"
#include "fixtures.hpp"
#include "gapped_world.hpp"

using ecs_test::GappedWorld;
using ecs_test::Hp;
using ecs_test::Name;
using ecs_test::Pos;
using engine_core::checksum::ChecksumHasher;
using engine_ecs::component::ComponentMask;
using engine_ecs::entity::EntityId;
using engine_ecs::world::World;

namespace {

// Every const read the world and its archetypes offer, each run over the whole world.
struct ConstRead {
    // Names the read in the failure messages, since one test body runs the whole list.
    const char* what;
    std::function<void(const World&)> read;
};

// Passes over archetypes without a T column, and over all of them when T is not registered, since
// there is then no id to look up a slot with.
template <typename T>
void read_archetype_columns(const World& w) {
    const auto* id = w.registry().find<T>();
    for (const auto& arch : w.archetypes()) {
        const auto slot = id != nullptr ? arch.column_slot(*id) : std::nullopt;
        if (!slot) continue;
        std::size_t n = 0;
        // Adds the size once per visited value, so the sum matches only if the loop visits exactly
        // rows() values. With 3 rows of a 32-byte type it must reach 96; a view that also walked
        // the empty slots would give more.
        for (const T& value : arch.template column<T>(*slot)) n += sizeof(value);
        EXPECT_EQ(n, sizeof(T) * arch.rows());
    }
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<ConstRead>& const_reads() {
    static const std::vector<ConstRead> reads = {
        {"collect1", [](const World& w) { (void)w.collect1<Name>(); }},
        {"collect2", [](const World& w) { (void)w.collect2<Name, Pos>(); }},
        {"collect3", [](const World& w) { (void)w.collect3<Name, Pos, Hp>(); }},
        {"entities_with", [](const World& w) { (void)w.entities_with(ComponentMask{}); }},
        {"live_entities", [](const World& w) { (void)w.live_entities(); }},
        {"locations", [](const World& w) { (void)w.locations(); }},
        {"location_of, get, entity_mask",
         [](const World& w) {
             for (const EntityId e : w.live_entities()) {
                 (void)w.location_of(e);
                 (void)w.get<Name>(e);
                 (void)w.entity_mask(e);
             }
         }},
        {"write_checksum",
         [](const World& w) {
             ChecksumHasher h;
             (void)w.write_checksum(h);
         }},
        {"archetype entities",
         [](const World& w) {
             for (const auto& arch : w.archetypes()) {
                 std::size_t n = 0;
                 // The comparison adds 1 for each id with an index below 1000. The total equals
                 // rows() only if the view gives each row once, and this expects the fixture's
                 // indices to stay under 1000.
                 for (const EntityId& e : arch.entities()) n += e.index < 1000;
                 EXPECT_EQ(n, arch.rows());
             }
         }},
        {"archetype column", read_archetype_columns<Name>},
        {"archetype column_at",
         [](const World& w) {
             for (const auto& arch : w.archetypes()) {
                 for (std::size_t s = 0; s < arch.component_ids().size(); ++s)
                     (void)arch.column_at(s);
             }
         }},
        {"archetype row_of, entity_at, value_at",
         [](const World& w) {
             // Dereferenced without a check, so this read needs a world in which Name is
             // registered.
             const auto name = *w.registry().find<Name>();
             for (const auto& arch : w.archetypes()) {
                 for (std::uint32_t r = 0; r < arch.rows(); ++r) {
                     // Goes from row to entity and back. Row numbers count only the filled rows,
                     // so the result must be r on both sides of a gap.
                     EXPECT_EQ(arch.row_of(arch.entity_at(r)), r);
                     if (const auto slot = arch.column_slot(name))
                         (void)arch.value_at<Name>(*slot, r);
                 }
             }
         }},
    };
    return reads;
}

}  // namespace

TEST(WorldConstReads, TheIssuedCaseKeepsBothPointers) {
    World w;
    ASSERT_TRUE(w.register_component<Name>().ok());
    const EntityId a = w.spawn();
    const EntityId b = w.spawn();
    const EntityId c = w.spawn();
    ASSERT_TRUE(w.insert(a, Name{"alpha"}).ok());
    ASSERT_TRUE(w.insert(b, Name{"bravo"}).ok());
    ASSERT_TRUE(w.insert(c, Name{"charlie"}).ok());
    // Removing the first entity leaves the empty slot in front of the two others. The pointers are
    // taken after this step because a despawn is a change, and only const reads promise to move
    // nothing.
    ASSERT_TRUE(w.despawn(a).ok());
    Name* pb = w.get_mut<Name>(b);
    Name* pc = w.get_mut<Name>(c);
    // The world itself is not const here; as_const makes sure that the const read is the one
    // called.
    const auto rows = std::as_const(w).collect1<Name>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<1>(rows[0]).text, "bravo");
    EXPECT_EQ(std::get<1>(rows[1]).text, "charlie");
    // These are ASSERTs so that the test ends before it reads or writes through a pointer that no
    // longer names its entity's value.
    ASSERT_EQ(w.get<Name>(b), pb);
    ASSERT_EQ(w.get<Name>(c), pc);
    EXPECT_EQ(pb->text, "bravo");
    // Reading the new text back through get shows that the pointer still refers to the stored
    // value and not to a leftover copy.
    pc->text = "charlie, written through the pointer";
    EXPECT_EQ(w.get<Name>(c)->text, "charlie, written through the pointer");
}

TEST(WorldConstReads, PointersOutliveEveryConstRead) {
    for (const ConstRead& read : const_reads()) {
        // Each read gets a new world. Otherwise a read that closed the gaps would hide a fault in
        // the next one, and the text added below would spoil the expected names.
        GappedWorld g;
        ASSERT_TRUE(g.has_gaps()) << "the fixture must leave gaps for the reads to close";
        // Every live entity's Name, through get_mut, and each row's id, through entity_at.
        struct Held {
            // The id is a copy and serves as the reference; the two pointers lead into the
            // archetype's own storage. `name` is null for an entity without a Name.
            EntityId id;
            Name* name;
            const EntityId* row_id;
        };
        std::vector<Held> held;
        for (const EntityId e : g.world.live_entities()) {
            const auto at = *g.world.location_of(e);
            // The location is needed to reach the row's id; taking the address of what entity_at
            // returns works because it is a reference to the stored id.
            held.push_back(Held{e, g.world.get_mut<Name>(e),
                                &g.world.archetypes()[at.archetype].entity_at(at.row)});
        }
        read.read(std::as_const(g.world));
        // Written through only where the pointer still names the entity's own slot: a
        // write through a moved one would land in a destroyed or another entity's value.
        std::vector<const Held*> kept;
        for (const Held& h : held) {
            // Looks at what now lies at the old address: if the read had moved rows, another
            // entity's id could be there.
            EXPECT_EQ(*h.row_id, h.id) << read.what;
            const bool same = g.world.get<Name>(h.id) == h.name;
            EXPECT_TRUE(same) << read.what << " moved the Name of entity " << h.id.index;
            // Two null pointers also compare equal, so an entity that has no Name counts as
            // unmoved but must be left out of the writes.
            if (same && h.name != nullptr) kept.push_back(&h);
        }
        for (const Held* h : kept) {
            EXPECT_EQ(h->name->text, g.name_of(h->id)) << read.what;
            h->name->text += " (seen)";
        }
        // A second loop, after all writes are done, shows that each write reached its own entity:
        // a value hit twice would end in two marks, and one missed would have none.
        for (const Held* h : kept) {
            EXPECT_EQ(g.world.get<Name>(h->id)->text, g.name_of(h->id) + " (seen)") << read.what;
        }
    }
}

TEST(WorldConstReads, ViewsListRowsInOrderAcrossTheGap) {
    GappedWorld g;
    ASSERT_TRUE(g.has_gaps());
    const World& w = g.world;
    const auto name = *w.registry().find<Name>();
    for (const auto& arch : w.archetypes()) {
        const auto ids = arch.entities();
        ASSERT_EQ(ids.size(), arch.rows());
        // Copied through the iterators, while ids[r] below uses the index operator, so both ways
        // of crossing the gap are compared with entity_at.
        std::vector<EntityId> walked(ids.begin(), ids.end());
        ASSERT_EQ(walked.size(), arch.rows());
        EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
        const auto slot = arch.column_slot(name);
        for (std::uint32_t r = 0; r < arch.rows(); ++r) {
            EXPECT_EQ(ids[r], arch.entity_at(r));
            EXPECT_EQ(walked[r], arch.entity_at(r));
            if (!slot) continue;
            const auto column = arch.column<Name>(*slot);
            // Compares addresses, not values: the view must refer to the stored component itself
            // and not to a copy.
            EXPECT_EQ(&column[r], &arch.value_at<Name>(*slot, r));
            EXPECT_EQ(column[r].text, g.name_of(ids[r]));
        }
    }
    // The copies a query hands out follow archetype mask, then entity index.
    std::vector<std::string> expected;
    // The order list holds positions in archetypes(), so it decides in which sequence the names
    // are expected. Walking archetypes() directly would give storage order instead.
    for (const std::uint32_t index : w.archetype_order()) {
        const auto& arch = w.archetypes()[index];
        if (!arch.column_slot(name)) continue;
        for (const EntityId e : arch.entities()) expected.push_back(g.name_of(e));
    }
    std::vector<std::string> collected;
    // The inner check ties each name to its entity; the comparison after the loop then covers
    // order and completeness.
    for (const auto& [e, n] : w.collect1<Name>()) {
        EXPECT_EQ(n.text, g.name_of(e));
        collected.push_back(n.text);
    }
    EXPECT_EQ(collected, expected);
    // The extra parentheses keep the macro from splitting its arguments at the commas between the
    // template types.
    EXPECT_EQ((w.collect3<Name, Pos, Hp>().size()), g.with_pos_and_hp);
}
