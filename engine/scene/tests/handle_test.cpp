/*
 * Runs scene loading and reloading against real files in a scratch directory. The tests write
 * small scenes and maps, load them, and tell by the map's width which of several files was picked.
 * Loading is followed in its order: scene file, roots, map, then the check of the view against the
 * map, with the error of the first step that fails. The SceneHandle tests then change files on
 * disk between calls to reload_if_changed and check that scene, map and fingerprint move together
 * or not at all.
 */
#include "engine/scene/handle.hpp"
#include "engine/core/text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/core/tests/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_scene::handle::load;
using engine_scene::handle::load_scene_only;
using engine_scene::handle::SceneHandle;
using Paths = std::vector<fs::path>;

// Fixes the directory label, so that tests can declare a Scratch without arguments. They use its
// `dir`, and `write` and `mkdir`, which give back the path they made.
struct Scratch : engine_core_test::ScratchDir {
    Scratch() : ScratchDir("maps-handle") {}
};

// A w x 2 map of earth.
std::string map_text(int width, int seed = 1) {
    // One row of `width` zeros, used twice in each of the two layers to match "hoehe 2". For width
    // 4 the row is "0000".
    const std::string row(static_cast<std::size_t>(width), '0');
    return "# operation-morvane kartenformat v1\nbreite " + std::to_string(width) +
           "\nhoehe 2\nspieler 1\nstartwert " + std::to_string(seed) +
           "\nstartplaetze 0\nblueten 0\nboden\n" + row + "\n" + row + "\nmorvane\n" + row + "\n" +
           row + "\n";
}

std::string view_scene(const std::string& terrain, int centre_x = 1) {
    return "(format: 1, name: \"s\", view: Some((terrain: \"" + terrain +
           "\", tile_size: (64, 32), center_tile: (" + std::to_string(centre_x) +
           ", 1), size: (64, 64), layers: [Ground], background: (0, 0, 0))))";
}

// Has no view, so loading it looks for no map.
const std::string kSimScene =
    "(format: 1, name: \"s\", simulation: Some((demo: \"skirmish\", seed: 1, rate_hz: 60)))";

TEST(SceneHandle, SceneWithoutViewLoadsNoMap) {
    Scratch s;
    const fs::path scene = s.write("s.ron", kSimScene);
    const auto loaded = *load(scene, {});
    EXPECT_FALSE(loaded.terrain.has_value());
    EXPECT_FALSE(loaded.map.has_value());
    EXPECT_TRUE(loaded.candidates.empty());
    EXPECT_EQ(loaded.path, scene);
    EXPECT_EQ(loaded.roots.base(), s.dir);
    EXPECT_EQ(loaded.files(), Paths{scene});
    EXPECT_EQ(loaded.watched(), Paths{scene});
}

// A bare name has no directory part, so the base becomes "." and the map "./a.map". Paths compare
// element by element, so "a.map" would not be equal.
TEST(SceneHandle, BareFileNameUsesTheWorkingDirectory) {
    Scratch s;
    s.write("bare.ron", view_scene("a.map"));
    s.write("a.map", map_text(4));
    const fs::path before = fs::current_path();
    fs::current_path(s.dir);
    auto only = load_scene_only("bare.ron", {});
    auto loaded = load("bare.ron", {});
    // The working directory belongs to the whole process and must be restored before the first
    // ASSERT, which leaves the test on failure and would strand later tests in the scratch
    // directory.
    fs::current_path(before);
    ASSERT_TRUE(only.ok());
    EXPECT_EQ(only->roots.base(), fs::path("."));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded->map, fs::path("./a.map"));
    EXPECT_EQ(loaded->terrain->width(), 4u);
}

