/*
 * Pins down how the demo components are registered, encoded, hashed and parsed from text. Two
 * templates carry the binary cases: one turns a component into bytes, the other reads it back and
 * reports how far the reader got. Expected values are literal bytes, names or message fragments,
 * so a change of field order, integer encoding or registration order fails here even when writing
 * and reading still agree with each other.
 */
#include "engine/sim/demo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace demo = engine_sim::demo;
namespace compact = engine_core::compact;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Takes the buffer by moving it out of the writer, which is why the writer is local and used for
// one value.
template <typename T>
Bytes bytes_of(const T& value) {
    compact::Writer writer;
    value.write_compact(writer);
    return std::move(writer).take();
}

template <typename T>
engine_core::Result<T> read_all(const Bytes& bytes, std::size_t* consumed = nullptr) {
    compact::Reader reader(bytes);
    auto out = T::read_compact(reader);
    // The position is stored whether or not the read succeeded, so a caller can also see where a
    // failed read stopped.
    if (consumed) *consumed = reader.position();
    return out;
}

}  // namespace

TEST(DemoComponents, RegistrationOrder) {
    engine_ecs::world::World world;
    ASSERT_TRUE(demo::register_components(world).ok());
    const std::vector<std::string_view> want{
        "engine_sim::demo::Position", "engine_sim::demo::Velocity", "engine_sim::demo::Health",
        "engine_sim::demo::Team",     "engine_sim::demo::Lifetime", "engine_sim::demo::Cooldown",
        "engine_sim::demo::Target",   "engine_sim::demo::Destination", "engine_sim::demo::Held"};
    // Names come back in registration order, and a component's id is its place in that list:
    // Position is 0 and Held, the ninth, is 8.
    EXPECT_EQ(world.registry().names(), want);
    EXPECT_EQ(world.component_id_of<demo::Position>(), 0);
    EXPECT_EQ(world.component_id_of<demo::Held>(), 8);
    // Registering again on the same world succeeds and adds nothing; the count stays at 9.
    ASSERT_TRUE(demo::register_components(world).ok());
    EXPECT_EQ(world.registry().size(), 9u);
}

TEST(DemoComponents, SnapshotRegistryNames) {
    engine_ecs::world::World world;
    // The world starts with no components, so the id 8 found for Held below shows that building
    // this registry registers them in the world too.
    auto registry = demo::snapshot_registry(world);
    ASSERT_TRUE(registry.ok());
    std::vector<std::string> names;
    for (const auto& c : registry->components()) names.push_back(c.name);
    const std::vector<std::string> want{"sim.position", "sim.velocity", "sim.health",
                                        "sim.team",     "sim.lifetime", "sim.cooldown",
                                        "sim.target",   "sim.destination", "sim.held"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(world.component_id_of<demo::Held>(), 8);
    // A second registry over the same world refuses nothing of the world's types but
    // is a separate registry; registering a name twice in one registry fails.
    EXPECT_FALSE(registry->register_serializable<demo::Held>(world, "sim.held").ok());
}

TEST(DemoComponents, CompactForms) {
    // Signed fields are zigzag varints: -3 becomes 5 and 30 becomes 60, which is 0x3c.
    EXPECT_EQ(bytes_of(demo::Health{-3, 30}), (Bytes{0x05, 0x3c}));
    // Unsigned varint, low seven bits first: 300 is 2 * 128 + 44, so 44 with the continuation bit
    // gives 0xac, then 0x02.
    EXPECT_EQ(bytes_of(demo::Lifetime{300}), (Bytes{0xac, 0x02}));
    // Floats are four raw little-endian bytes each, x before y.
    EXPECT_EQ(bytes_of(demo::Position{1.0f, -2.0f}), (Bytes{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0}));
    // A team is one plain byte; as a varint, 200 would need two.
    EXPECT_EQ(bytes_of(demo::Team{200}), (Bytes{200}));
    // The entity id is written as index, then generation, both as varints.
    EXPECT_EQ(bytes_of(demo::Target{{300, 1}}), (Bytes{0xac, 0x02, 0x01}));
    EXPECT_TRUE(bytes_of(demo::Held{}).empty());

    // Starts at a value no read here can produce, so the 0 below proves that the position was
    // stored.
    std::size_t used = 99;
    EXPECT_TRUE(read_all<demo::Held>({}, &used).ok());
    EXPECT_EQ(used, 0u);
    // The fifth byte of a 32-bit varint has room for four bits. 0x10 would set bit 32 and is
    // refused, while 0x0f below completes the largest value.
    EXPECT_FALSE(read_all<demo::Lifetime>({0xff, 0xff, 0xff, 0xff, 0x10}).ok());
    auto max = read_all<demo::Cooldown>({0xff, 0xff, 0xff, 0xff, 0x0f});
    ASSERT_TRUE(max.ok());
    EXPECT_EQ(max->remaining, 4294967295u);
    // Bytes after the component are left for the next reader: 0x77 stays unread and the position
    // is 2.
    EXPECT_EQ(*read_all<demo::Health>({0x05, 0x3c, 0x77}, &used), (demo::Health{-3, 30}));
    EXPECT_EQ(used, 2u);
    // Three bytes end inside the first float.
    auto cut = read_all<demo::Velocity>({0x00, 0x00, 0x80});
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message(), "Hit the end of buffer, expected more data");
    EXPECT_EQ(*read_all<demo::Destination>(bytes_of(demo::Destination{2.5f, -0.0f})),
              (demo::Destination{2.5f, -0.0f}));
}

