// Runs the `engine` executable on a demo scene and checks the identities between
// its simulation tools.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_process.hpp"

namespace {

namespace fs = std::filesystem;

using engine_cli_test::Exec;

// The tools run on the skirmish demo scene in a scratch directory.
class EngineTool : public engine_cli_test::EngineProcess {};

// Reaches step 600 by four routes, a direct run, a played match, a recipe snapshot and a full
// snapshot, and expects the same checksum from each. A difference means that the simulation is not
// deterministic or that a snapshot loses state.
TEST_F(EngineTool, CheckpointIdentities) {
    Exec state = engine({"state", "--scene", "demo.ron", "--tick", "600"});
    ASSERT_EQ(state.code, 0) << state.err;
    std::string checksum = state.json()["checksum"];
    // The output of "state" is the same text with and without --json.
    EXPECT_EQ(engine({"state", "--scene", "demo.ron", "--tick", "600", "--json"}).out, state.out);

    Exec play = engine({"play", "--scene", "demo.ron", "--ticks", "600", "--json"});
    ASSERT_EQ(play.code, 0) << play.err;
    EXPECT_EQ(play.json()["final_checksum"], checksum);
    // Seven fits checkpoints at step 0 and after every 100 steps: 0, 100, 200, 300, 400, 500 and
    // 600.
    EXPECT_EQ(play.json()["checkpoints"], 7);

    // The test has not made the folder "snap" itself. Loading then runs 300 further steps on top
    // of the 300 saved, which gives the tick 600 checked below.
    ASSERT_EQ(engine({"save", "--scene", "demo.ron", "--tick", "300", "--out", "snap/recipe.json"}).code, 0);
    Exec recipe = engine({"load", "--snapshot", "snap/recipe.json", "--ticks", "300", "--json"});
    ASSERT_EQ(recipe.code, 0) << recipe.err;
    EXPECT_EQ(recipe.json()["checksum"], checksum);
    EXPECT_EQ(recipe.json()["tick"], 600);

    Exec saved = engine({"save", "--scene", "demo.ron", "--tick", "300", "--out", "a.bin", "--full", "--json"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.json()["kind"], "full");
    // A second process must write identical bytes, so nothing that varies between runs may get
    // into a full snapshot.
    ASSERT_EQ(engine({"save", "--scene", "demo.ron", "--tick", "300", "--out", "b.bin", "--full"}).code, 0);
    EXPECT_EQ(read("a.bin"), read("b.bin"));
    // The input path names a file this test never creates, yet the load must succeed and go on
    // from step 300.
    Exec full = engine({"load", "--snapshot", "a.bin", "--full", "--ticks", "300", "--input", "nowhere", "--json"});
    ASSERT_EQ(full.code, 0) << full.err;
    EXPECT_EQ(full.json()["checksum"], checksum);
    EXPECT_EQ(full.json()["resumed_at"], 300);

    // The two snapshot kinds are not interchangeable: a recipe read as full and a full one read as
    // a recipe both end with code 1.
    Exec bad_full = engine({"load", "--snapshot", "snap/recipe.json", "--full"});
    EXPECT_EQ(bad_full.code, 1);
    Exec bad_recipe = engine({"load", "--snapshot", "a.bin"});
    EXPECT_EQ(bad_recipe.code, 1);
}

TEST_F(EngineTool, ReplayProvesAndRefuses) {
    // The blank line between the commands must be tolerated. The second command lies at step 700,
    // past the 250 steps played, to bring out the warning checked below.
    write("rec/in.jsonl",
          "{\"tick\":3,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":1.5,\"y\":-2}}\n\n"
          "{\"tick\":700,\"player\":1,\"command\":{\"kind\":\"spawn_unit\",\"x\":0,\"y\":0}}\n");
    // The snapshot list is untidy on purpose: spaces, a repeated 10, the wrong order and empty
    // items. It must come out as steps 0 and 10, once each and in rising order.
    Exec play = engine({"play", "--scene", "demo.ron", "--ticks", "250", "--input", "rec/in.jsonl", "--record",
                        "out/run.json", "--snapshot", " 10, 0,10,,", "--snapshot-dir", "snaps"});
    ASSERT_EQ(play.code, 0) << play.err;
    EXPECT_NE(play.out.find("played: skirmish for 250 steps, checksum 0x"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("snapshot: snaps/tick-000000.json\nsnapshot: snaps/tick-000010.json\n"), std::string::npos);
    EXPECT_EQ(play.err,
              "warning: the recording holds a command at step 700, at or beyond this run's 250 steps; it was never "
              "applied\n");
    // A snapshot taken during play must equal what "state" prints for the same step and input.
    EXPECT_EQ(read("snaps/tick-000010.json"),
              engine({"state", "--scene", "demo.ron", "--tick", "10", "--input", "rec/in.jsonl"}).out);
    std::string record = read("out/run.json");
    // The input path is stored relative to the record's own folder: from "out", the file is at
    // "../rec/in.jsonl".
    EXPECT_NE(record.find("\"input\": \"../rec/in.jsonl\""), std::string::npos) << record;

    Exec replay = engine({"replay", "--record", "out/run.json", "--json", "--require-distinct", "2"});
    ASSERT_EQ(replay.code, 0) << replay.out << replay.err;
    EXPECT_EQ(replay.json()["status"], "identical");
    // Four fits steps 0, 100 and 200 plus the end of the run at 250.
    EXPECT_EQ(replay.json()["checkpoints"], 4);
    EXPECT_EQ(replay.json()["record"], "out/run.json");

    // Four checkpoints cannot hold 99 distinct checksums, so the same record that passed with 2
    // now fails.
    EXPECT_EQ(engine({"replay", "--record", "out/run.json", "--require-distinct", "99"}).code, 1);
    Exec wrong_seed = engine({"replay", "--record", "out/run.json", "--seed", "8"});
    EXPECT_NE(wrong_seed.err.find("but seed 0x0000000000000008 was asked for"), std::string::npos) << wrong_seed.err;

    // Change the checksum of the checkpoint at step 200.
    std::size_t at = record.find("\"tick\": 200");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 15 characters long, so this lands on the first hex digit after "0x". It
    // relies on the checksum following the tick within a checkpoint.
    std::size_t sum = record.find("\"checksum\": \"0x", at) + 15;
    // Swaps in another valid digit of the same length, so the record still parses and only the
    // comparison can fail.
    record[sum] = record[sum] == '0' ? '1' : '0';
    write("out/bad.json", record);
    Exec mismatch = engine({"replay", "--record", "out/bad.json", "--json"});
    EXPECT_EQ(mismatch.code, 1);
    auto error = mismatch.json();
    EXPECT_EQ(error["code"], "REPLAY_MISMATCH");
    // The message must name step 200, the checkpoint that was changed, and not merely report that
    // the runs differ.
    EXPECT_EQ(std::string(error["message"]).rfind("at step 200 the record expects checksum 0x", 0), 0u) << error;
}

TEST_F(EngineTool, RefusalsAndMissingPieces) {
    // One past the upper limit, which itself is still accepted according to the message.
    Exec beyond = engine({"state", "--scene", "demo.ron", "--tick", "1000000001"});
    EXPECT_EQ(beyond.code, 1);
    EXPECT_EQ(beyond.err,
              "[INVALID_ARGUMENT] --tick 1000000001 is beyond the accepted range 0..=1000000000 (check the value for a "
              "typo; a run this long was never intended)\n");
    // No --ticks is given, so this also pins the default length of 600 steps.
    Exec late_snapshot = engine({"play", "--scene", "demo.ron", "--snapshot", "700"});
    EXPECT_NE(late_snapshot.err.find("a snapshot was asked for at step 700, but the run is only 600 steps long"),
              std::string::npos);
    Exec bad_list = engine({"play", "--scene", "demo.ron", "--snapshot", "1,x"});
    EXPECT_NE(bad_list.err.find("--snapshot takes step numbers separated by commas, but \"x\" is not one: invalid "
                                "digit found in string"),
              std::string::npos)
        << bad_list.err;

    // A scene that names a game instead of a demo. "state" and "play" refuse it for different
    // reasons, so each has its own error code.
    write("game.ron", "(format: 1, name: \"g\", simulation: Some((game: \"Operation Morvane\", seed: 1, rate_hz: 60)))\n");
    Exec state_game = engine({"state", "--scene", "game.ron"});
    EXPECT_NE(state_game.err.find("[SCENE_INVALID] this scene names the game \"Operation Morvane\", and this command "
                                  "runs built in demos (known demos: skirmish)"),
              std::string::npos)
        << state_game.err;
    Exec play_game = engine({"play", "--scene", "game.ron"});
    EXPECT_NE(play_game.err.find("[GAME_MISSING] this build carries no game, so there is no match to play"),
              std::string::npos);
    // The capital S is the point: demo names are matched by case, and "Skirmish" is not
    // "skirmish".
    write("other.ron", "(format: 1, name: \"o\", simulation: Some((demo: \"Skirmish\", seed: 1, rate_hz: 60)))\n");
    EXPECT_EQ(engine({"save", "--scene", "other.ron", "--out", "x.json"}).err,
              "[ASSET_MISSING] unknown scenario: Skirmish (known scenarios: skirmish)\n");

    // With --json the error goes to standard output and standard error stays empty, so a caller
    // has one stream to parse.
    Exec profile = engine({"profile", "--json", "--width", "0"});
    EXPECT_EQ(profile.code, 1);
    EXPECT_NE(profile.out.find("INVALID_DIMENSIONS"), std::string::npos) << profile.out;
    EXPECT_TRUE(profile.err.empty());
    // An unknown command ends with code 2, apart from the 1 of a command that was understood but
    // refused.
    EXPECT_EQ(engine({"bogus"}).code, 2);
    EXPECT_EQ(engine({"help", "state"}).code, 0);
}

}  // namespace
