#pragma once
// A world whose archetypes hold gaps of empty slots among their rows, as a sweep of
// despawns and moves in entity order leaves them: rows left from the middle of
// {Name}, {Name, Pos} and {Name, Pos, Hp}, and rows that arrived in the middle of
// {Name, Pos}. Every entity's Name is "unit <index>".

#include <gtest/gtest.h>

#include <string>

#include "engine/ecs/world.hpp"
#include "fixtures.hpp"

namespace ecs_test {

struct GappedWorld {
    engine_ecs::world::World world;
    std::size_t with_pos_and_hp = 0;

    GappedWorld() {
        EXPECT_TRUE(world.register_component<Name>().ok());
        EXPECT_TRUE(world.register_component<Pos>().ok());
        EXPECT_TRUE(world.register_component<Hp>().ok());
        std::vector<EntityId> ids;
        for (std::uint32_t i = 0; i < 60; ++i) {
            const EntityId e = world.spawn();
            ids.push_back(e);
            EXPECT_TRUE(world.insert(e, Name{name_of(e)}).ok());
            if (i % 2 == 0) {
                EXPECT_TRUE(world.insert(e, Pos{float(i), 0.0f}).ok());
            }
            if (i % 4 == 0) {
                EXPECT_TRUE(world.insert(e, Hp{int(i), 10}).ok());
            }
        }
        // Leaving from the middle, in index order: despawns and lost components.
        for (const std::uint32_t i : {1u, 3u, 10u, 12u, 16u, 20u, 24u}) {
            EXPECT_TRUE(world.despawn(ids[i]).ok());
        }
        // {Name, Pos, Hp} rows 28 and 32 move into the middle of {Name, Pos}.
        for (const std::uint32_t i : {28u, 32u}) EXPECT_TRUE(world.remove<Hp>(ids[i]).ok());
        for (const std::uint32_t i : {5u, 7u}) EXPECT_TRUE(world.remove<Name>(ids[i]).ok());
        // Counted from the steps above, not read back: a read here would resolve every
        // stored row before the test's own reads get to.
        for (std::uint32_t i = 0; i < 60; i += 4) with_pos_and_hp += i < 12 || i > 32;
    }

    static std::string name_of(EntityId e) { return "unit " + std::to_string(e.index); }

    /// True when some archetype's rows do not sit side by side in memory.
    bool has_gaps() const {
        for (const auto& arch : world.archetypes()) {
            for (std::uint32_t r = 1; r < arch.rows(); ++r) {
                if (&arch.entity_at(r) != &arch.entity_at(r - 1) + 1) return true;
            }
        }
        return false;
    }
};

}  // namespace ecs_test
