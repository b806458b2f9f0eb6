/*
 * Checks the world's checksum, its JSON report and its full snapshot, mostly on worlds of the demo
 * game. A world is stepped for some ticks and then hashed, reported or saved; a snapshot is loaded
 * into a new world through a registry made for that world's ECS. A good load must give the same
 * checksum, the same bytes when saved again and the same later ticks. The snapshot carries the
 * tick, the tick rate and the grid's revision, which the checksum leaves out, while search scratch
 * and flow cache belong to neither.
 */
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/ecs/snapshot.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/demo.hpp"
#include "engine/sim/state.hpp"

namespace demo = engine_sim::demo;
using engine_ecs::entity::EntityId;
using engine_sim::checksum::checksum;
using engine_sim::events::EventLog;
using engine_sim::world::World;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The rate must be one that create accepts, since the result is used unchecked.
engine_core::time::TickRate hz(std::uint32_t rate) { return *engine_core::time::TickRate::create(rate); }

/// A demo run of `ticks` ticks with a navigation grid, for snapshots.
World played(int ticks) {
    World world = *demo::skirmish(hz(30), 77);
    world.nav = *engine_sim::nav::NavGrid::filled(5, 4, 2);
    // Blocking a cell also raises the grid's revision to 1, so the snapshots carry one that
    // differs from a new grid's.
    world.nav.set_cost(7, 0);
    auto schedule = *demo::schedule();
    EventLog log{{}, 100, 0, 0};
    for (int i = 0; i < ticks; ++i) engine_sim::schedule::step(world, schedule, {}, log);
    return world;
}

/// A fresh world ready to load a demo snapshot, and its registry.
struct Loader {
    // Must stay declared before the registry, whose initialiser uses this world's ECS; members are
    // initialised in the order of declaration. Rate 60 and seed 0 differ from the 30 and 77 of a
    // played world, so a load that forgot either would be noticed.
    World world{hz(60), 0};
    engine_ecs::snapshot::SnapshotRegistry registry = *demo::snapshot_registry(world.ecs);
};

// The least a component needs here to be registered and listed: a name and a checksum function,
// which writes nothing.
struct Counting {
    static constexpr std::string_view name = "Counting";
    void write_checksum(engine_core::checksum::ChecksumHasher&) const {}
};

}  // namespace

TEST(SimChecksum, FreshWorlds) {
    World a(hz(60), 0), b(hz(60), 1), c(hz(20), 0);
    const auto ra = checksum(a), rb = checksum(b), rc = checksum(c);
    EXPECT_EQ(ra.entity_count, 0u);
    EXPECT_EQ(ra.component_values, 0u);
    EXPECT_EQ(ra.nan_fields, 0u);
    // The seed reaches the checksum through the generator's state, so it changes the full value
    // but not the part for the entities.
    EXPECT_EQ(ra.entity_checksum, rb.entity_checksum);
    EXPECT_NE(ra.checksum, rb.checksum);
    EXPECT_EQ(ra, rc);  // the rate is not part of it

    // One draw moves the generator on and touches no entity, so again only the full value may
    // change.
    a.draw_u32();
    const auto drawn = checksum(a);
    EXPECT_NE(drawn.checksum, ra.checksum);
    EXPECT_EQ(drawn.entity_checksum, ra.entity_checksum);
}

TEST(SimChecksum, WritesInOrder) {
    World world = played(3);
    engine_core::checksum::ChecksumHasher hasher;
    const auto counts = world.ecs.write_entity_checksum(hasher);
    // Read in the middle: the same hasher goes on below, so the entity checksum is the value of
    // the full one after its first section. The allocator, the grid and the generator follow in
    // that order, and swapping any two would change the result.
    const std::uint64_t entities = hasher.finish();
    world.ecs.write_allocator_checksum(hasher);
    hasher.write_u32(world.nav.width);
    hasher.write_u32(world.nav.height);
    hasher.write_u32(static_cast<std::uint32_t>(world.nav.cells.size()));
    hasher.write_bytes(std::span<const std::uint8_t>(world.nav.cells));
    hasher.write_u64(world.rng_state);
    hasher.write_u64(world.rng_increment);
    const auto report = checksum(world);
    EXPECT_EQ(report.entity_checksum.value, entities);
    EXPECT_EQ(report.checksum.value, hasher.finish());
    EXPECT_EQ(report.component_values, counts.component_values);
    EXPECT_EQ(report.entity_count, 6u);

    // Neither the tick, the grid's revision nor the search caches count.
    const auto before = report.checksum;
    world.tick += 10;
    world.nav.revision += 5;
    std::vector<std::uint32_t> path;
    // Both searches run just for what they leave behind in the scratch and the flow cache.
    engine_sim::nav::a_star(world.nav, world.scratch, 0, 19, path);
    world.flow_cache.next_cell(world.nav, world.scratch, 0, 19);
    EXPECT_EQ(checksum(world).checksum, before);
}