TEST(SceneHandle, ModsAreSearchedLastStackedFirst) {
    Scratch s;
    const fs::path scene = s.write("s.ron", view_scene("k/a.map"));
    const fs::path a = s.mkdir("mod-a"), b = s.mkdir("mod-b");
    s.write("k/a.map", map_text(4));
    s.write("mod-a/k/a.map", map_text(5));
    const auto loaded = *load(scene, {a, b});
    // The mod given last, b, is searched first and the base last. b has no such file, so the map
    // comes from a, with width 5 instead of the base's 4.
    EXPECT_EQ(loaded.candidates, (Paths{b / "k/a.map", a / "k/a.map", s.dir / "k/a.map"}));
    EXPECT_EQ(*loaded.map, a / "k/a.map");
    EXPECT_EQ(loaded.terrain->width(), 5u);
    EXPECT_EQ(loaded.files(), (Paths{scene, a / "k/a.map"}));
    // The absent path in b is watched as well, since a file created there later would take
    // precedence over the one in a.
    EXPECT_EQ(loaded.watched(), (Paths{scene, b / "k/a.map", a / "k/a.map", s.dir / "k/a.map"}));
}

TEST(SceneHandle, LoadFailures) {
    Scratch s;
    const fs::path missing = s.dir / "none.ron";
    auto r = load(missing, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(r.error().message(),
              "cannot read scene " + missing.string() + ": No such file or directory (os error 2)");
    // The path of an unreadable scene stands in the message alone; `file` stays empty, unlike in
    // the parse errors below.
    EXPECT_FALSE(r.error().hint().has_value());
    EXPECT_FALSE(r.error().file().has_value());

    // The scene is parsed before the roots are built: a broken scene wins over a bad mod.
    const fs::path broken = s.write("broken.ron", "(format: 1,");
    auto p = load(broken, {s.dir / "no-mod"});
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().code(), ErrorCode::SceneParseFailed);
    EXPECT_EQ(p.error().file(), std::optional<std::string>(broken.string()));

    const fs::path sim = s.write("sim.ron", kSimScene);
    // This scene needs no map, yet a missing mod directory still fails the load, because the roots
    // are built for every scene.
    auto m = load(sim, {s.dir / "no-mod"});
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().code(), ErrorCode::AssetRootMissing);

    auto no_map = load(s.write("v.ron", view_scene("gone.map")), {});
    ASSERT_FALSE(no_map.ok());
    EXPECT_EQ(no_map.error().code(), ErrorCode::AssetMissing);

    auto escaping = load(s.write("e.ron", view_scene("../a.map")), {});
    ASSERT_FALSE(escaping.ok());
    EXPECT_EQ(escaping.error().code(), ErrorCode::AssetPathEscapesRoot);

    // One extra newline at the end is enough for the map to be refused. The error names the map,
    // not the scene that refers to it.
    const fs::path bad_map = s.write("bad.map", map_text(4) + "\n");
    auto parse = load(s.write("b.ron", view_scene("bad.map")), {});
    ASSERT_FALSE(parse.ok());
    EXPECT_EQ(parse.error().code(), ErrorCode::MapParseFailed);
    EXPECT_EQ(parse.error().file(), std::optional<std::string>(bad_map.string()));

    s.write("a.map", map_text(4));
    // Scene and map are both valid alone. A map of width 4 has columns 0 to 3, so x = 4 is the
    // first one outside, and the error points to the scene because the centre is set there.
    const fs::path outside = s.write("o.ron", view_scene("a.map", 4));
    auto centre = load(outside, {});
    ASSERT_FALSE(centre.ok());
    EXPECT_EQ(centre.error().code(), ErrorCode::SceneInvalid);
    EXPECT_EQ(centre.error().message(), "the centre tile (4,1) is outside this 4x2 map");
    EXPECT_EQ(centre.error().file(), std::optional<std::string>(outside.string()));
    EXPECT_EQ(centre.error().line(), std::optional<std::uint32_t>(1));
}

