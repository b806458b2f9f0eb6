/*
 * Checks how scene text is written and read: that the example survives both directions, which
 * spellings and omissions give the same scene, and which error a faulty scene gets. Parsing has
 * two stages, and the tests tell them apart by error code: text that cannot be read as a scene
 * gives SceneParseFailed with file, line and hint, while text that reads but breaks a rule on its
 * values gives SceneInvalid or InvalidTickRate. Most faulty scenes are short snippets that
 * scene_text joins into a whole scene. The last test holds the reader to a heap bound.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/tests/heap_peak.hpp"
#include "engine/core/tests/scene_example_text.hpp"
#include "engine/scene/format.hpp"

namespace {

using engine_core::ErrorCode;
using engine_scene::format::GridKind;
using engine_scene::format::Scene;
using engine_scene::format::SimulationSpec;
using engine_scene::format::TerrainLayer;
using engine_scene::format::TerrainViewSpec;

// A reference, not a copy, so a test that edits the text first copies it into a string of its own.
const std::string& kWritten = engine_core_test::kSceneExampleText;

// The value that kWritten must parse to and that to_ron must turn back into kWritten, so a change
// to either needs the matching change in the other. SimulationSpec is filled by position: demo
// "skirmish", an empty game, seed 7, rate_hz 60.
Scene example() {
    Scene s;
    s.format = 1;
    s.name = "morvane-2p";
    s.simulation = SimulationSpec{"skirmish", "", 7, 60};
    TerrainViewSpec v;
    v.terrain = "karten/morvane-2p.map";
    v.grid_kind = GridKind::Iso;
    v.tile_size = {64, 32};
    v.center_tile = {48, 48};
    v.size = {640, 360};
    v.layers = {TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Morvane, TerrainLayer::StartMarkers};
    v.background = {18, 20, 26};
    s.view = v;
    return s;
}

// Leaves out grid_kind, so a scene read from it shows the default, Iso. Callers add the
// surrounding Some( ) themselves.
const std::string kView =
    "(terrain: \"a.map\", tile_size: (64, 32), center_tile: (1, 1), size: (64, 64), layers: [Ground], "
    "background: (0, 0, 0))";
// Leaves out game, which then reads as an empty string; a demo alone is enough to pass validation.
const std::string kSim = "(demo: \"skirmish\", seed: 1, rate_hz: 60)";

std::string scene_text(const std::string& sim, const std::string& view) {
    return "(format: 1, name: \"s\", simulation: " + sim + ", view: " + view + ")";
}

// The directions are checked separately: a change in layout alone would still parse back to an
// equal scene, and only the comparison of bytes catches it.
TEST(SceneFormat, WritesTheExampleByteForByte) {
    EXPECT_EQ(*example().to_ron(), kWritten);
    EXPECT_EQ(*Scene::parse(kWritten, "s.ron"), example());
}

TEST(SceneFormat, ReadsOtherSpellingsOfTheSameScene) {
    // Omits game and grid_kind, so equality with example() also shows that their defaults are the
    // empty string and Iso.
    const std::string one_line =
        "(format: 1, name: \"morvane-2p\", simulation: Some((demo: \"skirmish\", seed: 7, rate_hz: 60)), "
        "view: Some((terrain: \"karten/morvane-2p.map\", tile_size: (64, 32), center_tile: (48, 48), "
        "size: (640, 360), layers: [Ground, Cliffs, Morvane, StartMarkers], background: (18, 20, 26))))";
    EXPECT_EQ(*Scene::parse(one_line, "s.ron"), example());
    // Combines the freedoms the reader allows: fields in reverse order, record names before the
    // parentheses, trailing commas, both kinds of comment, and defaults spelled out.
    const std::string reordered =
        "Scene(view: Some(TerrainViewSpec(background: (18, 20, 26), layers: [Ground, Cliffs, Morvane, "
        "StartMarkers,], size: (640, 360), center_tile: (48, 48), tile_size: (64, 32), grid_kind: Iso, "
        "terrain: \"karten/morvane-2p.map\",),), /* c */ simulation: Some(SimulationSpec(rate_hz: 60, "
        "seed: 7, game: \"\", demo: \"skirmish\")), name: \"morvane-2p\", format: 1,) // end\n";
    EXPECT_EQ(*Scene::parse(reordered, "s.ron"), example());
}

TEST(SceneFormat, DefaultsAndWritingNone) {
    Scene s = *Scene::parse(scene_text("None", "Some(" + kView + ")"), "s.ron");
    EXPECT_FALSE(s.simulation.has_value());
    EXPECT_EQ(s.view->grid_kind, GridKind::Iso);
    const std::string text = *s.to_ron();
    // An absent part is written out as None, not dropped, and lines end in CRLF.
    EXPECT_NE(text.find("    simulation: None,\r\n"), std::string::npos);
    EXPECT_EQ(*Scene::parse(text, "s.ron"), s);

    Scene q = *Scene::parse(scene_text("Some(" + kSim + ")", "None"), "s.ron");
    EXPECT_EQ(q.simulation->game, "");
    EXPECT_NE(q.to_ron()->find("    view: None,\r\n"), std::string::npos);

    // A terrain path with a quote and a backslash survives writing and reading.
    Scene e = example();
    e.view->terrain = "a\"b\\c.map";
    const std::string written = *e.to_ron();
    // In the file the path a"b\c.map stands as a\"b\\c.map: the writer must put a backslash before
    // both characters, or the quote would end the string early.
    EXPECT_NE(written.find("terrain: \"a\\\"b\\\\c.map\","), std::string::npos);
    EXPECT_EQ(*Scene::parse(written, "s.ron"), e);
}

// One faulty scene with the error it must give. An empty `message` means that the wording after
// the prefix is not compared.
struct ReadFailure {
    const char* what;
    std::string text;
    std::string message;  // after "cannot read this scene: "
    std::uint32_t line;
};

// Several cases hold more than one fault and so fix which is reported. With seed and rate_hz both
// missing, seed is named, as it is declared first; an unknown field or variant is reported even
// though required fields are missing too.
TEST(SceneFormat, ReadFailures) {
    const std::vector<ReadFailure> cases = {
        {"empty text", "", "", 1},
        {"extra view field",
         scene_text("None", "Some((terrain: \"a.map\", tile_size: (64, 32), extra: 1))"),
         "Unexpected field named `extra` in `TerrainViewSpec`, expected one of `terrain`, `grid_kind`, "
         "`tile_size`, `center_tile`, `size`, `layers`, or `background` instead",
         1},
        {"extra scene field", "(format: 1, name: \"s\", views: None)",
         "Unexpected field named `views` in `Scene`, expected one of `format`, `name`, `simulation`, or "
         "`view` instead",
         1},
        {"seed before rate", scene_text("Some((demo: \"skirmish\"))", "None"),
         "Unexpected missing field named `seed` in `SimulationSpec`", 1},
        {"rate alone", scene_text("Some((demo: \"skirmish\", seed: 1))", "None"),
         "Unexpected missing field named `rate_hz` in `SimulationSpec`", 1},
        {"tile_size before size",
         scene_text("None", "Some((terrain: \"a.map\", center_tile: (1, 1), layers: [], background: (0, 0, 0)))"),
         "Unexpected missing field named `tile_size` in `TerrainViewSpec`", 1},
        {"format before name", "(view: None)", "Unexpected missing field named `format` in `Scene`", 1},
        {"duplicate field", "(format: 1, format: 1, name: \"s\")",
         "Unexpected duplicate field named `format` in `Scene`", 1},
        {"grid kind",
         scene_text("None", "Some((terrain: \"a.map\", grid_kind: Diamond))"),
         "Unexpected variant named `Diamond` in enum `GridKind`, expected one of `Iso`, `Ortho`, or `Hex` "
         "instead",
         1},
        {"layer",
         scene_text("None", "Some((terrain: \"a.map\", layers: [Ground, Fog]))"),
         "Unexpected variant named `Fog` in enum `TerrainLayer`, expected one of `Ground`, `Cliffs`, "
         "`Morvane`, or `StartMarkers` instead",
         1},
        {"record name", "Szene(format: 1, name: \"s\")", "Expected struct `Scene` but found `Szene`", 1},
        {"trailing text", scene_text("Some(" + kSim + ")", "None") + " x",
         "Non-whitespace trailing characters", 1},
    };
    for (const auto& c : cases) {
        auto r = Scene::parse(c.text, "dir/s.ron");
        ASSERT_FALSE(r.ok()) << c.what;
        const auto& e = r.error();
        EXPECT_EQ(e.code(), ErrorCode::SceneParseFailed) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(e.message(), "cannot read this scene: " + c.message) << c.what;
        }
        // Runs for every case, including the empty text, whose full message is not compared above.
        EXPECT_EQ(e.message().rfind("cannot read this scene: ", 0), 0u) << c.what;
        EXPECT_EQ(e.file(), std::optional<std::string>("dir/s.ron")) << c.what;
        EXPECT_EQ(e.line(), std::optional<std::uint32_t>(c.line)) << c.what;
        EXPECT_EQ(e.hint(), std::optional<std::string>(
                                "a scene is RON; see spiele/morvane/morvane-2p.ron for a working one"))
            << c.what;
    }
}

