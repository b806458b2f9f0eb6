/*
 * Checks the bake manifest: how it orders entries, the text it writes, the spellings it reads, the
 * ones it refuses, and how a baked map is loaded through it. The plain tests work in memory, while
 * the fixture tests go through real files in a scratch directory. Loading tests follow one path:
 * write a source, bake it, write a manifest from the entry the bake returned, then load by source
 * name. They then alter one file at a time, so the error code tells which of source, baked file
 * and manifest no longer agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/bake.hpp"
#include "engine/assets/tests/bake_temp_dir.hpp"
#include "engine/core/tests/heap_peak.hpp"

namespace {

namespace fs = std::filesystem;
namespace bake = engine_assets::bake;
using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_core::ErrorCode;

// Both checksums are fixed text that belongs to no real bytes. That suits tests of order, text and
// parsing; a test that expects a load to succeed takes its entry from bake_terrain instead.
bake::BakeEntry entry(std::string source, std::string baked, bake::BakedKind kind) {
    return {std::move(source), std::move(baked), kind, "0x00000000000000aa", "0x00000000000000bb"};
}

// Gives each test an empty directory of its own, made before the test body runs and removed after
// it.
class ManifestDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // The running test's name is part of the path, so two tests of this fixture do not share a
        // directory even when run at the same time.
        dir_ = engine_assets_test::scratch_dir(
            "bake-manifest-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reached TearDown, so leftovers go first; otherwise an old
        // manifest could be read as this test's.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Makes the parent folders too, so callers can name a path such as src/ost.map directly. It
    // returns void because ASSERT_TRUE needs that; a failed write ends only this helper, not the
    // calling test.
    void put(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(
            bake::write_file(
                path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
                .ok());
    }
    // Replaces manifest.ron on each call and loads it by directory, so a loop over texts tests the
    // whole path from disk, not just parse.
    engine_core::Result<bake::BakeManifest> load_text(std::string_view text) {
        put(dir_ / "manifest.ron", text);
        return bake::BakeManifest::load(dir_);
    }
    fs::path dir_;
};

TEST(BakeManifest, SortsBySourceBytesStably) {
    // Byte order puts "B.png" first (B is 0x42, a is 0x61) and "a.png" before "a/b.map" ('.' is
    // 0x2E, '/' is 0x2F). The two "a.png" entries differ only in their baked name, which shows
    // that equal sources keep the order they were given in.
    bake::BakeManifest m({entry("b.map", "b.terrain", bake::BakedKind::Terrain),
                          entry("a.png", "1", bake::BakedKind::Image),
                          entry("a.map", "a.terrain", bake::BakedKind::Terrain),
                          entry("B.png", "B.image", bake::BakedKind::Image),
                          entry("a.png", "2", bake::BakedKind::Image),
                          entry("a/b.map", "a/b.terrain", bake::BakedKind::Terrain)});
    std::vector<std::string> order;
    for (const auto& e : m.entries) order.push_back(e.source + ":" + e.baked);
    EXPECT_EQ(order,
              (std::vector<std::string>{"B.png:B.image", "a.map:a.terrain", "a.png:1", "a.png:2",
                                        "a/b.map:a/b.terrain", "b.map:b.terrain"}));
    EXPECT_EQ(m.format, 1u);
    ASSERT_NE(m.entry_for("a.png"), nullptr);
    // With duplicate sources the lookup gives the first, so the stable sort decides which one is
    // found. The next check shows that case matters.
    EXPECT_EQ(m.entry_for("a.png")->baked, "1");
    EXPECT_EQ(m.entry_for("A.png"), nullptr);
}

TEST(BakeManifest, ExactText) {
    bake::BakeManifest m(
        {entry("b.wav", "b.sound", bake::BakedKind::Sound),
         entry("maps/a \"x\".map", "maps/a \"x\".terrain", bake::BakedKind::Terrain)});
    // Lines end in CR LF except the last, which ends in LF alone, and quotes inside names are
    // escaped with a backslash. A change to this layout changes every manifest written.
    const std::string expected =
        "BakeManifest(\r\n"
        "    format: 1,\r\n"
        "    entries: [\r\n"
        "        BakeEntry(\r\n"
        "            source: \"b.wav\",\r\n"
        "            baked: \"b.sound\",\r\n"
        "            kind: Sound,\r\n"
        "            source_checksum: \"0x00000000000000aa\",\r\n"
        "            baked_checksum: \"0x00000000000000bb\",\r\n"
        "        ),\r\n"
        "        BakeEntry(\r\n"
        "            source: \"maps/a \\\"x\\\".map\",\r\n"
        "            baked: \"maps/a \\\"x\\\".terrain\",\r\n"
        "            kind: Terrain,\r\n"
        "            source_checksum: \"0x00000000000000aa\",\r\n"
        "            baked_checksum: \"0x00000000000000bb\",\r\n"
        "        ),\r\n"
        "    ],\r\n"
        ")\n";
    EXPECT_EQ(m.to_text(), expected);
    // The round trip shows that the escaped quotes come back as they were.
    auto back = bake::BakeManifest::parse(m.to_text());
    ASSERT_TRUE(back.ok()) << back.error().to_text();
    EXPECT_EQ(*back, m);
}

TEST_F(ManifestDir, ReadsLeniently) {
    const bake::BakeManifest expected({entry("a.png", "a.image", bake::BakedKind::Image)});
    // Three spellings of one manifest: as written, then without type names and on one line, then
    // with comments, reordered fields, trailing commas and the unknown fields extra and note,
    // which are skipped.
    const std::vector<std::string> texts{
        expected.to_text(),
        "(format: 1, entries: [(source: \"a.png\", baked: \"a.image\", kind: Image, "
        "source_checksum: \"0x00000000000000aa\", baked_checksum: \"0x00000000000000bb\")])",
        "// comment\nBakeManifest(entries: [BakeEntry(baked_checksum: \"0x00000000000000bb\", "
        "extra: [1, (2)], "
        "kind: Image, baked: \"a.image\", source_checksum: \"0x00000000000000aa\", source: "
        "\"a.png\",)], "
        "note: \"x\", format: 1) /* end */\n",
    };
    for (const auto& text : texts) {
        auto m = load_text(text);
        ASSERT_TRUE(m.ok()) << m.error().to_text() << "\n" << text;
        EXPECT_EQ(*m, expected);
    }
}

