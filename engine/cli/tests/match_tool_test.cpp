// The match report's forms and the event tally; matches with a real game are
// played in the game's own tests.
#include <gtest/gtest.h>

#include "engine/cli/cmd_match.hpp"

namespace {

using engine_cli::cmd_match::MatchReport;

// Gives both form tests the same match, still running after its 10 steps. The winner and the
// dropped count are left unset here, so the expected texts show how their defaults print: no
// winner in prose, null and 0 in JSON. The credits tally is -1 so that a negative number passes
// through too.
MatchReport report() {
    MatchReport r;
    r.game = "Spiel";
    r.map = "<built in> karte";
    r.seed = "0x0000000000000001";
    r.tick_rate_hz = 60;
    r.ended = "running";
    r.ticks = 10;
    r.max_ticks = 10;
    r.checksum = "0x0000000000000002";
    r.entity_checksum = "0x0000000000000003";
    r.entities_at_end = 4;
    r.events = 5;
    r.commands_from_recording = 1;
    r.commands_in_recording = 2;
    r.commands_from_computer = 3;
    r.event_counts = {{"fired", 4}, {"built", 1}};
    r.sides = {{0, 2, {{"units", 1}, {"credits", -1}}}};
    return r;
}

TEST(MatchReportForms, ProseNamesTheEndAndWinner) {
    struct Case {
        const char* ended;
        std::optional<std::uint8_t> winner;
        const char* third;
    };
    // Only the won case carries a winner, and its number is printed as stored: player 1 gives "won
    // by player 1", with nothing added for counting from one.
    for (const Case& c : {Case{"running", std::nullopt, "running"}, Case{"won", std::uint8_t{1}, "won by player 1"},
                          Case{"drawn", std::nullopt, "drawn"}}) {
        MatchReport r = report();
        r.ended = c.ended;
        r.winner = c.winner;
        EXPECT_EQ(engine_cli::cmd_match::to_prose(r), std::string("Spiel on <built in> karte: ") + c.third +
                                                          " after 10 of at most 10 steps; 5 events, 0 dropped; "
                                                          "1 of 2 recorded orders used, 3 from the computer\n");
    }
}

TEST(MatchReportForms, JsonKeepsTheFieldOrder) {
    // The whole string is compared, so moving a field breaks this test even if the values stay
    // right. Pairs such as fired and 4 become two-element arrays, which keeps their order.
    EXPECT_EQ(engine_cli::cmd_match::to_json(report()),
              R"({"game":"Spiel","map":"<built in> karte","seed":"0x0000000000000001","tick_rate_hz":60,)"
              R"("ended":"running","winner":null,"ticks":10,"max_ticks":10,"checksum":"0x0000000000000002",)"
              R"("entity_checksum":"0x0000000000000003","entities_at_end":4,"events":5,"events_dropped":0,)"
              R"("commands_from_recording":1,"commands_in_recording":2,"commands_from_computer":3,)"
              R"("event_counts":[["fired",4],["built",1]],)"
              R"("sides":[{"player":0,"alive_at_end":2,"tallies":[["units",1],["credits",-1]]}]})");
}

TEST(MatchReportForms, CountsFollowFirstAppearance) {
    // The log has room for three events, and four are pushed.
    engine_sim::events::EventLog log{{}, 3, 0, 0};
    for (const char* kind : {"hit", "fired", "hit", "built"}) log.push(kind, std::nullopt, std::nullopt, std::nullopt, 0);
    // The fourth event was refused by the full log, so its kind never appears.
    EXPECT_EQ(log.dropped, 1u);
    // Sorting by name would put fired before hit, so this order can only come from the log.
    EXPECT_EQ(engine_cli::cmd_match::counts_of(log),
              (std::vector<std::pair<std::string, std::uint64_t>>{{"hit", 2}, {"fired", 1}}));
}

}  // namespace
