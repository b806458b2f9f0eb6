// The match tool played with the real game: limits, seats, maps, recordings and reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/cli/cmd_match.hpp"
#include "match_fixture.hpp"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;
using engine_cli::cmd_match::MatchRequest;
using engine_core::ErrorCode;

// Most tests fill a MatchRequest through request() and hand it either to play(), for a report
// whose fields can be read, or to the local run(), for the outcome together with the printed text.
// Tests that need a map or a recording write it into a TempDir, which lasts as long as the test's
// scope. The route test starts one level higher, from seat texts as given on the command line, and
// the last test puts in a game with faulty side rows.
struct TempDir {
    fs::path path;
    TempDir() {
        // The running test's name is part of the path, so two tests do not share a directory.
        // current_test_info() is null outside a running test, so a TempDir must be made inside
        // one.
        path = fs::temp_directory_path() / ("morvane-match-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an earlier run under the same name would mix with the new ones, so the
        // directory starts empty.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& text) const {
        // The stream is a temporary and closes at the end of this statement, so the text is in the
        // file before the path is returned.
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
};

// Everything not set here keeps its MatchRequest default, which means no computer seats and the
// built-in map. The game pointer refers to the shared object, which is never deleted.
MatchRequest request(std::uint64_t max_ticks) {
    MatchRequest r;
    r.game = &shared_game();
    r.max_ticks = max_ticks;
    return r;
}

struct Printed {
    engine_cli::entry::Outcome outcome;
    std::string out;
};

// Error text is collected but not handed on; tests read the refusal from the outcome and use the
// printed text to see that nothing was reported.
Printed run(const MatchRequest& r) {
    std::ostringstream out;
    std::ostringstream err;
    auto outcome = engine_cli::cmd_match::run(r, engine_cli::entry::Io{out, err});
    return Printed{std::move(outcome), out.str()};
}

TEST(MatchTool, ZeroStepsReportsTheBuiltWorldAsRunning) {
    Printed p = run(request(0));
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.error().to_text();
    EXPECT_FALSE(*p.outcome);
    EXPECT_EQ(p.out,
              "Operation Morvane on <built in> morvane-96x96-2p-seed481516: running after 0 of at most 0 steps; "
              "0 events, 0 dropped; 0 of 0 recorded orders used, 0 from the computer\n");
    auto report = engine_cli::cmd_match::play(request(0));
    ASSERT_TRUE(report.ok());
    // Each side opens with three units and one building, which makes eight; the other four
    // entities belong to neither side's strength.
    EXPECT_EQ(report->entities_at_end, 12u);
    EXPECT_EQ(report->seed, "0x0000000000000001");
}

TEST(MatchTool, WithoutSeatsNothingHappens) {
    // There are neither computer seats nor a recording, so no orders arrive and 600 steps must
    // leave the opening strength and credits untouched.
    auto report = engine_cli::cmd_match::play(request(600));
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report->ticks, 600u);
    EXPECT_EQ(report->events, 0u);
    ASSERT_EQ(report->sides.size(), 2u);
    for (const auto& side : report->sides) {
        EXPECT_EQ(side.tallies[0], (std::pair<std::string, std::int64_t>{"units", 3}));
        EXPECT_EQ(side.tallies[1], (std::pair<std::string, std::int64_t>{"buildings", 1}));
        EXPECT_EQ(side.tallies[2], (std::pair<std::string, std::int64_t>{"credits", 1500}));
    }
}

TEST(MatchTool, ComputerMatchIsRepeatable) {
    MatchRequest r = request(900);
    r.computers = {0, 1};
    r.levels = {2, 2};
    r.json = true;
    Printed first = run(r);
    Printed second = run(r);
    ASSERT_TRUE(first.outcome.ok());
    // The whole JSON text is compared, so a value that changes from run to run, such as a time of
    // day, would break this.
    EXPECT_EQ(first.out, second.out);
    // The field must be present before its value means anything: if it were renamed, the next
    // check for a zero would pass without having tested a thing.
    EXPECT_NE(first.out.find("\"commands_from_computer\":"), std::string::npos);
    EXPECT_EQ(first.out.find("\"commands_from_computer\":0,"), std::string::npos) << first.out;
}

TEST(MatchTool, Refusals) {
    TempDir dir;
    // The map is 10 tiles wide and 8 high and reads without error; it is refused only because it
    // names one start.
    const std::vector<std::string> open(8, std::string(10, '0'));
    const fs::path one_start = dir.write("eins.map", map_text(open, {11}));

    MatchRequest too_long = request(1'000'000'001);
    too_long.map = dir.path / "missing.map";  // the limit is checked before the map is read
    // The different levels do not make the two entries different seats.
    MatchRequest twice = request(10);
    twice.computers = {1, 1};
    twice.levels = {1, 2};
    MatchRequest lonely = request(10);
    lonely.map = one_start;
    // The built-in map seats players 0 and 1: a computer named for any other seat
    // would play nobody.
    MatchRequest third = request(10);
    third.computers = {2};
    third.levels = {1};
    MatchRequest last = request(10);
    // Seat 0 is valid, so this shows that a good first entry does not let a bad later one through.
    last.computers = {0, 255};
    last.levels = {1, 1};
    const std::string built_in =
        "a match of Operation Morvane on <built in> morvane-96x96-2p-seed481516";
    struct Case {
        const char* what;
        const MatchRequest* r;
        ErrorCode code;
        std::string message;
    };
    // The cases hold pointers to the requests above, and messages are compared in full, so a
    // change of wording in the tool has to be made here too.
    for (const Case& c :
         {Case{"limit", &too_long, ErrorCode::InvalidArgument,
               "a match bounded at 1000000001 steps is outside the accepted range 0..=1000000000; "
               "that many steps would never finish"},
          Case{"seat twice", &twice, ErrorCode::InvalidArgument,
               "--computer names player 1 twice; each computer player takes one seat"},
          Case{"one start", &lonely, ErrorCode::MapNotPlayable,
               "this map names 1 start positions and a match needs 2"},
          Case{"a third seat", &third, ErrorCode::InvalidArgument,
               "--computer names player 2, but " + built_in + " seats 2 players, numbered from 0"},
          Case{"seat 255", &last, ErrorCode::InvalidArgument,
               "--computer names player 255, but " + built_in +
                   " seats 2 players, numbered from 0"}}) {
        Printed p = run(*c.r);
        // The test must stop here if the run succeeded, because the next lines read the error.
        ASSERT_FALSE(p.outcome.ok()) << c.what;
        EXPECT_EQ(p.outcome.error().code(), c.code) << c.what;
        EXPECT_EQ(p.outcome.error().message(), c.message) << c.what;
        EXPECT_EQ(p.out, "") << c.what;
    }
}

TEST(MatchTool, RecordingOrdersAreApplied) {
    TempDir dir;
    // Player 0 moves its first rifleman (entity 5) at step 2; a record beyond the last step is never used.
    const fs::path input = dir.write(
        "orders.jsonl",
        "{\"tick\":2,\"player\":0,\"command\":{\"kind\":\"move_to\",\"entity\":[5,0],\"x\":60,\"y\":20}}\n"
        "{\"tick\":500,\"player\":0,\"command\":{\"kind\":\"stop\",\"entity\":[5,0]}}\n");
    MatchRequest with = request(120);
    with.input = input;
    auto played = engine_cli::cmd_match::play(with);
    ASSERT_TRUE(played.ok()) << played.error().to_text();
    EXPECT_EQ(played->commands_in_recording, 2u);
    EXPECT_EQ(played->commands_from_recording, 1u);
    // The same match without the recording is the yardstick: a different checksum shows that the
    // order changed the world and was not merely counted.
    auto plain = engine_cli::cmd_match::play(request(120));
    ASSERT_TRUE(plain.ok());
    EXPECT_NE(played->checksum, plain->checksum);
}

TEST(MatchTool, HardComputersDecideTheBuiltInMatch) {
    // Two equal computer players on the built-in map, whose starts see the same ground:
    // each match is won, and handing the starts round hands the win to the other player.
    for (std::uint64_t seed = 2; seed <= 4; ++seed) {
        // Index 0 holds the winner with the usual starts, index 1 the winner with swapped starts.
        std::optional<std::uint8_t> winners[2];
        for (bool swap : {false, true}) {
            MatchRequest r = request(36000);
            r.computers = {0, 1};
            r.levels = {2, 2};
            r.seed = seed;
            r.swap_starts = swap;
            auto played = engine_cli::cmd_match::play(r);
            ASSERT_TRUE(played.ok()) << played.error().to_text();
            EXPECT_EQ(played->ended, "won") << "seed " << seed << (swap ? " swapped" : "");
            EXPECT_LT(played->ticks, 36000u);
            if (played->winner) winners[swap ? 1 : 0] = static_cast<std::uint8_t>(*played->winner);
        }
        // An unset winner would make the dereference below invalid, so the test stops here first.
        ASSERT_TRUE(winners[0] && winners[1]);
        EXPECT_NE(*winners[0], *winners[1]) << "seed " << seed;
    }
}

TEST(MatchTool, RouteReadsTheComputerSeats) {
    std::ostringstream out;
    std::ostringstream err;
    engine_cli::entry::Io io{out, err};
    engine_cli::entry::Commands::Match seats;
    seats.max_ticks = 0;
    // One seat names its level and the other leaves it out; both forms must be accepted.
    seats.computer = {"0:schwer", "1"};
    auto played = engine_cli::routes::run(std::move(seats), &shared_game(), true, io);
    ASSERT_TRUE(played.ok()) << played.error().to_text();
    EXPECT_FALSE(*played);
    EXPECT_NE(out.str().find("\"entities_at_end\":12,"), std::string::npos) << out.str();

    engine_cli::entry::Commands::Match twice;
    // Seat 1 is written in two forms, and they still count as the same seat named twice.
    twice.computer = {"1", "1:leicht"};
    auto refused = engine_cli::routes::run(std::move(twice), &shared_game(), false, io);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), ErrorCode::InvalidArgument);
}

// A game that hands back its side rows in the wrong order.
class SwappedSides : public game::Morvane {
public:
    // The rows keep their own player numbers and only change places, so row 0 now says player 1.
    // The swap relies on the base class returning at least two rows.
    std::vector<engine_app::game::SideReport> sides(const engine_app::game::World& world) override {
        auto rows = game::Morvane::sides(world);
        std::swap(rows[0], rows[1]);
        return rows;
    }
};

TEST(MatchTool, SideRowsOutOfOrderFailAfterThePlay) {
    static SwappedSides* swapped = new SwappedSides();
    MatchRequest r = request(5);
    r.game = swapped;
    Printed p = run(r);
    ASSERT_FALSE(p.outcome.ok());
    EXPECT_EQ(p.outcome.error().message(),
              "Operation Morvane reported side row 0 for player 1; the rows are read by position wherever two "
              "reports are compared");
    EXPECT_EQ(p.out, "");
}

}  // namespace
}  // namespace morvane::testing
