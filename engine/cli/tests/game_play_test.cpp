// The game path of `play` and the dispatch, with a small stand-in game whose match
// world is the skirmish demo.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/app/game.hpp"
#include "engine/app/tests/plain_game.hpp"
#include "engine/cli/entry.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine_app::game;

// Leaves the match itself to SkirmishGame and records how often and with which seats the engine
// calls it. The counters are never reset, so they add up over all runs made with one object.
class StandInGame : public engine_app::testing::SkirmishGame {
public:
    std::uint32_t builds = 0;
    std::uint64_t computer_calls = 0;
    std::vector<PlayerId> last_computers;

    std::string_view name() const override { return "Stand In"; }
    std::string_view default_map_text() const override {
        return "# operation-morvane kartenformat v1\nbreite 3\nhoehe 2\nspieler 1\nstartwert 7\nstartplaetze 0\n"
               "blueten 2,5\nboden\n006\n123\nmorvane\n00C\n09A\n";
    }
    std::string_view default_map_name() const override { return "klein"; }
    // Counts and copies the seats before delegating, so a build that fails is recorded too, and
    // the test can read the seats after the call.
    Result<World> build(const BuildArgs& args) override {
        ++builds;
        last_computers.assign(args.computers.begin(), args.computers.end());
        return SkirmishGame::build(args);
    }
    // Both sheet calls refuse, so a run that needed sprites from this game would meet an error.
    Result<SpriteSheet> sheet(const IsoGrid&) override { return refused(); }
    Result<std::vector<SpriteSheet>> extra_sheets(const IsoGrid&) override { return refused(); }
    // Adds no commands; only the number of calls matters.
    void computer_commands(const World&, std::vector<PlayerCommand>&) override { ++computer_calls; }

private:
    static engine_core::EngineError refused() {
        return engine_core::EngineError(engine_core::ErrorCode::InvalidArgument, "no sprites here");
    }
};

class GamePlay : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep the directories of parallel runs apart.
        dir_ = fs::temp_directory_path() / ("engine_cli_game_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // The scene's game has to equal name() for the run to be accepted; other.ron names a
        // different one to provoke the refusal. Each temporary stream closes at the end of its
        // statement, so the files are complete before a run reads them.
        std::ofstream(dir_ / "game.ron")
            << "(format: 1, name: \"g\", simulation: Some((game: \"Stand In\", seed: 3, rate_hz: 60)))\n";
        std::ofstream(dir_ / "other.ron")
            << "(format: 1, name: \"o\", simulation: Some((game: \"Andere\", seed: 3, rate_hz: 60)))\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Empties both streams first, so each check sees the output of the latest run alone. The
    // program name goes in front, as in a real argument list, and the exit code is returned.
    int run(std::vector<std::string> words, Game* game) {
        out_.str({});
        err_.str({});
        words.insert(words.begin(), "morvane");
        return engine_cli::entry::run(game, words, engine_cli::entry::Io{out_, err_});
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(GamePlay, PlaysTheCarriedGameWithEverySeatComputerControlled) {
    StandInGame game;
    ASSERT_EQ(run({"play", "--scene", path("game.ron"), "--ticks", "20", "--json"}, &game), 0) << err_.str();
    auto report = nlohmann::json::parse(out_.str());
    EXPECT_EQ(report["scenario"], "Stand In");
    EXPECT_EQ(report["ticks"], 20);
    // Checked before the later runs, which reuse the same object. 20 ticks give 20 computer calls,
    // one per tick, and with no seat option given both seats, 0 and 1, go to the computer.
    EXPECT_EQ(game.builds, 1u);
    EXPECT_EQ(game.computer_calls, 20u);
    EXPECT_EQ(game.last_computers, (std::vector<PlayerId>{0, 1}));

    EXPECT_EQ(run({"play", "--scene", path("game.ron"), "--record", path("r.json")}, &game), 1);
    EXPECT_NE(err_.str().find("this scene is played by the game Stand In"), std::string::npos) << err_.str();
    // The refusal must come without leaving a recording behind.
    EXPECT_FALSE(fs::exists(dir_ / "r.json"));

    EXPECT_EQ(run({"play", "--scene", path("other.ron")}, &game), 1);
    EXPECT_EQ(err_.str(), "[GAME_MISSING] this scene is played by \"Andere\", and this build carries \"Stand In\" (run "
                          "the binary of the game the scene names)\n");

    // The same scene with no game carried fails with another message than the name mismatch above.
    EXPECT_EQ(run({"play", "--scene", path("game.ron")}, nullptr), 1);
    EXPECT_NE(err_.str().find("no match to play"), std::string::npos);

    EXPECT_EQ(run({"-h"}, &game), 0);
    // The help text opens with the name of the carried game.
    EXPECT_EQ(out_.str().rfind("Stand In, played here, or this engine driven headless\n", 0), 0u) << out_.str();
}

}  // namespace
