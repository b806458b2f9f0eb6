// Column storage under rows that come and go in the middle of large archetypes,
// for values copied bytewise and values that own memory, and the reuse of the
// memory a dropped world gave back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "engine/ecs/block_pool.hpp"
#include "engine/ecs/pooled_list.hpp"
#include "engine/ecs/world.hpp"
#include "fixtures.hpp"

using engine_ecs::entity::EntityId;
using engine_ecs::world::World;
using namespace ecs_test;

namespace {

Bag bag_for(std::uint32_t n) {
    return Bag{std::vector<std::uint8_t>(n % 7 + 1, static_cast<std::uint8_t>(n))};
}
Pos pos_for(std::uint32_t n) {
    return Pos{static_cast<float>(n), -static_cast<float>(n)};
}

// Spawns, despawns every third entity, spawns again into the freed low indices
// (rows land in the middle of the archetypes), takes one component off every
// fourth entity and puts it back; the world must hold what a plain map holds.
template <typename T, typename Make>
void churn_matches_a_plain_map(Make make) {
    World w;
    ASSERT_TRUE(w.register_component<Hp>().ok());
    ASSERT_TRUE(w.register_component<T>().ok());
    std::map<std::uint32_t, std::pair<EntityId, T>> model;
    std::vector<EntityId> ids;
    std::uint32_t serial = 0;
    auto add = [&] {
        const EntityId e = w.spawn();
        ASSERT_TRUE(w.insert(e, Hp{static_cast<std::int32_t>(serial), 1}).ok());
        ASSERT_TRUE(w.insert(e, make(serial)).ok());
        model.insert_or_assign(e.index, std::pair{e, make(serial)});
        ids.push_back(e);
        ++serial;
    };
    for (int i = 0; i < 600; ++i) add();
    for (std::size_t i = 0; i < ids.size(); i += 3) {
        ASSERT_TRUE(w.despawn(ids[i]).ok());
        model.erase(ids[i].index);
    }
    for (int i = 0; i < 150; ++i) add();
    for (const auto& [index, entry] : model) {
        if (index % 4 != 0) continue;
        auto taken = w.remove<T>(entry.first);
        ASSERT_TRUE(taken.ok());
        ASSERT_EQ(*taken.value(), entry.second);
    }
    // Reads between the changes, before any whole-column view: every value is where
    // its row says.
    for (const auto& [index, entry] : model) {
        const T* value = w.template get<T>(entry.first);
        if (index % 4 == 0) {
            EXPECT_EQ(value, nullptr) << index;
        } else {
            ASSERT_NE(value, nullptr) << index;
            EXPECT_EQ(*value, entry.second) << index;
        }
        ASSERT_NE(w.template get<Hp>(entry.first), nullptr) << index;
    }
    for (const auto& [index, entry] : model) {
        if (index % 8 == 0) ASSERT_TRUE(w.insert(entry.first, entry.second).ok());
    }
    // Every entity holding T is in the archetype {Hp, T}, rows by ascending index.
    std::vector<std::tuple<EntityId, T>> expected;
    for (const auto& [index, entry] : model) {
        if (index % 4 != 0 || index % 8 == 0) expected.emplace_back(entry.first, entry.second);
    }
    EXPECT_EQ(w.template collect1<T>(), expected);
    for (const auto& [index, entry] : model) {
        const T* value = w.template get<T>(entry.first);
        if (index % 4 != 0 || index % 8 == 0) {
            ASSERT_NE(value, nullptr) << index;
            EXPECT_EQ(*value, entry.second) << index;
        } else {
            EXPECT_EQ(value, nullptr) << index;
        }
    }
}

}  // namespace

TEST(ColumnStorage, MiddleRowsKeepEveryValue) {
    churn_matches_a_plain_map<Pos>(pos_for);
    churn_matches_a_plain_map<Bag>(bag_for);
}

TEST(ColumnStorage, PooledListMatchesAVector) {
    engine_ecs::storage::PooledList<std::uint32_t> list;
    std::vector<std::uint32_t> model;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        const std::size_t at = (i * 7919u) % (model.size() + 1);
        list.insert_at(at, i);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), i);
        if (i % 3 == 0) {
            const std::size_t gone = (i * 104729u) % model.size();
            list.erase_at(gone);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(gone));
        }
    }
    EXPECT_TRUE(list == model);
    engine_ecs::storage::PooledList<std::uint32_t> moved = std::move(list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(moved == model);
}

TEST(ColumnStorage, ADroppedWorldsMemoryServesTheNextWorld) {
    auto build = [] {
        World w;
        EXPECT_TRUE(w.register_component<Pos>().ok());
        EXPECT_TRUE(w.register_component<Bag>().ok());
        for (std::uint32_t i = 0; i < 20000; ++i) {
            const EntityId e = w.spawn();
            EXPECT_TRUE(w.insert(e, pos_for(i)).ok());
            if (i % 2 == 0) EXPECT_TRUE(w.insert(e, bag_for(i)).ok());
        }
        return w;
    };
    { World first = build(); }
    const std::size_t cached = engine_ecs::storage::cached_bytes();
    EXPECT_GE(cached, std::size_t{20000} * sizeof(Pos));
    EXPECT_LE(cached, engine_ecs::storage::kMaxCachedBytes);
    {
        World second = build();
        EXPECT_LT(engine_ecs::storage::cached_bytes(), cached);
        EXPECT_EQ(second.collect1<Pos>().size(), 20000u);
    }
    EXPECT_EQ(engine_ecs::storage::cached_bytes(), cached);
}
