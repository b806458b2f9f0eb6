// `engine check`: the report of an opened scene, its change test and the map's own errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets/terrain.hpp"
#include "engine/cli/cmd_check.hpp"
#include "engine/core/tests/scratch_dir.hpp"
#include "engine/core/text.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_cli::entry::Commands;
using engine_core::ErrorCode;

// Prefixes the tag, so "report" becomes "cli-check-report"; each test passes a different tag and
// so asks for its own directory name.
struct Scratch : engine_core_test::ScratchDir {
    explicit Scratch(const std::string& tag) : ScratchDir("cli-check-" + tag) {}
};

// 4 x 2 with a cliff and water that wall tiles 3 and 7 off from tile 0.
std::string map_text(std::vector<std::uint32_t> starts) {
    // Row by row, tile = y * 4 + x: tiles 0 to 3 are the upper row, 4 to 7 the lower. Cliff at 2
    // and water at 6 fill a whole column, which leaves 0, 1, 4 and 5 as the four tiles reachable
    // from tile 0.
    std::vector<Ground> ground{Ground::Earth, Ground::Sand,  Ground::Cliff, Ground::Earth,
                               Ground::Road,  Ground::Earth, Ground::Water, Ground::Earth};
    // Tiles 1 and 5 carry 3 and 7, which the report must show as 2 tiles with a total of 10.
    std::vector<std::uint8_t> amounts{0, 3, 0, 0, 0, 7, 0, 0};
    // Read before `starts` is moved from below; the player count thus matches the number of start
    // tiles.
    const auto players = static_cast<std::uint32_t>(starts.size());
    return engine_core::expect(
               Terrain::from_parts(4, 2, players, 9, ground, amounts, std::move(starts), {1, 5}),
               "fixture map")
        .to_text();
}

// The view names its terrain relatively, so a test has to write the map as "a.map" beside the
// scene file before it checks this scene.
const std::string kViewScene =
    "(format: 1, name: \"ebene\", simulation: Some((demo: \"skirmish\", seed: 1, rate_hz: 60)), "
    "view: Some((terrain: \"a.map\", tile_size: (64, 32), center_tile: (1, 1), size: (64, 64), "
    "layers: [Ground], background: (0, 0, 0))))";

// Outcome and standard output are kept side by side, so a test can also assert that a failed run
// printed nothing.
struct Printed {
    engine_core::Result<bool> outcome;
    std::string out;
};

// Calls the command directly, without the dispatch. `since` is the earlier fingerprint to compare
// with, and nullopt asks for no change test. Text written to `err` is dropped.
Printed check(const fs::path& scene, std::optional<std::string> since, bool json) {
    std::ostringstream out, err;
    Commands::Check args{scene, {}, std::move(since)};
    auto outcome = engine_cli::cmd_check::run(std::move(args), nullptr, json, {out, err});
    return Printed{std::move(outcome), out.str()};
}

