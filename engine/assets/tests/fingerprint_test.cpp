/*
 * Checks file fingerprints, which hold a checksum per file and a total over the whole list, and
 * which show what changed between two states. of_files fails on a file it cannot read, while
 * of_candidates leaves absent ones out. A Watcher keeps a fingerprint, compares it with the disk
 * on request and then moves on to the new state. The expected hashes are rebuilt step by step,
 * which pins the order of the hashed values.
 */
#include "engine/assets/fingerprint.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/tests/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::fingerprint::Fingerprint;
using engine_assets::fingerprint::Watcher;
using engine_core::ErrorCode;
using engine_core::checksum::ChecksumHasher;
using Paths = std::vector<fs::path>;

struct Scratch : engine_core_test::ScratchDir {
    Scratch() : ScratchDir("maps-fp") {}
};

TEST(Fingerprint, FileChecksumFoldsTheLengthTwice) {
    ChecksumHasher h;
    h.write_u64(3);
    h.write_bytes(std::string_view("abc"));
    EXPECT_EQ(engine_assets::fingerprint::file_checksum("abc").value, h.finish());
}

TEST(Fingerprint, TotalOverEntries) {
    Scratch s;
    const fs::path a = s.write("a.txt", "alpha");
    const auto fp = *Fingerprint::of_files({a});
    ASSERT_EQ(fp.files.size(), 1u);
    EXPECT_EQ(fp.files[0].path, a);
    EXPECT_EQ(fp.files[0].checksum, engine_assets::fingerprint::file_checksum("alpha"));
    // The total takes in the number of entries, then for each one the length and text of its path
    // and its checksum. A renamed file thus changes the total even if its content stays the same.
    ChecksumHasher h;
    h.write_u64(1);
    h.write_u64(a.string().size());
    h.write_bytes(a.string());
    h.write_u64(fp.files[0].checksum.value);
    EXPECT_EQ(fp.total.value, h.finish());
    EXPECT_EQ(fp.to_hex(), fp.total.to_hex());
    EXPECT_EQ(fp.to_hex().size(), 18u);
}

TEST(Fingerprint, MissingCandidatesAreLeftOut) {
    Scratch s;
    const fs::path file = s.write("plain", "x");
    fs::create_directories(s.dir / "dir");
    // Absent, a directory, and a path under a file all count as absent.
    const Paths paths{s.dir / "none", s.dir / "dir", file / "child"};
    const auto fp = *Fingerprint::of_candidates(paths);
    EXPECT_TRUE(fp.files.empty());
    // An empty list still hashes its count of zero, so its total is not simply 0.
    ChecksumHasher h;
    h.write_u64(0);
    EXPECT_EQ(fp.total.value, h.finish());

    auto strict = Fingerprint::of_files({s.dir / "none"});
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().code(), ErrorCode::IoReadFailed);
    EXPECT_EQ(strict.error().message(), "cannot read " + (s.dir / "none").string() +
                                            " for its fingerprint: No such file or directory "
                                            "(os error 2)");
    EXPECT_FALSE(strict.error().hint().has_value());
    EXPECT_FALSE(Fingerprint::of_files({s.dir / "dir"}).ok());
}

TEST(Fingerprint, WatcherReportsCreatedChangedAndDeletedFiles) {
    Scratch s;
    const fs::path a = s.write("a", "one");
    const fs::path b = s.dir / "b";
    // File b does not exist yet. The watcher keeps its path without an entry, and so can report it
    // once it appears.
    auto w = *Watcher::create({a, b});
    EXPECT_EQ(w.paths(), (Paths{a, b}));
    EXPECT_EQ(w.fingerprint().files.size(), 1u);
    EXPECT_TRUE(w.changed()->empty());

    s.write("b", "new");
    EXPECT_EQ(*w.changed(), Paths{b});
    // The call before took the new state as its baseline, so a change is reported once.
    EXPECT_TRUE(w.changed()->empty());
    fs::remove(b);
    EXPECT_EQ(*w.changed(), Paths{b});

    s.write("a", "two");
    EXPECT_EQ(*w.changed(), Paths{a});
    // Rewriting the same text is no change, because contents are compared and not file times.
    s.write("a", "two");
    EXPECT_TRUE(w.changed()->empty());

    // A restored earlier fingerprint makes the same change show again.
    const Fingerprint before = w.fingerprint();
    s.write("a", "three");
    EXPECT_EQ(*w.changed(), Paths{a});
    w.restore(before);
    EXPECT_EQ(*w.changed(), Paths{a});
}

// The total depends on the order and spelling of the paths, while changed_since matches entries by
// path. Two totals can therefore differ with no file changed.
TEST(Fingerprint, ChangedSinceComparesPathsByComponents) {
    Scratch s;
    const fs::path a = s.write("a", "1");
    const fs::path b = s.write("b", "2");
    const auto ab = *Fingerprint::of_candidates({a, b});
    const auto ba = *Fingerprint::of_candidates({b, a});
    EXPECT_NE(ab.total, ba.total);
    EXPECT_TRUE(ab.changed_since(ba).empty());

    // The second slash changes the path's text, which goes into the total, but not its components,
    // which path equality compares.
    const fs::path doubled = s.dir.string() + "//a";
    const auto d = *Fingerprint::of_candidates({doubled, b});
    EXPECT_NE(d.total, ab.total);
    EXPECT_TRUE(d.changed_since(ab).empty());

    // New and changed in the newer order, then vanished in the earlier order.
    const fs::path c = s.write("c", "3");
    s.write("b", "changed");
    // File a is still on the disk; it counts as vanished because the newer list does not name it.
    const auto now = *Fingerprint::of_candidates({c, b});
    EXPECT_EQ(now.changed_since(ab), (Paths{c, b, a}));
}

}  // namespace
