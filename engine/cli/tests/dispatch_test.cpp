/*
 * Checks how command-line words become computer seats and snapshot steps, and which error is given
 * when a build carries no game. The two parsers are driven by tables of accepted and refused
 * words, and refusals are compared by their exact message. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "engine/cli/entry.hpp"

namespace {

using namespace engine_cli::entry;
using engine_core::ErrorCode;

// A seat is a player number, optionally followed by a colon and a level. A missing level gives 1,
// as "2" shows, and levels may be written as a number from 0 to 2 or as a lower-case word. Player
// numbers have to fit 8 bits: 255 passes, 256 does not.
TEST(Dispatch, ComputerSeats) {
    struct Case {
        const char* value;
        int player;
        int level;
    };
    const Case good[] = {{"1:hard", 1, 2}, {"2", 2, 1}, {"+1", 1, 1}, {"007:0", 7, 0},
                         {"3:leicht", 3, 0}, {"4:medium", 4, 1}, {"255:schwer", 255, 2}};
    for (const Case& c : good) {
        auto seats = read_computer_seats({c.value});
        ASSERT_TRUE(seats.ok()) << c.value;
        EXPECT_EQ(seats->players, std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.player)}) << c.value;
        EXPECT_EQ(seats->levels, std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.level)}) << c.value;
    }
    struct Bad {
        const char* value;
        const char* message;
    };
    // "1:2:0" is split at the first colon, leaving "2:0" as the level. "x:foo" is wrong on both
    // sides yet reports the level, so the level is checked before the player number.
    const Bad bad[] = {
        {"1:3", "unknown difficulty \"3\", expected leicht, mittel or schwer"},
        {"1:Schwer", "unknown difficulty \"Schwer\", expected leicht, mittel or schwer"},
        {"1:", "unknown difficulty \"\", expected leicht, mittel or schwer"},
        {"x:foo", "unknown difficulty \"foo\", expected leicht, mittel or schwer"},
        {"1:2:0", "unknown difficulty \"2:0\", expected leicht, mittel or schwer"},
        {"256", "--computer wants a player number, not \"256\""},
        {"-1", "--computer wants a player number, not \"-1\""},
        {":2", "--computer wants a player number, not \"\""},
        {"+", "--computer wants a player number, not \"+\""},
    };
    for (const Bad& b : bad) {
        // The valid "1" in front shows that one bad entry fails the whole list.
        auto seats = read_computer_seats({"1", b.value});
        ASSERT_FALSE(seats.ok()) << b.value;
        EXPECT_EQ(seats.error().code(), ErrorCode::InvalidArgument);
        EXPECT_EQ(seats.error().message(), b.message);
    }
    auto two = read_computer_seats({"1", "2:schwer"});
    ASSERT_TRUE(two.ok());
    // Both lists run in parallel: entry i of `levels` belongs to entry i of `players`.
    EXPECT_EQ(two->players, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(two->levels, (std::vector<std::uint8_t>{1, 2}));
}

TEST(Dispatch, GameMissingWording) {
    auto game = require_game(nullptr);
    ASSERT_FALSE(game.ok());
    EXPECT_EQ(game.error().code(), ErrorCode::GameMissing);
    EXPECT_EQ(game.error().message(), "this build carries no game, so there is no match to play");
    EXPECT_EQ(game.error().hint(), "pass a subcommand, or run a game's own binary such as morvane");
}

}  // namespace

#include "engine/cli/cmd_play.hpp"

namespace {

TEST(PlaySnapshots, ParseList) {
    using engine_cli::cmd_play::parse_snapshots;
    EXPECT_EQ(parse_snapshots("").value(), std::vector<std::uint64_t>{});
    // Blanks around a number and empty pieces are skipped, and the result is sorted without
    // duplicates: 10, 0, 10 becomes 0, 10.
    EXPECT_EQ(parse_snapshots(" 10 , 0,10,,").value(), (std::vector<std::uint64_t>{0, 10}));
    EXPECT_EQ(parse_snapshots("+5").value(), std::vector<std::uint64_t>{5});
    // The largest 64-bit value is still accepted; one more is refused as too large in the table
    // below.
    EXPECT_EQ(parse_snapshots("18446744073709551615").value(), std::vector<std::uint64_t>{18446744073709551615u});
    struct Bad {
        const char* text;
        const char* message;
    };
    // Messages quote only the offending piece, trimmed: "1, x" names "x". A quote mark inside the
    // piece is escaped.
    const Bad bad[] = {
        {"-1", "--snapshot takes step numbers separated by commas, but \"-1\" is not one: invalid digit found in string"},
        {"1, x", "--snapshot takes step numbers separated by commas, but \"x\" is not one: invalid digit found in string"},
        {"+", "--snapshot takes step numbers separated by commas, but \"+\" is not one: invalid digit found in string"},
        {"18446744073709551616", "--snapshot takes step numbers separated by commas, but \"18446744073709551616\" is "
                                 "not one: number too large to fit in target type"},
        {"a\"b", "--snapshot takes step numbers separated by commas, but \"a\\\"b\" is not one: invalid digit found in "
                 "string"},
    };
    for (const Bad& b : bad) {
        auto steps = parse_snapshots(b.text);
        ASSERT_FALSE(steps.ok()) << b.text;
        EXPECT_EQ(steps.error().message(), b.message);
        EXPECT_EQ(steps.error().hint(), "for example: --snapshot 0,10,120");
    }
}

}  // namespace