TEST(SimChecksum, NanIsCountedAndReportedAsNull) {
    World world = *demo::skirmish(hz(60), 0);
    ASSERT_TRUE(world.ecs.insert(EntityId{2, 0}, demo::Position{std::numeric_limits<float>::quiet_NaN(), 1.0f}).ok());
    EXPECT_EQ(checksum(world).nan_fields, 1u);
    auto schedule = *demo::schedule();
    const auto json = engine_sim::state::to_json(engine_sim::state::report(world, schedule));
    // JSON has no way to write NaN, so this coordinate becomes null while its neighbour stays a
    // number. The nan_fields count is what tells it from a value that is absent.
    EXPECT_TRUE(json["entities"][2]["position"][0].is_null());
    EXPECT_EQ(json["entities"][2]["position"][1], 1.0);
    EXPECT_EQ(json["nan_fields"], 1);
}

TEST(StateReport, FreshWorldText) {
    World world(hz(60), 0);
    // No entity carries this component, yet the report lists it, because the list comes from
    // registration and not from use.
    ASSERT_TRUE(world.ecs.register_component<Counting>().ok());
    const EntityId bare = world.ecs.spawn();
    (void)bare;
    engine_sim::schedule::Schedule schedule;
    const auto report = engine_sim::state::report(world, schedule);
    // Written as text with 16 hex digits, because many JSON readers hold numbers as doubles, which
    // are exact only up to 2^53.
    EXPECT_EQ(report.seed, "0x0000000000000000");
    EXPECT_EQ(report.rng_state, "0x1a08ee1184ba6d32");
    EXPECT_EQ(report.components, std::vector<std::string>{"Counting"});
    const std::string text = engine_sim::state::to_json_text(report);
    const std::string want_head = "{\n  \"tick\": 0,\n  \"tick_rate_hz\": 60,\n  \"seed\": \"0x0000000000000000\",\n";
    EXPECT_EQ(text.substr(0, want_head.size()), want_head);
    // An entity without components still gets every key: null where a value is absent, and false
    // for held, which is only a yes or no.
    const std::string want_row =
        "    {\n      \"index\": 0,\n      \"generation\": 0,\n      \"position\": null,\n"
        "      \"velocity\": null,\n      \"destination\": null,\n      \"held\": false,\n"
        "      \"health\": null,\n      \"team\": null,\n      \"lifetime\": null,\n"
        "      \"cooldown\": null,\n      \"target\": null\n    }\n";
    EXPECT_NE(text.find(want_row), std::string::npos) << text;
    // The text ends in exactly one newline.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text[text.size() - 2], '\n');
}

TEST(StateReport, DemoRowsAndKeyOrder) {
    World world = *demo::skirmish(hz(60), 0);
    auto schedule = *demo::schedule();
    EventLog log{{}, 100, 0, 0};
    engine_sim::schedule::step(world, schedule, {}, log);
    ASSERT_TRUE(world.ecs.insert(EntityId{1, 0}, demo::Held{}).ok());
    // Spawned after the six units, so it takes index 6 and its row is entities[6] below. It has no
    // team, which is reported as null and not as 0.
    demo::spawn_projectile(world, 0.5f, 0.25f, 1.0f, 0.0f, EntityId{3, 0});
    const auto report = engine_sim::state::report(world, schedule);
    EXPECT_EQ(report.components.front(), "Position");
    EXPECT_EQ(report.schedule.size(), 9u);
    const auto json = engine_sim::state::to_json(report);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    // The order is part of the format. The default object type of nlohmann sorts its keys, so this
    // list would fail if the report were built with it.
    const std::vector<std::string> want{"tick", "tick_rate_hz", "seed", "checksum", "entity_checksum",
                                        "entity_count", "component_values", "nan_fields", "rng_state",
                                        "rng_increment", "schedule", "components", "entities"};
    EXPECT_EQ(keys, want);
    const std::string text = engine_sim::state::to_json_text(report);
    // The float nearest to 5.975 is slightly smaller, and widened to a double it would print as
    // 5.97499 and more digits. The report must write the short form.
    EXPECT_NE(text.find("-5.975"), std::string::npos);
    EXPECT_EQ(text.find("5.97499"), std::string::npos);
    const auto& row1 = json["entities"][1];
    EXPECT_EQ(row1["held"], true);
    EXPECT_EQ(row1["team"], 1);
    EXPECT_EQ(row1["health"], nlohmann::ordered_json::array({30, 30}));
    const auto& shot = json["entities"][6];
    EXPECT_EQ(shot["target"], nlohmann::ordered_json::array({3, 0}));
    EXPECT_EQ(shot["lifetime"], 90);
    EXPECT_TRUE(shot["team"].is_null());
    // Keeps what follows the last pair of colons: the whole name if there is none, and nothing if
    // the name ends with one.
    EXPECT_EQ(engine_sim::state::short_name("a::b::C"), "C");
    EXPECT_EQ(engine_sim::state::short_name("Plain"), "Plain");
    EXPECT_EQ(engine_sim::state::short_name("a::"), "");
}