TEST_F(ManifestDir, Refusals) {
    // Messages quote the manifest's full path, which depends on the scratch directory, so the
    // expected texts are built at run time.
    const std::string shown = (dir_ / "manifest.ron").string();
    struct Case {
        std::string text;
        // Empty when only the start of the message is checked and the parser's own wording after
        // the path is left open.
        std::string message;
    };
    // The cases are a missing field, a repeated field, a wrong type name, an unknown kind, text
    // after the end, and a format other than 1. The last one parses well, so its message speaks of
    // the format rather than of reading.
    const std::vector<Case> cases{
        {"BakeManifest(entries: [])",
         "cannot read the bake manifest " + shown +
             ": Unexpected missing field named `format` in `BakeManifest`"},
        {"(format: 1, entries: [], entries: [])",
         "cannot read the bake manifest " + shown +
             ": Unexpected duplicate field named `entries` in `BakeManifest`"},
        {"Manifest(format: 1, entries: [])", ""},
        {"(format: 1, entries: [(source: \"a\", baked: \"b\", kind: Picture, source_checksum: "
         "\"\", "
         "baked_checksum: \"\")])",
         ""},
        {"(format: 1, entries: []) x", ""},
        {"(format: 2, entries: [])",
         "the manifest " + shown + " states format 2, this engine reads 1"},
    };
    for (const auto& c : cases) {
        auto m = load_text(c.text);
        ASSERT_FALSE(m.ok()) << c.text;
        EXPECT_EQ(m.error().code(), ErrorCode::BakedAssetCorrupt) << c.text;
        EXPECT_FALSE(m.error().asset().has_value());
        EXPECT_FALSE(m.error().hint().has_value());
        if (!c.message.empty()) {
            EXPECT_EQ(m.error().message(), c.message);
        } else {
            // rfind from position 0 can match only at the start, so a result of 0 means "begins
            // with".
            EXPECT_EQ(m.error().message().rfind("cannot read the bake manifest " + shown + ": ", 0),
                      0u)
                << m.error().message();
        }
    }
    // A manifest that is absent is a read failure with a hint to bake, kept apart from one that is
    // present but malformed.
    fs::remove(dir_ / "manifest.ron");
    auto missing = bake::BakeManifest::load(dir_);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(missing.error().hint(), "run engine bake to produce one");
}

