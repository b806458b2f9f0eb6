// Several threads reading one const World at once, while its archetypes hold gaps:
// every thread sees what a single reader saw. The ThreadSanitizer build of this
// file alone (tests/thread_check) reports any write a const read makes.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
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

// What one pass of reads saw, in a form two passes compare by.
struct Seen {
    std::vector<std::tuple<EntityId, Name>> names;
    std::vector<std::tuple<EntityId, Name, Pos>> name_pos;
    std::vector<std::tuple<EntityId, Name, Pos, Hp>> name_pos_hp;
    std::vector<EntityId> with_pos;
    std::vector<EntityId> live;
    std::vector<std::string> got;
    std::vector<EntityId> rows;
    std::uint64_t checksum = 0;
    bool operator==(const Seen&) const = default;
};

Seen read_all(const World& w) {
    Seen s;
    s.names = w.collect1<Name>();
    s.name_pos = w.collect2<Name, Pos>();
    s.name_pos_hp = w.collect3<Name, Pos, Hp>();
    s.with_pos = w.entities_with(ComponentMask::of(*w.registry().find<Pos>()));
    s.live = w.live_entities();
    for (const EntityId e : s.live) {
        const Name* n = w.get<Name>(e);
        s.got.push_back(n != nullptr ? n->text : "-");
        (void)w.location_of(e);
    }
    (void)w.locations();
    for (const auto& arch : w.archetypes()) {
        for (const EntityId e : arch.entities()) s.rows.push_back(e);
        for (std::size_t slot = 0; slot < arch.component_ids().size(); ++slot)
            (void)arch.column_at(slot);
        if (const auto slot = arch.column_slot(*w.registry().find<Name>())) {
            for (const Name& n : arch.column<Name>(*slot)) s.got.push_back(n.text);
        }
    }
    ChecksumHasher h;
    (void)w.write_checksum(h);
    s.checksum = h.finish();
    return s;
}

}  // namespace

TEST(WorldConcurrentReads, ThreadsReadingOneConstWorldAgree) {
    GappedWorld g;
    ASSERT_TRUE(g.has_gaps());
    const World& w = g.world;
    constexpr int kThreads = 4;
    constexpr int kPasses = 25;
    // Every thread reads the gapped world first; the reference pass comes last.
    std::vector<Seen> first(kThreads);
    std::atomic<int> disagreements{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            first[t] = read_all(w);
            for (int pass = 1; pass < kPasses; ++pass) {
                if (!(read_all(w) == first[t])) disagreements.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const Seen reference = read_all(w);
    EXPECT_EQ(disagreements.load(), 0);
    for (const Seen& seen : first) EXPECT_TRUE(seen == reference);
    ASSERT_FALSE(reference.names.empty());
    for (const auto& [e, n] : reference.names) EXPECT_EQ(n.text, GappedWorld::name_of(e));
}