TEST(FullSnapshot, SaveLoadSaveIsByteEqual) {
    World world = played(130);
    world.scratch.searches = 3;
    auto registry = *demo::snapshot_registry(world.ecs);
    const Bytes first = *world.save_full(registry);

    Loader load;
    // Leftovers that the load has to reset. They describe the grid the world had before, and a
    // cached field kept from it could answer for the new grid.
    load.world.scratch.generation = 9;
    load.world.flow_cache.uses = 4;
    ASSERT_TRUE(load.world.load_full(load.registry, first).ok());
    EXPECT_EQ(checksum(load.world), checksum(world));
    EXPECT_EQ(load.world.tick, 130u);
    EXPECT_EQ(load.world.seed, 77u);
    EXPECT_EQ(load.world.tick_rate.hz(), 30u);
    EXPECT_EQ(load.world.nav, world.nav);
    EXPECT_EQ(load.world.scratch.generation, 0u);
    EXPECT_EQ(load.world.flow_cache.uses, 0u);
    // Saving the loaded world again shows that nothing was lost or reordered on the way, including
    // the values that the checksum does not cover.
    EXPECT_EQ(*load.world.save_full(load.registry), first);

    // Both step on identically.
    auto schedule = *demo::schedule();
    EventLog la{{}, 100, 0, 0}, lb{{}, 100, 0, 0};
    // Equal checksums right after the load are not enough. State that steers the systems but is in
    // neither the checksum nor the snapshot would only show up as the two worlds drift apart.
    for (int i = 0; i < 40; ++i) {
        engine_sim::schedule::step(world, schedule, {}, la);
        engine_sim::schedule::step(load.world, schedule, {}, lb);
    }
    EXPECT_EQ(checksum(load.world), checksum(world));
}

TEST(FullSnapshot, RecordLayout) {
    World world(hz(60), 5);
    world.tick = 300;
    world.nav.width = 2;
    world.nav.height = 1;
    world.nav.cells = {1, 0};
    world.nav.revision = 3;
    // Nothing needs registering, as this world has no entities.
    engine_ecs::snapshot::SnapshotRegistry registry;
    const Bytes bytes = *world.save_full(registry);
    engine_core::compact::Reader reader(bytes);
    auto snap = engine_sim::world::FullSnapshot::decode(reader);
    ASSERT_TRUE(snap.ok());
    EXPECT_TRUE(reader.at_end());
    // The ECS is stored as a byte list of its own inside the record, equal to what serialize_world
    // gives by itself.
    EXPECT_EQ(snap->world, *registry.serialize_world(world.ecs));
    EXPECT_EQ(snap->tick, 300u);
    EXPECT_EQ(snap->rng_state, world.rng_state);
    EXPECT_EQ(snap->rng_increment, world.rng_increment);
    EXPECT_EQ(snap->nav, world.nav);
    EXPECT_EQ(snap->seed, 5u);
    EXPECT_EQ(snap->tick_rate_hz, 60u);
    // The grid, seed and rate close the record.
    const Bytes tail{0x02, 0x01, 0x02, 0x01, 0x00, 0x03, 0x05, 0x3c};
    // Compared from the end, because the length of what comes before depends on the ECS bytes and
    // the generator's values. The last two bytes are the seed, 5, and the rate, 60.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - tail.size()));
}