// The steps build on each other's files: the source is changed first, then the baked file is
// damaged, then removed. The damaged file is not restored, so a check that needs it whole must
// come before that step.
TEST_F(ManifestDir, LoadsBakedMapsAndTellsStaleFromCorrupt) {
    auto map =
        engine_core::expect(Terrain::from_parts(2, 2, 1, 7, std::vector<Ground>(4, Ground::Sand),
                                                {0, 3, 0, 0}, {0}, {1}),
                            "map");
    const fs::path source = dir_ / "src" / "ost.map";
    put(source, map.to_text());
    const fs::path out = dir_ / "out";
    // On success this gives a pair: first is the manifest entry, second the path of the baked
    // file.
    auto baked = bake::bake_terrain(source, "ost.map", out);
    ASSERT_TRUE(baked.ok()) << baked.error().to_text();
    ASSERT_TRUE(bake::BakeManifest({baked->first}).write(out).ok());

    auto loaded = bake::load_baked_from_manifest(out, "ost.map", source);
    ASSERT_TRUE(loaded.ok()) << loaded.error().to_text();
    EXPECT_EQ(*loaded, map);

    // Names are matched by exact bytes, so "OST.map" does not find the entry for "ost.map".
    auto absent = bake::load_baked_from_manifest(out, "OST.map", std::nullopt);
    ASSERT_FALSE(absent.ok());
    EXPECT_EQ(absent.error().code(), ErrorCode::AssetMissing);
    EXPECT_EQ(absent.error().message(),
              "the bake manifest in " + out.string() + " holds no entry for \"OST.map\"");
    EXPECT_EQ(absent.error().asset(), "OST.map");
    EXPECT_EQ(absent.error().hint(), "bake the directory the scene's assets live in");

    // One more byte changes the source's checksum while the baked file and manifest still agree.
    // The result is stale, not corrupt.
    put(source, map.to_text() + "x");
    auto stale = bake::load_baked_from_manifest(out, "ost.map", source);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error().code(), ErrorCode::BakedAssetStale);
    EXPECT_EQ(stale.error().message().rfind("ost.map was baked from checksum " +
                                                baked->first.source_checksum +
                                                " but its source now reads 0x",
                                            0),
              0u);
    EXPECT_EQ(stale.error().hint(), "run engine bake again, or render without --baked");
    // Without a source path there is nothing to compare against, so the same baked file still
    // loads.
    EXPECT_TRUE(bake::load_baked_from_manifest(out, "ost.map", std::nullopt).ok());

    auto bytes = *bake::read_file(baked->second);
    // Flips the lowest bit of one byte and keeps the length, so the file's size cannot give the
    // damage away.
    bytes[20] ^= 1;
    ASSERT_TRUE(bake::write_file(baked->second, bytes).ok());
    auto damaged = bake::load_baked_from_manifest(out, "ost.map", std::nullopt);
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().code(), ErrorCode::BakedAssetCorrupt);
    // Here the error names the baked file's path; for a whole file whose checksum differs from the
    // manifest's, it names the source instead.
    EXPECT_EQ(damaged.error().asset(), baked->second.string());

    fs::remove(baked->second);
    auto gone = bake::load_baked_from_manifest(out, "ost.map", std::nullopt);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(gone.error().message().rfind(
                  "cannot read baked terrain " + baked->second.string() + ": ", 0),
              0u);
}