TEST(SceneFormat, ReadFailurePositionsAndRanges) {
    // Line 12 of the written form holds the grid kind.
    std::string text = kWritten;
    // 14 is the length of "grid_kind: Iso". If the written form changed so that the search failed,
    // replace would throw std::out_of_range instead of testing unchanged text.
    text.replace(text.find("grid_kind: Iso"), 14, "grid_kind: Isometric");
    auto r = Scene::parse(text, "x.ron");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().line(), std::optional<std::uint32_t>(12));
    EXPECT_EQ(r.error().file(), std::optional<std::string>("x.ron"));

    // One value too large, one missing and one negative. All are refused while reading, so the
    // code is SceneParseFailed and the line is that of the background, 22.
    for (const std::string& bad : {std::string("background: (18, 20, 256)"), std::string("background: (18, 20)"),
                                   std::string("background: (18, 20, -1)")}) {
        std::string t = kWritten;
        t.replace(t.find("background: (18, 20, 26)"), 24, bad);
        auto b = Scene::parse(t, "x.ron");
        ASSERT_FALSE(b.ok()) << bad;
        EXPECT_EQ(b.error().code(), ErrorCode::SceneParseFailed) << bad;
        EXPECT_EQ(b.error().line(), std::optional<std::uint32_t>(22)) << bad;
    }
}