TEST(FullSnapshot, LoadRefusals) {
    World world = played(5);
    auto registry = *demo::snapshot_registry(world.ecs);
    const Bytes good = *world.save_full(registry);
    engine_core::compact::Reader reader(good);
    // One good record serves as the base: several blocks below copy it, change a single part and
    // encode it again, so that a refusal can be traced to that change.
    const auto snap = *engine_sim::world::FullSnapshot::decode(reader);

    auto encode = [](const engine_sim::world::FullSnapshot& s) {
        engine_core::compact::Writer w;
        s.encode(w);
        return std::move(w).take();
    };

    {  // empty input
        Loader load;
        auto result = load.world.load_full(load.registry, Bytes{});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), engine_core::ErrorCode::InvalidArgument);
        EXPECT_EQ(result.error().message(),
                  "a full world snapshot is not valid compact binary: Hit the end of buffer, expected more data");
        EXPECT_EQ(load.world.tick, 0u);
    }
    {  // every cut is refused and leaves the world untouched
        // Starts at 0 and moves by 7 bytes to keep the number of loads small. Each cut gets a new
        // loader, so one attempt cannot influence the next.
        for (std::size_t cut = 0; cut < good.size(); cut += 7) {
            Loader load;
            ASSERT_FALSE(load.world.load_full(load.registry, std::span(good.data(), cut)).ok()) << cut;
            EXPECT_TRUE(load.world.ecs.live_entities().empty());
        }
    }
    {  // a world byte list claiming more than the input holds
        Bytes lying{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
        Loader load;
        EXPECT_FALSE(load.world.load_full(load.registry, lying).ok());
    }
    {  // an even increment is made odd; extra bytes are ignored
        auto even = snap;
        // PCG reaches its full period only with an odd increment, so the load sets the lowest bit:
        // 0x10 becomes 0x11.
        even.rng_increment = 0x10;
        Bytes bytes = encode(even);
        // The record says itself where it ends, so one more byte behind it is not an error.
        bytes.push_back(0xee);
        Loader load;
        ASSERT_TRUE(load.world.load_full(load.registry, bytes).ok());
        EXPECT_EQ(load.world.rng_increment, 0x11u);
    }
    {  // rate 0
        // The bytes decode well; it is the check of the rate that refuses them, hence an error
        // code of its own.
        auto zero = snap;
        zero.tick_rate_hz = 0;
        Loader load;
        auto result = load.world.load_full(load.registry, encode(zero));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), engine_core::ErrorCode::InvalidTickRate);
    }
    {  // a grid with fewer cells than its dimensions is taken as stored
        auto short_grid = snap;
        short_grid.nav = engine_sim::nav::NavGrid{};
        // The dimensions promise a million cells and two are stored. Cell 1000 lies directly below
        // cell 0, inside the dimensions but missing, so it cannot be reached. The scratch ends up
        // with two entries, which shows that stored cells and not dimensions decide how much
        // memory a search takes.
        short_grid.nav.width = 1000;
        short_grid.nav.height = 1000;
        short_grid.nav.cells = {1, 1};
        Loader load;
        ASSERT_TRUE(load.world.load_full(load.registry, encode(short_grid)).ok());
        std::vector<std::uint32_t> path;
        EXPECT_TRUE(engine_sim::nav::a_star(load.world.nav, load.world.scratch, 0, 1, path));
        EXPECT_FALSE(engine_sim::nav::a_star(load.world.nav, load.world.scratch, 0, 1000, path));
        EXPECT_EQ(load.world.scratch.g_cost.size(), 2u);
    }
}

TEST(FullSnapshot, AllocatorWithUnplacedLiveEntitiesIsRefused) {
    // A world snapshot whose allocator claims one more live entity than it places.
    World world(hz(60), 0);
    auto registry = *demo::snapshot_registry(world.ecs);
    demo::spawn_unit(world, 0, 1.0f, 1.0f);
    const Bytes inner = *registry.serialize_world(world.ecs);
    engine_core::compact::Reader inner_reader(inner);
    auto record = *engine_ecs::snapshot::WorldSnapshot::read_compact(inner_reader);
    // All three change together, so that the allocator still agrees with itself: one more
    // generation, one more alive flag and a live count to match. What gives it away is that no
    // entity in the record is placed under the new index.
    record.allocator.generations.push_back(0);
    record.allocator.alive.push_back(true);
    record.allocator.live += 1;
    engine_core::compact::Writer inner_writer;
    record.write_compact(inner_writer);

    engine_sim::world::FullSnapshot snap;
    snap.world = std::move(inner_writer).take();
    // The rate must be valid here, or the load could be refused for the rate and prove nothing
    // about the allocator.
    snap.tick_rate_hz = 60;
    engine_core::compact::Writer writer;
    snap.encode(writer);
    Loader load;
    EXPECT_FALSE(load.world.load_full(load.registry, writer.bytes()).ok());
}
