/*
 * Tests how prefabs, lists of component names with RON text, become entities in a world. Each test
 * makes a fresh Fixture, whose registry maps the text names to the two Counter types, then spawns
 * through it and reads the components back from the world. The failing cases pin down that
 * spawning is not rolled back: what was made before the error stays in the world.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "engine/app/prefab.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"

namespace {

using engine_app::prefab::load_scene_additive;
using engine_app::prefab::spawn_prefab;
using engine_core::ErrorCode;
using engine_core::Result;
using engine_scene::prefab::EntityScene;
using engine_scene::prefab::Prefab;

// A small component with a RON value that is a bare integer.
template <int Tag>
struct Counter {
    // The tag makes two distinct component types out of one body, and each needs its own name to
    // be told apart.
    static constexpr std::string_view name = Tag == 0 ? "tests::Health" : "tests::Speed";
    std::int32_t value = 0;

    void write_checksum(engine_core::checksum::ChecksumHasher& h) const { h.write_i32(value); }
    void write_compact(engine_core::compact::Writer& w) const { w.i32(value); }
    static Result<Counter> read_compact(engine_core::compact::Reader& r) {
        ENGINE_TRY_ASSIGN(std::int32_t v, r.i32());
        return Counter{v};
    }
    // The text is parsed to a document first, then its root is decoded as an integer. So 40 gives
    // a value of 40, while a quoted string parses but is refused by the integer step.
    static Result<Counter> from_ron(std::string_view text) {
        ENGINE_TRY_ASSIGN(engine_core::ron::Document doc, engine_core::ron::parse(text));
        const engine_core::ron::Decoder d(doc.extensions);
        ENGINE_TRY_ASSIGN(std::int32_t v, d.integer<std::int32_t>(doc.root));
        return Counter{v};
    }
};
using Health = Counter<0>;
using Speed = Counter<1>;

struct Fixture {
    engine_ecs::world::World world;
    engine_ecs::snapshot::SnapshotRegistry registry;
    Fixture() {
        // Registration needs the world as well as the registry, so spawn with the pair from one
        // Fixture. The names given here are the ones prefabs must use, not the type's own name
        // constant.
        engine_core::expect(registry.register_serializable<Health>(world, "test.health"), "health");
        engine_core::expect(registry.register_serializable<Speed>(world, "test.speed"), "speed");
    }
};

TEST(PrefabSpawn, EmptyPrefabSpawnsABareEntity) {
    Fixture f;
    const auto id = engine_core::expect(spawn_prefab(f.world, f.registry, Prefab{"empty", {}}), "spawn");
    EXPECT_TRUE(f.world.is_alive(id));
    EXPECT_EQ(f.world.get<Health>(id), nullptr);
    EXPECT_EQ(f.world.get<Speed>(id), nullptr);
}

TEST(PrefabSpawn, InsertsComponentsInOrderAndStopsAtTheFirstRefusal) {
    Fixture f;
    const auto id = engine_core::expect(
        spawn_prefab(f.world, f.registry, Prefab{"unit", {{"test.health", "40"}, {"test.speed", "3"}}}),
        "spawn");
    EXPECT_EQ(f.world.get<Health>(id)->value, 40);
    EXPECT_EQ(f.world.get<Speed>(id)->value, 3);

    const auto before = f.world.live_entities().size();
    // The unknown name sits between two known ones, so the result shows both what happens before
    // the failure and what is skipped after it.
    auto bad = spawn_prefab(f.world, f.registry,
                            Prefab{"bad", {{"test.health", "7"}, {"test.armour", "1"}, {"test.speed", "1"}}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code(), ErrorCode::ComponentNotRegistered);
    const auto live = f.world.live_entities();
    // The half-built entity remains, and the checks below rely on the newest entity being last in
    // the live list. It has health 7 from the first entry but no speed, since the third was never
    // reached.
    ASSERT_EQ(live.size(), before + 1);
    EXPECT_EQ(f.world.get<Health>(live.back())->value, 7);
    EXPECT_EQ(f.world.get<Speed>(live.back()), nullptr);

    // Here the name is registered but the value is a string, so the error comes from decoding
    // rather than from the lookup.
    auto bad_value = spawn_prefab(f.world, f.registry, Prefab{"bad", {{"test.health", "\"x\""}}});
    ASSERT_FALSE(bad_value.ok());
    EXPECT_EQ(bad_value.error().code(), ErrorCode::InvalidArgument);
}

TEST(PrefabSpawn, SceneIsAddedToWhatTheWorldHolds) {
    Fixture f;
    const auto existing = f.world.spawn();
    const EntityScene scene{{Prefab{"a", {{"test.health", "1"}}}, Prefab{"b", {{"test.speed", "2"}}}}};
    const auto ids = engine_core::expect(load_scene_additive(f.world, f.registry, scene), "scene");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(f.world.get<Health>(ids[0])->value, 1);
    EXPECT_EQ(f.world.get<Speed>(ids[1])->value, 2);
    EXPECT_TRUE(f.world.is_alive(existing));
    // One entity from before plus two from the scene.
    EXPECT_EQ(f.world.live_entities().size(), 3u);

    const EntityScene broken{{Prefab{"a", {}}, Prefab{"b", {{"test.speed", "1"}, {"nope", "1"}}},
                              Prefab{"c", {}}}};
    auto r = load_scene_additive(f.world, f.registry, broken);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), ErrorCode::ComponentNotRegistered);
    // The count goes from 3 to 5: prefab a is complete, b stays although its second component
    // failed, and c is never spawned.
    EXPECT_EQ(f.world.live_entities().size(), 5u);
}

}  // namespace
