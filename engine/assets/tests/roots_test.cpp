/*
 * Checks which asset names are accepted and which root answers for them. A name is first checked
 * as plain text, then tried against the mods from the last one pushed to the first, and finally
 * against the base. The tests build small directory trees in a scratch directory and compare the
 * paths found, the full list of candidates, and the messages and hints of each refusal.
 */
#include "engine/assets/roots.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/core/tests/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::roots::AssetRoots;
using engine_assets::roots::checked_relative;
using engine_core::ErrorCode;

struct Scratch : engine_core_test::ScratchDir {
    Scratch() : ScratchDir("maps-roots") {}
    // Creates the file below the scratch directory and returns its path; the text matters only
    // where two roots hold the same name.
    fs::path file(const std::string& rel, const std::string& text = "x") const {
        return write(rel, text);
    }
};

const std::string kLeavesHint =
    "an asset outside the roots is not part of the scene's fingerprint and cannot be baked";

// The name is judged part by part, without touching the disk. Only a part that is exactly `..`
// leaves the root, so `...` and `..a` pass, while `a/../a.map` is refused although it would end up
// inside.
TEST(AssetRoots, CheckedRelativeNames) {
    struct Case {
        std::string name;
        std::optional<std::string> message;  // none: accepted
        std::optional<std::string> hint;
    };
    // The name with a null byte needs its length, 5 + 1 + 4 = 10, or the string would stop at
    // `a.map` and be accepted. The message shows the byte as `\0`.
    const std::vector<Case> cases = {
        {"karten/a.map", {}, {}},
        {"./a.map", {}, {}},
        {"a/./b.map", {}, {}},
        {"a//b.map", {}, {}},
        {"...", {}, {}},
        {"..a/b", {}, {}},
        {"", "an empty asset path names nothing", {}},
        {"/etc/passwd", "the asset path \"/etc/passwd\" is absolute",
         "asset paths are relative to the scene's own directory"},
        {"../a.map", "the asset path \"../a.map\" leaves its root", kLeavesHint},
        {"a/../a.map", "the asset path \"a/../a.map\" leaves its root", kLeavesHint},
        {"a/..", "the asset path \"a/..\" leaves its root", kLeavesHint},
        {std::string("a.map\0.png", 10), "the asset path \"a.map\\0.png\" leaves its root",
         kLeavesHint},
    };
    for (const auto& c : cases) {
        auto r = checked_relative(c.name);
        if (!c.message) {
            ASSERT_TRUE(r.ok()) << c.name;
            // An accepted name comes back as it was written, with `./` and `//` kept.
            EXPECT_EQ(*r, c.name);
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code(), ErrorCode::AssetPathEscapesRoot) << c.name;
        EXPECT_EQ(r.error().message(), *c.message);
        EXPECT_EQ(r.error().hint(), c.hint) << c.name;
        EXPECT_FALSE(r.error().file().has_value());
    }
}

TEST(AssetRoots, SearchOrderAndOverrides) {
    Scratch s;
    const fs::path base = s.mkdir("base"), m1 = s.mkdir("m1"), m2 = s.mkdir("m2");
    s.file("base/k/a.map", "base");
    s.file("m1/k/a.map", "m1");
    s.file("base/k/b.map");
    auto roots = engine_core::expect(AssetRoots::create(base), "base");
    ASSERT_TRUE(roots.push_mod(m1).ok());
    ASSERT_TRUE(roots.push_mod(m2).ok());
    EXPECT_EQ(roots.search_order(), (std::vector<fs::path>{m2, m1, base}));
    // `m2` is searched first but lacks the file, so `m1` answers and hides the copy in the base.
    EXPECT_EQ(*roots.resolve("k/a.map"), m1 / "k/a.map");
    EXPECT_EQ(*roots.resolve("k/b.map"), base / "k/b.map");
    EXPECT_EQ(*roots.candidates("./k/a.map"),
              (std::vector<fs::path>{m2 / "./k/a.map", m1 / "./k/a.map", base / "./k/a.map"}));
    // Paths compare part by part and ignore doubled separators, so the spelling is compared as a
    // string too.
    EXPECT_EQ(roots.candidates("./k/a.map")->front().string(), (m2 / "./k/a.map").string());
    // A directory under the asset's name in a higher root does not hide the file.
    s.mkdir("m2/k/b.map");
    EXPECT_EQ(*roots.resolve("k/b.map"), base / "k/b.map");
    // Missing everywhere: candidates still list one path per root.
    EXPECT_EQ(roots.candidates("k/none.map")->size(), 3u);
    auto missing = roots.resolve("k/none.map");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ErrorCode::AssetMissing);
    EXPECT_EQ(missing.error().message(), "no root holds the asset \"k/none.map\"");
    EXPECT_EQ(missing.error().asset(), std::optional<std::string>("k/none.map"));
    // The hint lists the roots in the order they were searched, not the order they were added.
    EXPECT_EQ(missing.error().hint(),
              std::optional<std::string>("searched, in order: " + m2.string() + ", " + m1.string() +
                                         ", " + base.string()));
    // The name check runs before any root is searched.
    EXPECT_EQ(roots.resolve("../k/a.map").error().code(), ErrorCode::AssetPathEscapesRoot);
    // `candidates` applies the same name check as `resolve`, so an empty name is an error and not
    // a list of the roots themselves.
    EXPECT_EQ(roots.candidates("").error().code(), ErrorCode::AssetPathEscapesRoot);
}

TEST(AssetRoots, BaseAloneAndMissingRoots) {
    Scratch s;
    const fs::path base = s.mkdir("base");
    // A regular file exists but is no directory, so it must be refused both as base and as mod.
    const fs::path file = s.file("plain.txt");
    auto roots = engine_core::expect(AssetRoots::create(base), "base");
    EXPECT_EQ(roots.resolve("x.map").error().hint(),
              std::optional<std::string>("searched, in order: " + base.string()));

    auto bad_base = AssetRoots::create(s.dir / "nope");
    ASSERT_FALSE(bad_base.ok());
    EXPECT_EQ(bad_base.error().code(), ErrorCode::AssetRootMissing);
    EXPECT_EQ(bad_base.error().message(),
              "the asset root " + (s.dir / "nope").string() + " is not a directory");
    EXPECT_EQ(bad_base.error().hint(),
              std::optional<std::string>("the base root is the directory the scene file lives in"));
    EXPECT_FALSE(AssetRoots::create(file).ok());

    auto pushed = roots.push_mod(file);
    ASSERT_FALSE(pushed.ok());
    EXPECT_EQ(pushed.error().code(), ErrorCode::AssetRootMissing);
    EXPECT_EQ(pushed.error().message(), "the mod root " + file.string() + " is not a directory");
    EXPECT_EQ(
        pushed.error().hint(),
        std::optional<std::string>("a mod is a directory; stack only directories that exist"));
    // A refused push leaves the list of mods as it was, and the roots stay usable with the base
    // alone.
    EXPECT_TRUE(roots.mods().empty());
    EXPECT_EQ(roots.search_order(), std::vector<fs::path>{base});
}

}  // namespace