TEST(DemoComponents, ChecksumWrites) {
    engine_core::checksum::ChecksumHasher held, manual;
    // A component without fields still hashes one true, so an entity that has it differs from one
    // that lacks it.
    demo::Held{}.write_checksum(held);
    manual.write_bool(true);
    EXPECT_EQ(held.finish(), manual.finish());
    EXPECT_EQ(held.writes(), 1u);
    EXPECT_NE(held.finish(), engine_core::checksum::ChecksumHasher().finish());

    engine_core::checksum::ChecksumHasher team, byte;
    demo::Team{1}.write_checksum(team);
    byte.write_u8(1);
    EXPECT_EQ(team.finish(), byte.finish());

    // The hasher counts the NaN it is given; the ordinary y coordinate adds nothing to the count.
    engine_core::checksum::ChecksumHasher nan;
    demo::Position{std::numeric_limits<float>::quiet_NaN(), 1.0f}.write_checksum(nan);
    EXPECT_EQ(nan.nan_count, 1u);
}

TEST(DemoComponents, RonForms) {
    EXPECT_EQ(*demo::Health::from_ron("Health(max: 30, current: 30)"), (demo::Health{30, 30}));
    // Fields may come in any order, an unknown field is skipped, and the struct name may be left
    // out.
    EXPECT_EQ(*demo::Health::from_ron("Health(current: 1, max: 2, armour: 5)"), (demo::Health{1, 2}));
    EXPECT_EQ(*demo::Health::from_ron("(current: -4, max: 2)"), (demo::Health{-4, 2}));
    for (const char* text : {"Team(1)", "(1)", "Team(1,)"}) {
        auto team = demo::Team::from_ron(text);
        ASSERT_TRUE(team.ok()) << text << ": " << team.error().message();
        EXPECT_EQ(team->value, 1) << text;
    }
    for (const char* text : {"Held", "()"}) EXPECT_TRUE(demo::Held::from_ron(text).ok()) << text;
    // The inner parentheses are the coordinate pair that the component wraps, hence the doubled
    // brackets. An integer such as -2 is accepted for a float.
    EXPECT_EQ(*demo::Position::from_ron("Position((1.5, -2.0))"), (demo::Position{1.5f, -2.0f}));
    EXPECT_EQ(*demo::Position::from_ron("((1.5, -2)) // note"), (demo::Position{1.5f, -2.0f}));
    EXPECT_EQ(*demo::Velocity::from_ron("Velocity((0.25, 3))"), (demo::Velocity{0.25f, 3.0f}));
    EXPECT_EQ(*demo::Destination::from_ron("Destination((4, 5))"), (demo::Destination{4.0f, 5.0f}));
    EXPECT_EQ(*demo::Cooldown::from_ron("Cooldown(remaining: 25)"), (demo::Cooldown{25}));
    EXPECT_EQ(*demo::Lifetime::from_ron("(remaining: 90)"), (demo::Lifetime{90}));
    EXPECT_EQ(*demo::Target::from_ron("Target(entity: (index: 3, generation: 0))"),
              (demo::Target{{3, 0}}));
    EXPECT_EQ(*demo::Target::from_ron("Target(entity: EntityId(generation: 2, index: 7, x: 1))"),
              (demo::Target{{7, 2}}));

    struct Refusal {
        const char* text;
        const char* needle;  // part of the message
        engine_core::Result<void> (*read)(std::string_view);
    };
    // Each reader drops the parsed value, so components of different types share one function
    // pointer type. The lambdas must stay without captures to convert to it.
    auto health = [](std::string_view t) -> engine_core::Result<void> {
        ENGINE_TRY(demo::Health::from_ron(t));
        return {};
    };
    auto team = [](std::string_view t) -> engine_core::Result<void> {
        ENGINE_TRY(demo::Team::from_ron(t));
        return {};
    };
    auto held = [](std::string_view t) -> engine_core::Result<void> {
        ENGINE_TRY(demo::Held::from_ron(t));
        return {};
    };
    auto cooldown = [](std::string_view t) -> engine_core::Result<void> {
        ENGINE_TRY(demo::Cooldown::from_ron(t));
        return {};
    };
    auto target = [](std::string_view t) -> engine_core::Result<void> {
        ENGINE_TRY(demo::Target::from_ron(t));
        return {};
    };
    // Covers a missing field, a repeated one, a wrong struct name, 256 for a byte, a value for a
    // component without fields, a negative unsigned number, trailing text and a malformed entity
    // id.
    const std::vector<Refusal> refusals{
        {"Health(current: 30)", "`max`", health},
        {"Health(current: 1, current: 2, max: 3)", "`current`", health},
        {"Squad(1)", "Team", team},
        {"Team(256)", "", team},
        {"Held(1)", "", held},
        {"Cooldown(remaining: -1)", "", cooldown},
        {"Cooldown(remaining: 1) x", "", cooldown},
        {"Target(entity: 3)", "", target},
        {"Target(entity: (index: 3))", "`generation`", target},
    };
    for (const auto& r : refusals) {
        auto result = r.read(r.text);
        ASSERT_FALSE(result.ok()) << r.text;
        EXPECT_NE(result.error().message().find(r.needle), std::string::npos)
            << r.text << ": " << result.error().message();
    }
}
