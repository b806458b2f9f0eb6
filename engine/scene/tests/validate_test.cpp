/*
 * Checks which scenes and views are accepted, and the exact error for those that are not. Each
 * case starts from a fresh valid scene or view, changes it to break a rule, and hands the result
 * to expect_invalid, which compares code, message, hint, file and line. Some cases break two rules
 * at once: the expected message then shows which rule is checked first, so reordering the checks
 * fails them. Tick rate errors have a test of their own because they carry another code and no
 * file.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/scene/format.hpp"

namespace {

using engine_core::ErrorCode;
using engine_scene::format::GridKind;
using engine_scene::format::Scene;
using engine_scene::format::SimulationSpec;
using engine_scene::format::TerrainLayer;
using engine_scene::format::TerrainViewSpec;

// Satisfies every rule of the view: 64 is twice 32, 32 is a multiple of four, 640x360 lies within
// 1..=8192, and the layers include the ground and do not repeat. The centre tile is not looked at
// until a map is given.
TerrainViewSpec good_view() {
    TerrainViewSpec v;
    v.terrain = "karten/a.map";
    v.grid_kind = GridKind::Iso;
    v.tile_size = {64, 32};
    v.center_tile = {48, 48};
    v.size = {640, 360};
    v.layers = {TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Morvane,
                TerrainLayer::StartMarkers};
    v.background = {18, 20, 26};
    return v;
}

// Has both a simulation and a view, which the cases rely on when they change one through `->`. The
// demo is filled and the game is empty, as exactly one of them must be.
Scene good_scene() {
    Scene s;
    s.format = 1;
    s.name = "morvane-2p";
    s.simulation = SimulationSpec{"skirmish", "", 7, 60};
    s.view = good_view();
    return s;
}

// The whole error text a case expects. An empty hint means the error must have none, not that the
// hint is ignored.
struct Expect {
    std::string message;
    std::optional<std::string> hint;
};

// Callers must validate under the name "s.ron", since file and line are fixed here. The ASSERT
// returns from this helper only, so a loop over cases goes on after a failure and `what` tells
// which case it was.
void expect_invalid(const engine_core::Result<void>& r, const Expect& e, const std::string& what) {
    ASSERT_FALSE(r.ok()) << what;
    EXPECT_EQ(r.error().code(), ErrorCode::SceneInvalid) << what;
    EXPECT_EQ(r.error().message(), e.message) << what;
    EXPECT_EQ(r.error().hint(), e.hint) << what;
    EXPECT_EQ(r.error().file(), std::optional<std::string>("s.ron")) << what;
    EXPECT_EQ(r.error().line(), std::optional<std::uint32_t>(1)) << what;
}

TEST(SceneValidation, SceneRulesInOrder) {
    EXPECT_TRUE(good_scene().validate("s.ron").ok());
    const std::string name_hint = "lower case letters, digits and hyphens only: the name becomes a file name";
    const std::string one_of = "fill exactly one of `demo` and `game`";
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(Scene&);
        Expect expect;
    };
    // Format 2 with the name "Bad" must report the format, and a scene naming both demo and game
    // with an empty terrain must report the simulation. The non-ASCII name is the UTF-8 form of
    // one letter, whose two bytes both fall outside the accepted characters.
    const std::vector<Case> cases = {
        {"format 2 and a bad name", [](Scene& s) { s.format = 2; s.name = "Bad"; },
         {"this scene states format 2, this engine reads 1",
          "raise the engine, or write the scene in the format it reads"}},
        {"format 0", [](Scene& s) { s.format = 0; },
         {"this scene states format 0, this engine reads 1",
          "raise the engine, or write the scene in the format it reads"}},
        {"empty name", [](Scene& s) { s.name = ""; }, {"the scene name \"\" is not usable", name_hint}},
        {"upper case", [](Scene& s) { s.name = "Demo"; }, {"the scene name \"Demo\" is not usable", name_hint}},
        {"underscore", [](Scene& s) { s.name = "my_scene"; }, {"the scene name \"my_scene\" is not usable", name_hint}},
        {"space", [](Scene& s) { s.name = "my scene"; }, {"the scene name \"my scene\" is not usable", name_hint}},
        {"non-ascii", [](Scene& s) { s.name = "k\xc3\xa4se"; }, {"the scene name \"k\xc3\xa4se\" is not usable", name_hint}},
        {"neither", [](Scene& s) { s.simulation.reset(); s.view.reset(); },
         {"this scene neither simulates nor draws anything", "give it a simulation, a view, or both"}},
        {"both demo and game, before a view rule", [](Scene& s) { s.simulation->game = "morvane"; s.view->terrain = ""; },
         {"the simulation names both a demo (\"skirmish\") and a game (\"morvane\")", one_of}},
        {"neither demo nor game", [](Scene& s) { s.simulation->demo = ""; },
         {"the simulation names neither a demo nor a game", one_of}},
        {"a view rule through the scene", [](Scene& s) { s.view->layers.clear(); },
         {"the view draws no layers at all", "a view of nothing would still produce a stable reference image"}},
    };
    for (const auto& c : cases) {
        Scene s = good_scene();
        c.change(s);
        expect_invalid(s.validate("s.ron"), c.expect, c.what);
    }
    // Names have no length limit and no rule for their first character, so a lone digit or hyphen
    // is enough.
    for (const char* name : {"a", "0", "-", "abc-123-xyz-0000000000000000000000000000"}) {
        Scene s = good_scene();
        s.name = name;
        EXPECT_TRUE(s.validate("s.ron").ok()) << name;
    }
}

TEST(SceneValidation, TickRateErrorPassesThroughUnchanged) {
    // The nearest values outside 1..=1000 on either side.
    for (std::uint32_t rate : {0u, 1001u}) {
        Scene s = good_scene();
        s.simulation->rate_hz = rate;
        // Breaks a view rule as well: the tick rate error must still win, as the simulation is
        // checked before the view.
        s.view->terrain = "";
        auto r = s.validate("s.ron");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code(), ErrorCode::InvalidTickRate);
        EXPECT_EQ(r.error().message(),
                  "a tick rate of " + std::to_string(rate) + " hz is outside the accepted range 1..=1000");
        EXPECT_EQ(r.error().hint(), std::optional<std::string>("60 is the engine default; pick a rate between 1 and 1000"));
        // This error is handed on as the tick rate type made it, without the file and line that
        // other scene errors get.
        EXPECT_FALSE(r.error().file().has_value());
        EXPECT_FALSE(r.error().line().has_value());
    }
    // Both ends of the range are accepted.
    for (std::uint32_t rate : {1u, 1000u}) {
        Scene s = good_scene();
        s.simulation->rate_hz = rate;
        EXPECT_TRUE(s.validate("s.ron").ok());
    }
}

TEST(SceneValidation, ViewRules) {
    struct Case {
        GridKind kind;
        std::uint32_t w, h;
        std::optional<Expect> expect;  // none: accepted
    };
    const std::string iso_hint = "the canonical diamond is 64x32, as in the browser game";
    const std::string quarter = "half the height and half the width must both be whole pixels, or the diamonds stop tiling the plane without a seam";
    // Isometric tiles are checked for ratio, then range, then divisibility: 4x2 has the right
    // ratio and fails on range, while 12x6 passes both and fails because 6 % 4 is 2. For
    // 0x2147483648 twice the height wraps to 0 and equals the width, so only the range check stops
    // it. Orthogonal edges are independent, which is why 4x128 is accepted. Hex 32x2 breaks range
    // and divisibility, and range is reported.
    const std::vector<Case> tiles = {
        {GridKind::Iso, 64, 32, {}},
        {GridKind::Iso, 8, 4, {}},
        {GridKind::Iso, 256, 128, {}},
        {GridKind::Iso, 64, 30, Expect{"the tile size is 64x30, which is not two to one", iso_hint}},
        {GridKind::Iso, 4, 2, Expect{"a tile height of 2 is outside 4..=128", std::nullopt}},
        {GridKind::Iso, 12, 6, Expect{"a tile height of 6 is not a multiple of four", quarter}},
        {GridKind::Iso, 264, 132, Expect{"a tile height of 132 is outside 4..=128", std::nullopt}},
        {GridKind::Iso, 0, 2147483648u, Expect{"a tile height of 2147483648 is outside 4..=128", std::nullopt}},
        {GridKind::Ortho, 32, 32, {}},
        {GridKind::Ortho, 4, 128, {}},
        {GridKind::Ortho, 130, 32, Expect{"the tile size 130x32 is outside 4..=128 on an edge", std::nullopt}},
        {GridKind::Ortho, 33, 32, Expect{"an orthogonal tile size 33x32 has an odd edge",
                                          "width and height must both be even, so half a tile is a whole pixel"}},
        {GridKind::Hex, 32, 28, {}},
        {GridKind::Hex, 31, 28, Expect{"a hex tile width of 31 is not even",
                                        "half a tile is the row offset, and it must be a whole pixel"}},
        {GridKind::Hex, 32, 30, Expect{"a hex tile height of 30 is not a multiple of four",
                                        "hex rows sit a quarter tile apart, and a quarter tile must be a whole pixel"}},
        {GridKind::Hex, 32, 2, Expect{"the tile size 32x2 is outside 4..=128 on an edge", std::nullopt}},
    };
    for (const auto& c : tiles) {
        TerrainViewSpec v = good_view();
        v.grid_kind = c.kind;
        v.tile_size = {c.w, c.h};
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        if (!c.expect) {
            EXPECT_TRUE(v.validate("s.ron").ok()) << what;
        } else {
            expect_invalid(v.validate("s.ron"), *c.expect, what);
        }
    }

    struct Other {
        const char* what;
        void (*change)(TerrainViewSpec&);
        std::optional<Expect> expect;
    };
    // The 1x1 tile shows that the terrain name is checked before the tile size. In cliffs, ground,
    // cliffs, ground the third entry is the first repeat, so cliffs is named. Two start markers
    // also lack the ground, but the repeat is found first.
    const std::vector<Other> others = {
        {"empty terrain before a bad tile", [](TerrainViewSpec& v) { v.terrain = ""; v.tile_size = {1, 1}; },
         Expect{"the view names no terrain", std::nullopt}},
        {"8192x1", [](TerrainViewSpec& v) { v.size = {8192, 1}; }, {}},
        {"0x100", [](TerrainViewSpec& v) { v.size = {0, 100}; },
         Expect{"the image is 0x100, outside 1..=8192 on each edge", std::nullopt}},
        {"8193x100", [](TerrainViewSpec& v) { v.size = {8193, 100}; },
         Expect{"the image is 8193x100, outside 1..=8192 on each edge", std::nullopt}},
        {"no layers", [](TerrainViewSpec& v) { v.layers.clear(); },
         Expect{"the view draws no layers at all", "a view of nothing would still produce a stable reference image"}},
        {"ground twice", [](TerrainViewSpec& v) { v.layers = {TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Ground}; },
         Expect{"the layer ground is listed twice", "the list is an order; a repeat has no meaning"}},
        {"first repeat", [](TerrainViewSpec& v) { v.layers = {TerrainLayer::Cliffs, TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Ground}; },
         Expect{"the layer cliffs is listed twice", "the list is an order; a repeat has no meaning"}},
        {"start markers label", [](TerrainViewSpec& v) { v.layers = {TerrainLayer::StartMarkers, TerrainLayer::StartMarkers}; },
         Expect{"the layer start-markers is listed twice", "the list is an order; a repeat has no meaning"}},
        {"no ground", [](TerrainViewSpec& v) { v.layers = {TerrainLayer::Cliffs, TerrainLayer::Morvane}; },
         Expect{"the view does not draw the ground", "every other layer sits on the ground; a view without it shows holes"}},
    };
    for (const auto& c : others) {
        TerrainViewSpec v = good_view();
        c.change(v);
        if (!c.expect) {
            EXPECT_TRUE(v.validate("s.ron").ok()) << c.what;
        } else {
            expect_invalid(v.validate("s.ron"), *c.expect, c.what);
        }
    }
}

TEST(SceneValidation, CentreTileAgainstTheMap) {
    // Both vectors hold one entry for each of the 96 * 96 tiles. The check under test uses nothing
    // but the map's width and height.
    const auto map = engine_core::expect(
        engine_assets::terrain::Terrain::from_parts(
            96, 96, 1, 0, std::vector<engine_assets::terrain::Ground>(96 * 96),
            std::vector<std::uint8_t>(96 * 96), {0}, {0}),
        "map");
    TerrainViewSpec v = good_view();
    // Tiles count from zero, so 95 is the last column and row of a 96x96 map.
    for (auto tile : {std::array<std::uint32_t, 2>{0, 0}, std::array<std::uint32_t, 2>{95, 95}}) {
        v.center_tile = tile;
        EXPECT_TRUE(v.validate_against_terrain(map, "s.ron").ok());
    }
    // A column equal to the width is already outside.
    v.center_tile = {96, 0};
    expect_invalid(v.validate_against_terrain(map, "s.ron"),
                   {"the centre tile (96,0) is outside this 96x96 map",
                    "the centre of a map this size is its middle tile"},
                   "96,0");
    // The row is tested by itself, so a check of the column alone would fail here.
    v.center_tile = {0, 96};
    EXPECT_FALSE(v.validate_against_terrain(map, "s.ron").ok());
}

TEST(SceneValidation, RequireViewAndSimulation) {
    Scene sim_only = good_scene();
    sim_only.view.reset();
    // A scene with only one of its two parts is valid; the require methods are what turn the
    // absent part into an error.
    ASSERT_TRUE(sim_only.validate("s.ron").ok());
    auto view = sim_only.require_view("s.ron");
    ASSERT_FALSE(view.ok());
    EXPECT_EQ(view.error().message(), "the scene \"morvane-2p\" has no view and cannot be drawn");
    EXPECT_EQ(view.error().hint(), std::optional<std::string>("add a view(...) to it, or use a scene that has one"));
    EXPECT_EQ(view.error().line(), std::optional<std::uint32_t>(1));
    auto sim = sim_only.require_simulation("s.ron");
    ASSERT_TRUE(sim.ok());
    // Same address, not merely an equal value: the result points into the scene and must not
    // outlive it.
    EXPECT_EQ(*sim, &*sim_only.simulation);

    Scene view_only = good_scene();
    view_only.simulation.reset();
    // expect_invalid takes a Result<void>, so the lambda drops the pointer type and passes on only
    // the error.
    expect_invalid([&]() -> engine_core::Result<void> {
        auto r = view_only.require_simulation("s.ron");
        if (!r.ok()) return std::move(r).error();
        return {};
    }(),
                   {"the scene \"morvane-2p\" has no simulation and cannot be stepped",
                    "add a simulation(...) to it, or use a scene that has one"},
                   "no simulation");
    EXPECT_EQ(*view_only.require_view("s.ron"), &*view_only.view);
}

}  // namespace