TEST(CheckTool, ReportsTheSceneItsMapAndChanges) {
    Scratch s("report");
    const fs::path map = s.write("a.map", map_text({0, 5}));
    const fs::path scene = s.write("s.ron", kViewScene);

    Printed json = check(scene, std::nullopt, true);
    ASSERT_TRUE(json.outcome.ok()) << json.outcome.error().message();
    // The fingerprint is the one the scene handle takes on opening.
    auto handle = engine_core::expect(engine_scene::handle::SceneHandle::open(scene, {}), "open");
    // Taken before the map is edited, since it serves further down as the earlier state to compare
    // with.
    const std::string print = handle.watcher.fingerprint().to_hex();
    const Terrain terrain = engine_core::expect(Terrain::load_text(map), "map");
    const std::string expected_start =
        "{\"status\":\"ok\",\"scene\":\"" + engine_core::text::display_path(scene) +
        "\",\"name\":\"ebene\",\"format\":1,\"simulates\":true,\"draws\":true,\"files\":[{\"path\":"
        "\"" +
        engine_core::text::display_path(scene) + "\",\"checksum\":\"";
    // rfind with position 0 can only match at the start, so this is a prefix test. The prefix
    // stops right before the checksum value, which is left open.
    EXPECT_EQ(json.out.rfind(expected_start, 0), 0u) << json.out;
    // Stops after the key "sprites" because the count is not fixed here. Start tiles 0 and 5
    // appear as x,y pairs: 5 = 1 * 4 + 1 gives [1,1].
    const std::string terrain_json =
        "\"terrain\":{\"file\":\"" + engine_core::text::display_path(map) +
        "\",\"width\":4,\"height\":2,"
        "\"tiles\":8,\"players\":2,\"seed\":9,\"checksum\":\"" +
        terrain.checksum().to_hex() +
        "\",\"ground_counts\":[[\"earth\",4],[\"sand\",1],[\"rubble\",0],[\"cliff\",1],[\"water\","
        "1],"
        "[\"tree\",0],[\"road\",1]],\"morvane_tiles\":2,\"morvane_total\":10,\"blossoms\":2,"
        "\"start_positions\":[[0,0],[1,1]],\"reachable_tiles\":4,\"starts_are_mutually_reachable\":"
        "true,"
        "\"sprites\":";
    EXPECT_NE(json.out.find("\"fingerprint\":\"" + print + "\"," + terrain_json), std::string::npos)
        << json.out;
    // Without an earlier fingerprint the key is left out altogether, not reported as false.
    EXPECT_EQ(json.out.find("changed"), std::string::npos);
    EXPECT_EQ(json.out.back(), '\n');

    Printed prose = check(scene, print, false);
    ASSERT_TRUE(prose.outcome.ok());
    // The 10 is the length of "sprites": with its quotes and colon. Cutting at the next brace
    // works only while the count is the last entry of the terrain object. The prose report must
    // then show the same number.
    const std::string sprites = json.out.substr(json.out.find("\"sprites\":") + 10);
    const std::string count = sprites.substr(0, sprites.find('}'));
    EXPECT_EQ(prose.out, "ok: ebene (" + print + ")\n  terrain 4x2 = 8 tiles, 4 reachable, " +
                             count + " sprites\n  changed since the given fingerprint: false\n");

    // Upper-case digits are the same fingerprint; an edited map is a change.
    std::string upper = print;
    // Starts at 2 to keep the "0x" prefix in lower case; only the digits after it change.
    for (std::size_t i = 2; i < upper.size(); ++i) {
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    }
    Printed same = check(scene, upper, true);
    ASSERT_TRUE(same.outcome.ok());
    EXPECT_NE(same.out.find(",\"changed\":false}\n"), std::string::npos) << same.out;
    // Only the map is rewritten, so the change reported next shows that the fingerprint covers the
    // terrain file and not just the scene. Start tile 7 lies behind the cliff and water, which
    // also makes the starts mutually unreachable.
    s.write("a.map", map_text({0, 7}));
    Printed after = check(scene, print, true);
    ASSERT_TRUE(after.outcome.ok());
    EXPECT_NE(after.out.find("\"starts_are_mutually_reachable\":false"), std::string::npos)
        << after.out;
    EXPECT_NE(after.out.find(",\"changed\":true}\n"), std::string::npos) << after.out;
}

TEST(CheckTool, SceneWithoutViewHasOnlyTheOkLine) {
    Scratch s("noview");
    const fs::path scene = s.write(
        "s.ron",
        "(format: 1, name: \"nur\", simulation: Some((demo: \"skirmish\", seed: 1, rate_hz: 60)))");
    Printed json = check(scene, std::nullopt, true);
    ASSERT_TRUE(json.outcome.ok());
    EXPECT_NE(json.out.find("\"draws\":false"), std::string::npos);
    EXPECT_EQ(json.out.find("terrain"), std::string::npos);
    Printed prose = check(scene, std::nullopt, false);
    ASSERT_TRUE(prose.outcome.ok());
    // The fingerprint's value is left open; only its "0x" lead is checked.
    EXPECT_EQ(prose.out.rfind("ok: nur (0x", 0), 0u);
    // One newline means that the terrain line and the change line are both absent.
    EXPECT_EQ(std::count(prose.out.begin(), prose.out.end(), '\n'), 1);
}

TEST(CheckTool, FailuresPrintNothing) {
    Scratch s("fail");
    std::string crlf = map_text({0});
    // Gives the first line a CRLF ending and leaves the others alone, which is enough for the map
    // loader to refuse the text.
    crlf.insert(crlf.find('\n'), "\r");
    const fs::path map = s.write("a.map", crlf);
    const fs::path scene = s.write("s.ron", kViewScene);
    Printed bad_map = check(scene, std::nullopt, false);
    ASSERT_FALSE(bad_map.outcome.ok());
    const auto direct = Terrain::load_text(map);
    ASSERT_FALSE(direct.ok());
    // The command must pass the loader's error on unaltered, so the same file is loaded directly
    // for comparison.
    EXPECT_EQ(bad_map.outcome.error().to_text(), direct.error().to_text());
    EXPECT_TRUE(bad_map.out.empty());

    // Restores a valid map, so that the failures below can only come from the fingerprint
    // argument.
    s.write("a.map", map_text({0}));
    // In order: 16 digits without "0x", then 15 digits, then 17 digits after it. Exactly 16 digits
    // behind the prefix are wanted.
    for (const char* since : {"1234567890abcdef", "0x1234567890abcde", "0x1234567890abcdef0"}) {
        Printed wrong = check(scene, std::string(since), true);
        ASSERT_FALSE(wrong.outcome.ok()) << since;
        EXPECT_EQ(wrong.outcome.error().code(), ErrorCode::SceneInvalid);
        EXPECT_TRUE(wrong.out.empty());
    }
}

}  // namespace