TEST_F(ManifestDir, RefusesBakedNamesOutsideTheDirectory) {
    // A real file stands where the relative names lead, so the refusal cannot come from a missing
    // file.
    put(dir_ / "secret.terrain", "x");
    fs::create_directories(dir_ / "out");
    // From out, "a/../../secret.terrain" goes into a, back to out, then up to the scratch
    // directory, though it does not begin with "..". The last name needs its length of 3, or the
    // string would stop at the zero byte and be just "a".
    const std::vector<std::string> names{"../secret.terrain", "/etc/passwd",
                                         "a/../../secret.terrain", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        auto e = entry("a.map", name, bake::BakedKind::Terrain);
        ASSERT_TRUE(bake::BakeManifest({e}).write(dir_ / "out").ok());
        auto loaded = bake::load_baked_from_manifest(dir_ / "out", "a.map", std::nullopt);
        ASSERT_FALSE(loaded.ok()) << name;
        EXPECT_EQ(loaded.error().code(), ErrorCode::BakedAssetCorrupt) << name;
        EXPECT_EQ(loaded.error().asset(), "a.map");
    }
}

// A baked file whole in itself but from another bake than the manifest (a bake
// stopped between its renames, a file copied in by hand) is no consistent pair.
TEST_F(ManifestDir, ABakedFileFromAnotherBakeIsRefused) {
    // Only the seed differs between the two maps, so both bakes give valid files under the same
    // source name.
    const auto map_of = [](std::uint64_t seed) {
        return engine_core::expect(
            Terrain::from_parts(2, 1, 1, seed, {Ground::Earth, Ground::Sand}, {0, 5}, {0}, {1}),
            "map");
    };
    const fs::path source = dir_ / "src" / "ost.map";
    put(source, map_of(1).to_text());
    auto first = bake::bake_terrain(source, "ost.map", dir_ / "first");
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(bake::BakeManifest({first->first}).write(dir_ / "first").ok());
    put(source, map_of(2).to_text());
    auto second = bake::bake_terrain(source, "ost.map", dir_ / "second");
    ASSERT_TRUE(second.ok());

    // The first manifest now sits beside the second bake's file, which is intact in itself. Only
    // comparing its checksum with the listed one can reveal the mix.
    fs::copy_file(second->second, first->second, fs::copy_options::overwrite_existing);
    auto mixed = bake::load_baked_from_manifest(dir_ / "first", "ost.map", std::nullopt);
    ASSERT_FALSE(mixed.ok());
    EXPECT_EQ(mixed.error().code(), ErrorCode::BakedAssetCorrupt);
    EXPECT_EQ(mixed.error().asset(), "ost.map");
    EXPECT_EQ(mixed.error().message(), first->second.string() + " has checksum " +
                                           second->first.baked_checksum + " but the manifest in " +
                                           (dir_ / "first").string() + " lists " +
                                           first->first.baked_checksum);
}

}  // namespace

// Hostile manifests: read or refused as a small one of the same shape, within
// 8 x size + 16 MiB.
TEST_F(ManifestDir, HostileManifestsStayWithinTheirBound) {
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    const std::string one =
        "(source: \"a.png\", baked: \"a.image\", kind: Image, source_checksum: \"0x00000000000000aa\", "
        "baked_checksum: \"0x00000000000000bb\")";
    // A long list in an unknown field comes before one good entry, so the reader must pass over it
    // without keeping memory for every element, and still find the entry.
    const std::string skipped = engine_test::hostile_text("(format: 1, note: [", "0,", "0", "], entries: [" + one + "])");
    // Every entry is empty, so reading must end with the missing source field, in the same words
    // as for a short list.
    const std::string units = engine_test::hostile_text("(format: 1, entries: [", "(),", "()", "])");
    const std::string shown = (dir_ / "manifest.ron").string();
    struct Case {
        // A reference, so the large texts are not copied; both strings must outlive the cases.
        const std::string& text;
        std::string message;  // empty: read
    };
    const Case cases[] = {
        {skipped, ""},
        {units, "cannot read the bake manifest " + shown + ": Unexpected missing field named `source` in `BakeEntry`"},
    };
    for (const Case& c : cases) {
        // Made after the text is built and before the load, so that the measurement covers the
        // reading; the inner scope ends the manifest's life before the result is checked.
        engine_test::HeapPeak peak;
        {
            auto m = load_text(c.text);
            if (c.message.empty()) {
                ASSERT_TRUE(m.ok()) << m.error().to_text();
                EXPECT_EQ(m->entries.size(), 1u);
            } else {
                ASSERT_FALSE(m.ok());
                EXPECT_EQ(m.error().message(), c.message);
            }
        }
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(c.text.size()));
    }
}
