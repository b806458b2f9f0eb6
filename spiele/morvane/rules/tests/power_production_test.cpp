// Power balance, build permission, queueing, cancelling, step payment and the
// delivery of finished units.

#include <gtest/gtest.h>

#include <algorithm>

#include "spiele/morvane/rules/commands.hpp"
#include "spiele/morvane/rules/production.hpp"
#include "spiele/morvane/rules/tests/rules2_helpers.hpp"
#include "spiele/morvane/rules/tests/rules_fixture.hpp"

namespace morvane::testing {
namespace {

using systems::PowerBreakdown;

// The production queue sits on the same entity as the player's treasury, so treasury_of is the way
// to find it. Neither the lookup nor the component is checked here: a player without a treasury or
// without a queue must not be passed in. The result refers into the component store, so the tests
// call this again after each change and do not keep the reference.
const parts::ProductionQueue& queue_of(Match& m, PlayerId p) {
    return *m.ecs().get<parts::ProductionQueue>(systems::treasury_of(m.world, p)->first);
}

// PowerBreakdown holds supply, demand and the percentage supply * 100 / demand, rounded down: 100
// against 120 gives 83. Without demand there is nothing to divide by and the percentage is fixed
// at 200, even with no supply, while a lone Kaserne gets 0. The value is not capped at 200, since
// 100 against 20 gives 500; production limits it later when it derives its tempo.
TEST(PowerAndProduction, PowerBreakdownTable) {
    struct Case {
        std::vector<BuildingKind> kinds;
        PowerBreakdown want;
    };
    const std::vector<Case> cases{
        {{}, {0, 0, 200}},
        {{BuildingKind::Kraftwerk}, {100, 0, 200}},
        {{BuildingKind::Kaserne}, {0, 20, 0}},
        {{BuildingKind::Kraftwerk, BuildingKind::Kaserne}, {100, 20, 500}},
        {{BuildingKind::Kraftwerk, BuildingKind::Technikzentrum, BuildingKind::Kaserne}, {100, 120, 83}},
    };
    for (const Case& c : cases) {
        Match m = open_match(30, 30);
        std::uint32_t x = 0;
        // The buildings stand in one row with origins four columns apart, which keeps their
        // footprints from overlapping.
        for (const BuildingKind k : c.kinds) {
            m.add_building(0, k, m.tile(x, 0));
            x += 4;
        }
        m.add_building(1, BuildingKind::Raffinerie, m.tile(0, 20));  // another player's consumer counts not
        EXPECT_EQ(systems::power_breakdown(m.world, 0), c.want) << c.kinds.size();
        EXPECT_EQ(systems::power_supply(m.world, 0), c.want.percent);
    }
}

// The third argument tells whether the byte names a unit (true) or a building (false), because
// both enums share the same small numbers. The checks run before and after a Kaserne is added, to
// show that permission follows the buildings a player owns at the moment of asking.
TEST(PowerAndProduction, BuildPermission) {
    Match m = open_match(30, 30);
    EXPECT_TRUE(systems::darf_bauen(m.world, 0, false, parts::byte_of(BuildingKind::Kaserne)));
    EXPECT_FALSE(systems::darf_bauen(m.world, 0, false, parts::byte_of(BuildingKind::Waffenfabrik)));
    EXPECT_FALSE(systems::darf_bauen(m.world, 0, true, parts::byte_of(UnitKind::Schuetze)));
    // No producer and no prerequisite: the permission itself allows it (no verb queues one).
    EXPECT_TRUE(systems::darf_bauen(m.world, 0, true, parts::byte_of(UnitKind::Bauwagen)));
    m.add_building(0, BuildingKind::Kaserne, m.tile(0, 0));
    EXPECT_TRUE(systems::darf_bauen(m.world, 0, true, parts::byte_of(UnitKind::Schuetze)));
    // The Kaserne belongs to player 0, so it gives player 1 no right to the same unit.
    EXPECT_FALSE(systems::darf_bauen(m.world, 1, true, parts::byte_of(UnitKind::Schuetze)));
    EXPECT_FALSE(systems::darf_bauen(m.world, 0, true, parts::byte_of(UnitKind::SchwererPanzer)));
    // A byte outside the unit kinds must be answered with a plain no, as raw bytes can reach this
    // function.
    EXPECT_FALSE(systems::darf_bauen(m.world, 0, true, 99));
}

// The limit counts per post, not over the whole queue. Verb 4 queues a rifleman on post 1 and verb
// 8 a power plant on post 0. Of ten riflemen the tenth is turned away with the post as the event's
// value, yet the power plant ordered after it still fits. Both posts share one entries vector,
// hence the final size of 9 + 1 = 10.
TEST(PowerAndProduction, QueueLimitPerPost) {
    Match m = open_match(30, 30);
    m.run_commands({verb(0, 4, CommandTarget::None{})});
    EXPECT_EQ(values_of(m.log, "wrong-building"), (std::vector<std::uint64_t>{0}));
    m.add_building(0, BuildingKind::Kaserne, m.tile(0, 0));
    // Without this the event of the refused first order would stay in the log beside those of the
    // second batch.
    m.log.events.clear();
    std::vector<PlayerCommand> orders(10, verb(0, 4, CommandTarget::None{}));
    orders.push_back(verb(0, 8, CommandTarget::None{}));
    m.run_commands(orders);
    EXPECT_EQ(values_of(m.log, "queued").size(), 10u);  // nine riflemen and the power plant
    EXPECT_EQ(values_of(m.log, "queue-full"), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(queue_of(m, 0).entries.size(), 10u);
}

// A power plant lifts the percentage to 500, which gives tempo 100 and one step per tick, so 62
// steps take 62 ticks. Without one the percentage is 0 and the tempo falls to its floor of 25, so
// a step needs four ticks and the unit 62 * 4 = 248. The price is the same in both cases.
TEST(PowerAndProduction, TempoAndPaymentTable) {
    struct Case {
        bool power_plant;
        std::uint64_t ticks;
    };
    for (const Case c : {Case{true, 62}, Case{false, 248}}) {
        Match m = open_match(30, 30);
        m.add_building(0, BuildingKind::Kaserne, m.tile(0, 0));
        if (c.power_plant) m.add_building(0, BuildingKind::Kraftwerk, m.tile(5, 0));
        m.run_commands({verb(0, 4, CommandTarget::None{})});
        std::vector<std::uint32_t> credits;
        std::uint64_t ticks = 0;
        // front() is read once more after the tick that completes step 62, so the loop relies on
        // the finished entry staying queued until a later tick. The bound of 1000 ends the loop if
        // progress ever stops.
        while (queue_of(m, 0).entries.front().steps < 62 && ticks < 1000) {
            run_ticks(m.world, m.log, {systems::advance_production});
            credits.push_back(m.treasury(0).credits);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(m.treasury(0).credits, kStartCredits - 200);
        if (c.power_plant) {
            // After step n the total paid is 200 * n / 62, rounded down: 3, 6, 9, 12, 16. The
            // first four steps therefore cost 3 credits each and the fifth costs 4, which takes
            // the balance from 1500 to 1484.
            const std::vector<std::uint32_t> first(credits.begin(), credits.begin() + 5);
            EXPECT_EQ(first, (std::vector<std::uint32_t>{1497, 1494, 1491, 1488, 1484}));
        }
    }
}

TEST(PowerAndProduction, StallKeepsTheFractionAndResumes) {
    Match m = open_match(30, 30);
    m.add_building(0, BuildingKind::Kaserne, m.tile(0, 0));
    m.run_commands({verb(0, 4, CommandTarget::None{})});
    // Queueing itself costs nothing, as payment is made step by step. The purse can therefore be
    // emptied after the order and the entry stays in the queue.
    m.treasury_mut(0).credits = 0;
    run_ticks(m.world, m.log, {systems::advance_production}, 5);  // tempo 25: due on the 4th tick, unpaid
    // Three ticks bring the fraction to 75. The fourth would reach 100 and owe 3 credits, and with
    // an empty purse that tick changes nothing; the fifth meets the same state. If the fraction
    // grew during a stall, a player could save up progress without paying for it.
    EXPECT_EQ(queue_of(m, 0).entries.front().fraction, 75);
    EXPECT_EQ(queue_of(m, 0).entries.front().steps, 0u);
    // One tick is enough to resume, because the kept 75 plus 25 makes a whole step. It costs 3 of
    // the 10 credits and leaves a fraction of 0.
    m.treasury_mut(0).credits = 10;
    run_ticks(m.world, m.log, {systems::advance_production});
    EXPECT_EQ(queue_of(m, 0).entries.front().steps, 1u);
    EXPECT_EQ(queue_of(m, 0).entries.front().fraction, 0);
    EXPECT_EQ(m.treasury(0).credits, 7u);
}

// The refund is the amount paid so far, not the price. With the power plant each of the ten ticks
// makes a step, so 700 * 10 / 218 = 32 credits are paid and come back. The second take-back finds
// post 2 empty and is refused, and cell 4 names no post and is a wrong target. Neither of them
// moves any credits.
TEST(PowerAndProduction, CancelRefundsWhatWasPaid) {
    Match m = open_match(30, 30);
    m.add_building(0, BuildingKind::Kaserne, m.tile(0, 0));
    m.add_building(0, BuildingKind::Kraftwerk, m.tile(5, 0));
    m.run_commands({verb(0, 5, CommandTarget::None{})});
    run_ticks(m.world, m.log, {systems::advance_production}, 10);
    EXPECT_EQ(queue_of(m, 0).entries.front().paid, 700u * 10 / 218);
    m.run_commands({verb(0, 11, CommandTarget::Cell{2}), verb(0, 11, CommandTarget::Cell{2}),
                    verb(0, 11, CommandTarget::Cell{4})});
    EXPECT_EQ(m.treasury(0).credits, kStartCredits);
    EXPECT_EQ(values_of(m.log, "cancelled"), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(values_of(m.log, "refused"), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(values_of(m.log, "wrong-target"), (std::vector<std::uint64_t>{4}));
}

// A take-back that names a kind removes the newest order of the kind's post only
// when that order is of the kind, with a full refund; otherwise it is refused and
// nothing moves. A bare post, as earlier records hold it, still takes back
// whatever is newest. A cell that is neither is a wrong target, as every cell
// above the posts was.
TEST(PowerAndProduction, ATakeBackNamingAKindTakesOnlyAnOrderOfThatKind) {
    using parts::Bauart;
    const Bauart R = Bauart::building(BuildingKind::Raffinerie);
    const Bauart K = Bauart::building(BuildingKind::Kraftwerk);
    const Bauart S = Bauart::unit(UnitKind::Schuetze);
    const Bauart P = Bauart::unit(UnitKind::Panzer);
    // Each entry takes its post from the catalogue, so it agrees with the post that take_back_cell
    // puts into the cell. The paid amounts differ from kind to kind, which lets the refund show
    // exactly which entries were removed.
    const auto e = [](Bauart what, std::uint32_t paid) {
        return parts::QueueEntry{katalog::entry_of(what).post, what, 1, paid, 0};
    };
    const std::uint32_t r_cell = systems::take_back_cell(R);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> cells;
        std::vector<Bauart> left;
        std::uint32_t refunded;
        std::vector<std::string_view> words;
    };
    // Refunds follow from the start queue K 10, S 20, R 70, P 30, where K and R share post 0.
    // Naming R twice returns 70 once, because K is then the newest on that post; two bare zeros
    // return 70 and then 10. Subtracting 1 from the rifleman's cell changes its lowest byte from
    // post 1 to 0, so kind and post no longer match. A valid cell with an extra high bit is a
    // wrong target too, so the whole number has to match.
    const Case cases[] = {
        {"the newest is of the kind", {r_cell}, {K, S, P}, 70, {"cancelled"}},
        {"the newest is another kind", {systems::take_back_cell(K)}, {K, S, R, P}, 0, {"refused"}},
        {"one of each line",
         {systems::take_back_cell(S), systems::take_back_cell(P), r_cell},
         {K},
         70 + 20 + 30,
         {"cancelled", "cancelled", "cancelled"}},
        {"the second finds another kind",
         {r_cell, r_cell},
         {K, S, P},
         70,
         {"cancelled", "refused"}},
        {"a bare post takes any kind", {0, 0}, {S, P}, 70 + 10, {"cancelled", "cancelled"}},
        {"a kind on another post",
         {systems::take_back_cell(Bauart::unit(UnitKind::Schuetze)) - 1},
         {K, S, R, P},
         0,
         {"wrong-target"}},
        {"kinds no order can name",
         {0x100, (1u << 16) | (parts::byte_of(BuildingKind::Basis) << 8), 3u << 16,
          (1u << 24) | r_cell, (2u << 16) | (99u << 8) | 1},
         {K, S, R, P},
         0,
         {"wrong-target", "wrong-target", "wrong-target", "wrong-target", "wrong-target"}},
    };
    for (const Case& c : cases) {
        Match m = open_match(30, 30);
        const auto holder = systems::treasury_of(m.world, 0)->first;
        // The entries are written straight into the component, oldest first, without any payment.
        // Each refund therefore shows as credits above kStartCredits. The order matters: P is the
        // newest overall, but R is the newest on post 0.
        m.ecs().get_mut<parts::ProductionQueue>(holder)->entries = {e(K, 10), e(S, 20), e(R, 70),
                                                                    e(P, 30)};
        std::vector<PlayerCommand> commands;
        for (const std::uint32_t cell : c.cells)
            commands.push_back(verb(0, 11, CommandTarget::Cell{cell}));
        m.run_commands(commands);
        std::vector<Bauart> left;
        // The comparison covers order as well as content, so a removal from the middle has to
        // leave the remaining entries in their sequence.
        for (const parts::QueueEntry& entry : queue_of(m, 0).entries) left.push_back(entry.what);
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(m.treasury(0).credits, kStartCredits + c.refunded) << c.what;
        EXPECT_EQ(m.words(), c.words) << c.what;
    }
    // What each word carries: the post, or the whole cell of a wrong target.
    Match m = open_match(30, 30);
    // This match has an empty queue, so a well-formed cell is refused for lack of an order, while
    // a malformed one is rejected for its form.
    m.run_commands(
        {verb(0, 11, CommandTarget::Cell{r_cell}), verb(0, 11, CommandTarget::Cell{0x100})});
    EXPECT_EQ(values_of(m.log, "refused"), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(values_of(m.log, "wrong-target"), (std::vector<std::uint64_t>{0x100}));
    // Each kind a production verb queues has a cell of its own above the bare posts,
    // with its post in the lowest byte.
    std::vector<std::uint32_t> seen;
    for (std::uint16_t v = 1; v <= systems::kLastVerb; ++v) {
        const auto what = systems::queued_by_verb(v);
        // Verbs that queue nothing yield no kind and have no cell to check.
        if (!what) continue;
        const std::uint32_t cell = systems::take_back_cell(*what);
        // A cell of 0xff or less could be taken for a bare post, which would cancel whatever is
        // newest there instead of the named kind.
        EXPECT_GT(cell, 0xffu) << v;
        EXPECT_EQ(cell & 0xffu, katalog::entry_of(*what).post) << v;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), cell), 0) << v;
        seen.push_back(cell);
    }
    // The count guards against a loop that skips verbs unnoticed; it has to change when a verb
    // that queues a further kind is added.
    EXPECT_EQ(seen.size(), 14u);
}

// A finished rifleman at the head of post 1.
void finished_rifleman(Match& m, std::optional<std::uint32_t> rally = std::nullopt) {
    const auto holder = systems::treasury_of(m.world, 0)->first;
    auto* queue = m.ecs().get_mut<parts::ProductionQueue>(holder);
    // With 62 steps done and 200 credits paid the entry is complete, so the next run of
    // advance_production delivers it without further payment.
    queue->entries.push_back(parts::QueueEntry{1, parts::Bauart::unit(UnitKind::Schuetze), 62, 200, 0});
    queue->rally = rally;
}

// Both Kasernen could deliver. The one at (2, 2) is added last and still gets the job, so the
// smaller origin tile decides, not the order of creation. It covers columns and rows 2 to 3, and
// the unit appears just below it at (3, 4). A rally on the building takes precedence over the
// default rally of the queue.
TEST(PowerAndProduction, DeliveryAtTheSmallestOriginWithRallies) {
    struct Case {
        const char* name;
        std::optional<parts::Rally> rally;
        std::optional<std::uint32_t> default_rally;
        std::vector<std::string_view> words;
        std::optional<std::uint32_t> target;  // (column, row) as a tile of the 20-wide map
    };
    const std::uint32_t w = 20;
    // An offset of 1 means four tiles from the exit tile: (3, 4) becomes (7, 4). With -1 the
    // column would be -1, off the map, so the target falls back to the exit tile itself. The tile
    // rally (11, 11) lies inside the other Kaserne; the search around it meets (10, 10) and (11,
    // 10), also occupied, and then takes (12, 10).
    const std::vector<Case> cases{
        {"no rally", std::nullopt, std::nullopt, {"trained"}, std::nullopt},
        {"default rally", std::nullopt, 9 * w + 9, {"trained", "ordered"}, 9 * w + 9},
        {"building tile", parts::Rally::at_tile(1 * w + 15), 9 * w + 9, {"trained", "ordered"}, 1 * w + 15},
        {"building offset", parts::Rally::offset(1, 0), std::nullopt, {"trained", "ordered"}, 4 * w + 7},
        {"offset off the map", parts::Rally::offset(-1, 0), std::nullopt, {"trained", "ordered"}, 4 * w + 3},
        {"blocked tile rally", parts::Rally::at_tile(11 * w + 11), std::nullopt, {"trained", "ordered"},
         10 * w + 12},
    };
    for (const Case& c : cases) {
        Match m = open_match(w, 20);
        m.add_building(0, BuildingKind::Kaserne, m.tile(10, 10));
        const EntityId near = m.add_building(0, BuildingKind::Kaserne, m.tile(2, 2));
        if (c.rally) engine_core::expect(m.ecs().insert(near, *c.rally), "rally");
        finished_rifleman(m, c.default_rally);
        run_ticks(m.world, m.log, {systems::advance_production});
        EXPECT_EQ(m.words(), c.words) << c.name;
        // The first event has to be the delivery, since the unit's id is taken from it; a
        // following "ordered" event reports the rally.
        const EntityId unit = *m.log.events.front().entity;
        EXPECT_EQ(*m.ecs().get<parts::Position>(unit), (parts::Position{3.0f, 4.0f})) << c.name;
        const parts::Order order = *m.ecs().get<parts::Order>(unit);
        EXPECT_EQ(order, c.target ? parts::Order::move_to(*c.target) : parts::Order::idle()) << c.name;
        EXPECT_TRUE(queue_of(m, 0).entries.empty()) << c.name;
    }
}

// A Kaserne does not deliver an Ernter, so the finished and fully paid entry stays at the head of
// post 2 and no event is logged. It is neither dropped nor refunded.
TEST(PowerAndProduction, FinishedUnitWithoutProducerBlocksItsPost) {
    Match m = open_match(30, 30);
    m.add_building(0, BuildingKind::Kaserne, m.tile(0, 0));
    const auto holder = systems::treasury_of(m.world, 0)->first;
    auto* queue = m.ecs().get_mut<parts::ProductionQueue>(holder);
    queue->entries.push_back(parts::QueueEntry{2, parts::Bauart::unit(UnitKind::Ernter), 281, 900, 0});
    queue->entries.push_back(parts::QueueEntry{2, parts::Bauart::unit(UnitKind::Panzer), 0, 0, 0});
    run_ticks(m.world, m.log, {systems::advance_production}, 3);
    EXPECT_EQ(queue_of(m, 0).entries.size(), 2u);
    EXPECT_EQ(queue_of(m, 0).entries[1].steps, 0u);
    EXPECT_TRUE(m.log.events.empty());
}

// Verb 9 places the finished building of post 0 on the given cell. A refusal must leave the entry
// in the queue, because the last of the four attempts still builds from the same entry; only
// success removes it.
TEST(PowerAndProduction, PlacingTheReadyBuilding) {
    Match m = match_from_map({"000000000000000000000000000000", "000000000000000000000000000004",
                              "000000000000000000000000000000", "000000000000000000000000000000"});
    m.add_building(0, BuildingKind::Basis, m.tile(0, 0));
    m.run_commands({verb(0, 9, CommandTarget::Cell{m.tile(5, 0)})});
    const auto holder = systems::treasury_of(m.world, 0)->first;
    m.ecs().get_mut<parts::ProductionQueue>(holder)->entries.push_back(
        parts::QueueEntry{0, parts::Bauart::building(BuildingKind::Geschuetzturm), 272, 600, 0});
    // The order of the checks shows in the first cell: (29, 1) is both far away and on the tile
    // marked 4, and the ground is what gets reported. (20, 0) has usable ground but is too far
    // from the Basis, (1, 1) lies under the Basis, and (6, 1) is free and near enough.
    m.run_commands({verb(0, 9, CommandTarget::Cell{m.tile(29, 1)}), verb(0, 9, CommandTarget::Cell{m.tile(20, 0)}),
                    verb(0, 9, CommandTarget::Cell{m.tile(1, 1)}), verb(0, 9, CommandTarget::Cell{m.tile(6, 1)})});
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"nothing-ready", "refused-ground", "refused-too-far",
                                                        "refused-ground", "built"}));
    EXPECT_TRUE(queue_of(m, 0).entries.empty());
}

}  // namespace
}  // namespace morvane::testing