// These scenes are well-formed RON with known fields, so reading succeeds and the checks on the
// values refuse them. Their messages therefore lack the "cannot read this scene" prefix.
TEST(SceneFormat, ReadsThenValidates) {
    auto neither = Scene::parse("(format: 1, name: \"s\", simulation: None, view: None)", "s.ron");
    ASSERT_FALSE(neither.ok());
    EXPECT_EQ(neither.error().code(), ErrorCode::SceneInvalid);
    EXPECT_EQ(neither.error().message(), "this scene neither simulates nor draws anything");

    // Leaving out demo is no missing-field error, since demo has a default just like game; the
    // refusal comes afterwards, because both names are empty.
    auto no_names = Scene::parse(scene_text("Some((seed: 1, rate_hz: 60))", "None"), "s.ron");
    ASSERT_FALSE(no_names.ok());
    EXPECT_EQ(no_names.error().message(), "the simulation names neither a demo nor a game");

    // A rate of zero has an error code of its own, unlike the other rules tested here.
    auto rate = Scene::parse(scene_text("Some((demo: \"d\", seed: 1, rate_hz: 0))", "None"), "s.ron");
    ASSERT_FALSE(rate.ok());
    EXPECT_EQ(rate.error().code(), ErrorCode::InvalidTickRate);

    // A view that is left out entirely counts as None, and a simulation alone makes a valid scene.
    EXPECT_TRUE(Scene::parse("(format: 1, name: \"s\", simulation: Some(" + kSim + "))", "s.ron").ok());
}

}  // namespace

// Hostile scenes: refused with the messages of a small scene of the same shape,
// within 8 x size + 16 MiB.
TEST(SceneFormat, HostileScenesStayWithinTheirBound) {
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    // Holds every required view field except layers, which comes last and stays open. A case can
    // then fail only through its layers; the tail "])))" closes the list, the view, its Some and
    // the scene.
    const std::string view_head =
        "(format: 1, name: \"s\", view: Some((terrain: \"a.map\", tile_size: (64, 32), center_tile: (1, 1), "
        "size: (64, 64), background: (0, 0, 0), layers: [";
    struct Case {
        std::string text;
        ErrorCode code;
        std::string message;
    };
    // The last two cases differ in one element. Repeated Ground layers read well and are refused
    // as duplicates by validation, but an unknown Sky is met while reading, which comes first, so
    // SceneParseFailed wins over the duplicates.
    const Case cases[] = {
        {engine_test::hostile_text("(format: 1, name: \"s\", unknown: [", "0,", "0", "])"),
         ErrorCode::SceneParseFailed,
         "cannot read this scene: Unexpected field named `unknown` in `Scene`, expected one of `format`, `name`, "
         "`simulation`, or `view` instead"},
        {engine_test::hostile_text("(format: 1, name: \"s\", view: Some((unknown: (", "(),", "()", "))))"),
         ErrorCode::SceneParseFailed,
         "cannot read this scene: Unexpected field named `unknown` in `TerrainViewSpec`, expected one of "
         "`terrain`, `grid_kind`, `tile_size`, `center_tile`, `size`, `layers`, or `background` instead"},
        {engine_test::hostile_text(view_head, "Ground,", "Ground", "])))"), ErrorCode::SceneInvalid,
         "the layer ground is listed twice"},
        {engine_test::hostile_text(view_head, "Ground,", "Sky", "])))"), ErrorCode::SceneParseFailed,
         "cannot read this scene: Unexpected variant named `Sky` in enum `TerrainLayer`, expected one of "
         "`Ground`, `Cliffs`, `Morvane`, or `StartMarkers` instead"},
    };
    for (const Case& c : cases) {
        // Created after all the case texts exist and read after the result is gone, so that it
        // brackets just the parse and the checks on its error.
        engine_test::HeapPeak peak;
        {
            auto r = Scene::parse(c.text, "s.ron");
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().code(), c.code) << r.error();
            EXPECT_EQ(r.error().message(), c.message);
        }
        // The bound grows with the size of the text, so memory spent per element must stay within
        // a fixed factor of the bytes that the element takes in the scene.
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(c.text.size())) << c.message;
    }
}