TEST(SceneHandle, FingerprintText) {
    Scratch s;
    s.write("a.map", map_text(4));
    auto h = *SceneHandle::open(s.write("s.ron", view_scene("a.map")), {});
    const std::string own = h.watcher.fingerprint().to_hex();
    EXPECT_FALSE(*h.changed_since_hex(own));
    std::string upper = own;
    // Starts after "0x": the digits may be in either case, but the prefix may not, as the first
    // refused text below shows.
    for (std::size_t i = 2; i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(upper[i]));
    EXPECT_FALSE(*h.changed_since_hex(upper));
    EXPECT_TRUE(*h.changed_since_hex("0x0000000000000000"));

    // A valid text has 18 characters. These have a capital X, 17 digits, 15 digits and nothing at
    // all; each must give an error, not count as a changed fingerprint.
    for (const std::string& bad :
         {"0X" + own.substr(2), own + "0", own.substr(0, 17), std::string("")}) {
        auto r = h.changed_since_hex(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().code(), ErrorCode::SceneInvalid);
        EXPECT_EQ(r.error().message(),
                  engine_core::text::quoted(bad) +
                      " is not a fingerprint: expected 0x followed by exactly 16 "
                      "hex digits, got " +
                      engine_core::text::quoted(bad));
        EXPECT_EQ(
            r.error().hint(),
            std::optional<std::string>(
                "pass the fingerprint a previous engine check printed, 0x and sixteen hex digits"));
    }
}

TEST(SceneHandle, ReloadsWhenAWatchedFileChanges) {
    Scratch s;
    const fs::path mod = s.mkdir("mod");
    s.write("a.map", map_text(4));
    const fs::path scene = s.write("s.ron", view_scene("a.map"));
    auto h = *SceneHandle::open(scene, {mod});
    EXPECT_EQ(h.mods, Paths{mod});
    EXPECT_TRUE(h.reload_if_changed()->empty());

    // A map created later in a mod directory is a change, and the reload picks it up.
    const fs::path in_mod = s.write("mod/a.map", map_text(6));
    // Nothing existed at this path when the handle was opened, but it was watched as a candidate.
    // The scene and the base map did not change, so they are not listed.
    EXPECT_EQ(*h.reload_if_changed(), Paths{in_mod});
    EXPECT_EQ(*h.loaded.map, in_mod);
    EXPECT_EQ(h.loaded.terrain->width(), 6u);
    // The reload took a new fingerprint, so the same change is not reported twice.
    EXPECT_TRUE(h.reload_if_changed()->empty());
    EXPECT_FALSE(*h.changed_since_hex(h.watcher.fingerprint().to_hex()));
}

TEST(SceneHandle, FailedReloadKeepsTheSceneAndRetries) {
    Scratch s;
    s.write("a.map", map_text(4));
    const fs::path scene = s.write("s.ron", view_scene("a.map"));
    auto h = *SceneHandle::open(scene, {});
    const auto total = h.watcher.fingerprint().total;

    s.write("s.ron", "(format: 1, name: ");
    // Two attempts, because a failed reload must leave the watcher as it was. If the first one
    // stored the new fingerprint, the second would see no change and return an empty list instead
    // of the error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto r = h.reload_if_changed();
        ASSERT_FALSE(r.ok()) << attempt;
        EXPECT_EQ(r.error().code(), ErrorCode::SceneParseFailed);
        EXPECT_EQ(h.loaded.terrain->width(), 4u);
        EXPECT_EQ(h.watcher.fingerprint().total, total);
    }
    // A broken map is retried the same way.
    s.write("s.ron", view_scene("a.map", 2));
    s.write("a.map", "broken\n");
    EXPECT_EQ(h.reload_if_changed().error().code(), ErrorCode::MapParseFailed);
    EXPECT_EQ(h.reload_if_changed().error().code(), ErrorCode::MapParseFailed);
    // The new scene file, with centre 2, is readable by now, but the handle keeps centre 1: scene
    // and map are replaced together or not at all.
    EXPECT_EQ(h.loaded.scene.view->center_tile[0], 1u);

    s.write("a.map", map_text(8));
    // Changes are measured from the last successful load, here the opening, so the scene edited
    // before the failed attempts is listed along with the repaired map, in watch order.
    EXPECT_EQ(*h.reload_if_changed(), (Paths{scene, s.dir / "a.map"}));
    EXPECT_EQ(h.loaded.scene.view->center_tile[0], 2u);
    EXPECT_EQ(h.loaded.terrain->width(), 8u);
    EXPECT_NE(h.watcher.fingerprint().total, total);
}

}  // namespace
