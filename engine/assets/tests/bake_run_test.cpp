#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/bake.hpp"
#include "engine/assets/bake_run.hpp"
#include "engine/assets/tests/bake_temp_dir.hpp"
#include "engine/assets/tests/held_bake.hpp"
#include "engine/assets/tests/source_swaps.hpp"
#include "engine/assets/tests/unreachable_tree.hpp"
#include "engine/core/file_claim.hpp"
#include "engine/core/file_stage.hpp"
#include "engine/core/image.hpp"
#include "engine/core/text.hpp"

namespace {

namespace fs = std::filesystem;
namespace bake = engine_assets::bake;
namespace run = engine_assets::bake_run;
using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_assets_test::held_bake;
using engine_core::ErrorCode;

std::string map_text() {
    return engine_core::expect(
               Terrain::from_parts(2, 1, 1, 3, {Ground::Earth, Ground::Sand}, {0, 5}, {0}, {1}),
               "map")
        .to_text();
}

std::string wav_text() {
    // RIFF, WAVE, a 16-byte fmt chunk (PCM, mono, 8000 Hz, 16 bit) and two samples.
    std::string w(
        "RIFF\0\0\0\0WAVEfmt "
        "\x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\x04\0\0\0\x01\0\x02\0",
        48);
    return w;
}

// A bake on a full disk, played by a file size limit in a child process (it holds
// for root too): every write past 16 bytes fails. True when it fails as it should.
bool bake_fails_on_a_full_disk(const fs::path& input, const fs::path& output) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto again = run::bake_directory(input, output);
        ::_exit(!again.ok() && again.error().code() == ErrorCode::IoWriteFailed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class BakeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = engine_assets_test::scratch_dir(
            "bake-run-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(in());
    }
    void TearDown() override {
        engine_assets_test::remove_deep_tree(in());
        fs::remove_all(dir_);
    }
    fs::path in() const { return dir_ / "in"; }
    fs::path out() const { return dir_ / "out"; }
    void put(const std::string& relative, const std::string& text) {
        const fs::path p = in() / relative;
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(
            bake::write_file(
                p, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
                .ok());
    }
    void put_png(const std::string& relative) {
        const fs::path p = in() / relative;
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(engine_core::image::Rgba8Image(1, 1, {1, 2, 3, 255}).save(p).ok());
    }
    std::string read(const fs::path& p) {
        auto bytes = bake::read_file(p);
        return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
    }
    fs::path dir_;
};

TEST_F(BakeRun, FindsSourcesByExactExtensionInByteOrder) {
    put("A.PNG", "x");
    put("b.Map", "x");
    put("c.wave", "x");
    put(".map", "x");
    put("x.tar.map", "x");
    put("levels.map/inner.map", "x");
    put("a.map", "x");
    put("a/b.map", "x");
    put("B.map", "x");
    auto maps = run::sources_under(in(), "map");
    ASSERT_TRUE(maps.ok()) << maps.error().to_text();
    EXPECT_EQ(*maps, (std::vector<std::string>{"B.map", "a.map", "a/b.map", "levels.map/inner.map",
                                               "x.tar.map"}));
    auto pngs = run::sources_under(in(), "png");
    ASSERT_TRUE(pngs.ok());
    EXPECT_TRUE(pngs->empty());
}

TEST_F(BakeRun, DirectoryLinkCyclesEnd) {
    put("maps/a.map", "x");
    fs::create_directory_symlink(in(), in() / "maps" / "loop");
    fs::create_directory_symlink(in() / "maps", in() / "again");
    auto maps = run::sources_under(in(), "map");
    ASSERT_TRUE(maps.ok()) << maps.error().to_text();
    // The tree is read once; which link name reaches it first does not matter.
    EXPECT_EQ(maps->size(), 1u);
}

TEST_F(BakeRun, BakesReportsAndWritesTheManifest) {
    put("maps/x.map", map_text());
    put_png("maps/x.png");
    put("B.wav", wav_text());
    auto report = run::bake_directory(in(), out());
    ASSERT_TRUE(report.ok()) << report.error().to_text();
    ASSERT_EQ(report->entries.size(), 3u);
    EXPECT_EQ(report->baked, 3u);
    EXPECT_EQ(report->entries[0].source, "B.wav");
    EXPECT_EQ(report->entries[0].baked, "B.sound");
    EXPECT_EQ(report->entries[0].kind, "sound");
    EXPECT_EQ(report->entries[1].baked, "maps/x.terrain");
    EXPECT_EQ(report->entries[2].baked, "maps/x.image");
    EXPECT_EQ(report->entries[2].kind, "image");
    std::uint64_t source_total = 0;
    std::uint64_t baked_total = 0;
    for (const auto& e : report->entries) {
        EXPECT_EQ(e.source_bytes, fs::file_size(in() / e.source));
        EXPECT_EQ(e.baked_bytes, fs::file_size(out() / e.baked));
        source_total += e.source_bytes;
        baked_total += e.baked_bytes;
    }
    EXPECT_EQ(report->source_bytes, source_total);
    EXPECT_EQ(report->baked_bytes, baked_total);
    EXPECT_EQ(report->entries[0].baked_bytes, 14u + 16 + 4);

    EXPECT_EQ(run::report_prose(*report), "baked 3 asset(s), " + std::to_string(source_total) +
                                              " bytes of source into " +
                                              std::to_string(baked_total) + " bytes\n");
    const std::string json = run::report_json(*report);
    const std::string head =
        "{\"status\":\"baked\",\"input\":\"" + in().string() + "\",\"output\":\"" + out().string() +
        "\",\"baked\":3,\"source_bytes\":" + std::to_string(source_total) +
        ",\"baked_bytes\":" + std::to_string(baked_total) + ",\"manifest\":\"" +
        (out() / "manifest.ron").string() +
        "\",\"entries\":[{\"source\":\"B.wav\",\"baked\":\"B.sound\",\"kind\":\"sound\","
        "\"source_bytes\":48,\"baked_bytes\":34},";
    EXPECT_EQ(json.substr(0, head.size()), head);
    EXPECT_EQ(json.substr(json.size() - 4), "}]}\n");
    EXPECT_EQ(json.back(), '\n');
    EXPECT_EQ(json.find('\n'), json.size() - 1);

    const std::string manifest = read(out() / "manifest.ron");
    EXPECT_EQ(manifest.substr(0, 15), "BakeManifest(\r\n");
    EXPECT_EQ(manifest.substr(manifest.size() - 6), "],\r\n)\n");
    auto loaded = bake::BakeManifest::load(out());
    ASSERT_TRUE(loaded.ok()) << loaded.error().to_text();
    ASSERT_EQ(loaded->entries.size(), 3u);
    EXPECT_EQ(loaded->entries[1].kind, bake::BakedKind::Terrain);
    EXPECT_TRUE(bake::load_baked_from_manifest(out(), "maps/x.map", in() / "maps/x.map").ok());

    // A second run rewrites everything and replaces the manifest as a whole.
    fs::remove(in() / "B.wav");
    auto again = run::bake_directory(in(), out());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(bake::BakeManifest::load(out())->entries.size(), 2u);
    EXPECT_TRUE(fs::exists(out() / "B.sound"));
}

TEST_F(BakeRun, InputMustBeADirectory) {
    put("file.map", map_text());
    for (const fs::path& input : {in() / "file.map", in() / "nothing"}) {
        auto report = run::bake_directory(input, out());
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error().code(), ErrorCode::IoReadFailed);
        EXPECT_EQ(report.error().message(), "the input " + input.string() + " is not a directory");
        EXPECT_EQ(report.error().hint(), "bake reads a directory of sources, not one file");
        EXPECT_FALSE(fs::exists(out()));
    }
}

// An output folder that cannot be made is a write error naming the folder, and the
// bake leaves nothing behind.
TEST_F(BakeRun, AnOutputFolderThatCannotBeMadeFailsTheBake) {
    put("a.map", map_text());
    put("file", "x");
    const struct {
        fs::path output;
        std::string message;
    } cases[] = {
        {in() / "file",
         "cannot create " + (in() / "file").string() + ": File exists (os error 17)"},
        {in() / "file" / "out",
         "cannot create " + (in() / "file" / "out").string() + ": Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        auto report = run::bake_directory(in(), c.output);
        ASSERT_FALSE(report.ok()) << c.output;
        EXPECT_EQ(report.error().code(), ErrorCode::IoWriteFailed);
        EXPECT_EQ(report.error().message(), c.message);
        EXPECT_EQ(read(in() / "file"), "x");
    }
}

TEST_F(BakeRun, NothingToBakeIsAnError) {
    put("readme.txt", "x");
    auto report = run::bake_directory(in(), out());
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().code(), ErrorCode::AssetMissing);
    EXPECT_EQ(report.error().message(), "no .map, .png or .wav files under " + in().string());
    EXPECT_EQ(report.error().hint(),
              "a bake that baked nothing and reported success would be worse than useless");
    EXPECT_TRUE(fs::is_directory(out()));
}

TEST_F(BakeRun, ARefusedSourceLeavesTheOutputAsItWas) {
    put("a.map", map_text());
    put("b.map", map_text());
    put("c.wav", "RIFF-but-not-really");
    put("d.map", map_text());
    put("e.map", map_text());
    fs::create_directories(out());
    ASSERT_TRUE(
        bake::write_file(out() / "manifest.ron", std::vector<std::uint8_t>{'o', 'l', 'd'}).ok());
    auto report = run::bake_directory(in(), out());
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().code(), ErrorCode::BakeRefused);
    EXPECT_EQ(report.error().asset(), "c.wav");
    EXPECT_FALSE(fs::exists(out() / "a.terrain"));
    EXPECT_FALSE(fs::exists(out() / "b.terrain"));
    EXPECT_FALSE(fs::exists(out() / "d.terrain"));
    EXPECT_EQ(read(out() / "manifest.ron"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 1);
}

TEST_F(BakeRun, LinksLeavingTheInputTreeAreNotFollowed) {
    put("maps/a.map", "x");
    fs::create_directories(dir_ / "outside");
    { std::ofstream(dir_ / "outside" / "secret.map") << "x"; }
    fs::create_symlink(dir_ / "outside" / "secret.map", in() / "stolen.map");
    fs::create_directory_symlink(dir_ / "outside", in() / "maps" / "elsewhere");
    fs::create_symlink("a.map", in() / "maps" / "alias.map");
    auto maps = run::sources_under(in(), "map");
    ASSERT_TRUE(maps.ok()) << maps.error().to_text();
    EXPECT_EQ(*maps, (std::vector<std::string>{"maps/a.map", "maps/alias.map"}));
}

// Sources that cannot be read whole are refused before any baked file is written:
// a FIFO would hang the bake, a device would never end.
TEST_F(BakeRun, UnreadableSourcesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"fifo", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "x.map").c_str(), 0600), 0); },
         "x.map: not a regular file"},
        {"zero-like device",
         [](const fs::path& d) {
             ASSERT_EQ(::mknod((d / "x.map").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
         },
         "x.map: not a regular file"},
        {"dangling link", [](const fs::path& d) { fs::create_symlink("gone.map", d / "x.map"); },
         "x.map: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        put("a.map", map_text());
        c.arrange(in());
        auto report = run::bake_directory(in(), out());
        ASSERT_FALSE(report.ok()) << c.label;
        EXPECT_EQ(report.error().code(), ErrorCode::IoReadFailed) << c.label;
        EXPECT_EQ(report.error().message(), "cannot read " + (in() / "").string() + c.message)
            << c.label;
        EXPECT_FALSE(fs::exists(out() / "a.terrain")) << c.label;
    }
}

TEST_F(BakeRun, AFailedReBakeKeepsTheEarlierBakedFileWhole) {
    put("a.map", map_text());
    ASSERT_TRUE(run::bake_directory(in(), out()).ok());
    const std::string baked = read(out() / "a.terrain");
    const std::string manifest = read(out() / "manifest.ron");
    EXPECT_TRUE(bake_fails_on_a_full_disk(in(), out()));
    EXPECT_EQ(read(out() / "a.terrain"), baked);
    EXPECT_EQ(read(out() / "manifest.ron"), manifest);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // The first bake's lock file stays with its bake.
    EXPECT_EQ(left, (std::vector<std::string>{".engine-claim", "a.terrain", "manifest.ron"}));
}

// Every entry below `root`, links not followed: a file by its bytes, a link by its
// target, a directory by a mark.
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            tree[name] = "<directory>";
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            tree[name] = "<other>";
        }
    }
    return tree;
}

bool holds_temporaries(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().rfind(".tmp-", 0) == 0) return true;
    }
    return false;
}

std::string other_map_text() {
    return engine_core::expect(
               Terrain::from_parts(2, 1, 1, 9, {Ground::Sand, Ground::Sand}, {3, 0}, {0}, {1}),
               "map")
        .to_text();
}

// A re-bake over an earlier one, of a changed source and a new one in a new
// directory; each case adds what makes it fail after those two were baked.
class ReBake : public BakeRun {
  protected:
    void bake_first() {
        put("a.map", map_text());
        ASSERT_TRUE(run::bake_directory(in(), out()).ok());
        put("a.map", other_map_text());
        put("sub/c.map", map_text());
    }

    // Starts a bake into `output` in a child process and returns its id once the
    // child has staged `count` baked files; the child then waits for a signal, which
    // takes its default course whatever the runner set.
    pid_t bake_in_child_until_staged(const fs::path& output, std::size_t count) {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            (void)run::bake_directory(in(), output, [&](std::size_t staged) {
                if (staged < count) return;
                const char byte = 1;
                (void)!::write(ready[1], &byte, 1);
                for (;;) ::pause();
            });
            ::_exit(3);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool staged = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return staged ? pid : -1;
    }
};

TEST_F(ReBake, AFailedReBakeLeavesTheOutputAsItWas) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"a broken source", [this] { put("z.wav", "RIFF-but-not-really"); }},
        {"a source past its size bound",
         [this] {
             put("z.map", "");
             fs::resize_file(in() / "z.map", 64u * 1024 * 1024 + 1);  // sparse
         }},
        {"a directory where a baked file goes",
         [this] {
             put("z.map", map_text());
             fs::create_directories(out() / "z.terrain");
         }},
        {"a FIFO where a baked file goes",
         [this] {
             put("z.map", map_text());
             ASSERT_EQ(::mkfifo((out() / "z.terrain").c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_);
        bake_first();
        c.arrange();
        const auto before = tree_of(out());
        auto report = run::bake_directory(in(), out());
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(tree_of(out()), before);
        // A reader of the output still gets the earlier bake, whole.
        auto loaded = bake::load_baked_from_manifest(out(), "a.map", std::nullopt);
        ASSERT_TRUE(loaded.ok()) << loaded.error().to_text();
        EXPECT_EQ(loaded->to_text(), map_text());
    }
}

// A bake stopped part way: the child has staged two baked files (one in a
// directory the re-bake made) when the signal comes.
TEST_F(ReBake, AStoppedBakeLeavesTheOutputAsItWas) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove_all(dir_);
        bake_first();
        put("z.map", map_text());
        const auto before = tree_of(out());
        const pid_t pid = bake_in_child_until_staged(out(), 2);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(holds_temporaries(out()));
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(tree_of(out()), before);
    }
}

// A bake killed outright cannot tidy up; the next bake removes what it left, and
// leaves alone the temporaries of a process that still runs.
TEST_F(ReBake, TheNextBakeRemovesTemporariesOfAKilledOne) {
    bake_first();
    put("z.map", map_text());
    const pid_t pid = bake_in_child_until_staged(out(), 2);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(holds_temporaries(out()));
    const fs::path living = out() / (".tmp-" + std::to_string(::getppid()) + "-7");
    { std::ofstream(living) << "in use"; }

    auto report = run::bake_directory(in(), out());
    ASSERT_TRUE(report.ok()) << report.error().to_text();
    fs::remove(living);
    EXPECT_FALSE(holds_temporaries(out()));
    std::map<std::string, std::string> names;
    for (const auto& [name, bytes] : tree_of(out())) names[name] = "";
    EXPECT_EQ(names, (std::map<std::string, std::string>{{".engine-claim", ""},
                                                         {"a.terrain", ""},
                                                         {"manifest.ron", ""},
                                                         {"sub", ""},
                                                         {"sub/c.terrain", ""},
                                                         {"z.terrain", ""}}));
}

// A name is baked as it is; one the manifest and the reports cannot carry as text
// is refused with nothing written, rather than passed over.
TEST_F(BakeRun, SourceNamesAreBakedAsTheyAreOrRefused) {
    struct Case {
        const char* label;
        std::string name;
        std::string baked;  // empty: the bake is refused
        std::string listed;
    };
    const std::vector<Case> cases = {
        {"a backslash in a name", "x\\y.map", "x\\y.terrain", "x\\y.map"},
        {"a name that is not UTF-8", "x\xff.map", "", ""},
        {"a directory whose name is not UTF-8", "d\xfe/x.map", "", ""},
        {"a file that is no source, named not UTF-8", "x\xff.txt", "a.terrain", "a.map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_);
        put("a.map", map_text());
        put(c.name, map_text());
        auto report = run::bake_directory(in(), out());
        if (c.baked.empty()) {
            ASSERT_FALSE(report.ok());
            EXPECT_EQ(report.error().code(), ErrorCode::BakeRefused);
            EXPECT_EQ(report.error().message(), "refusing to bake " +
                                                    engine_core::text::display_path(in() / c.name) +
                                                    ": its name is not valid UTF-8");
            EXPECT_FALSE(fs::exists(out()));
            continue;
        }
        ASSERT_TRUE(report.ok()) << report.error().to_text();
        EXPECT_TRUE(fs::is_regular_file(out() / c.baked));
        auto manifest = bake::BakeManifest::load(out());
        ASSERT_TRUE(manifest.ok());
        EXPECT_NE(manifest->entry_for(c.listed), nullptr) << manifest->to_text();
        EXPECT_EQ(manifest->entries.size(), 2u - (c.listed == "a.map"));
    }
}

// An output that leads into the input tree, through a link in the output or as
// another name of a file there, would overwrite what the bake reads: it is refused
// before anything is written. Links that lead elsewhere are written through, and
// an output folder inside the input is the output's own place.
TEST_F(BakeRun, OutputsLeadingIntoTheInputAreRefused) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::string refusal;  // the start of the message after "the output "; empty: baked
        fs::path output;      // empty: out()
        fs::path written;     // for a bake that is not refused: a file it wrote
    };
    const auto link = [](const fs::path& target, const fs::path& at) {
        fs::create_symlink(target, at);
    };
    const auto hard_link = [](const fs::path& target, const fs::path& at) {
        fs::create_hard_link(target, at);
    };
    const std::vector<Case> cases = {
        {"the manifest is a link to a source",
         [&] { link("../in/a.map", out() / "manifest.ron"); },
         "manifest.ron leads to ",
         {},
         {}},
        {"a baked file is a link to another source",
         [&] { link("../in/b.map", out() / "a.terrain"); },
         "a.terrain leads to ",
         {},
         {}},
        {"a baked file is a hard link of a source",
         [&] { hard_link(in() / "b.map", out() / "a.terrain"); },
         "a.terrain is the same file as ",
         {},
         {}},
        {"the manifest is a hard link of a file under the input that is no source",
         [&] { hard_link(in() / "notes.txt", out() / "manifest.ron"); },
         "manifest.ron is the same file as ",
         {},
         {}},
        {"a dangling link into the input",
         [&] { link("../in/new.map", out() / "manifest.ron"); },
         "manifest.ron leads to ",
         {},
         {}},
        {"a folder of the output is a link into the input",
         [&] {
             put("sub/c.map", map_text());
             link("../in/sub", out() / "sub");
         },
         "sub/c.terrain leads to ",
         {},
         {}},
        {"a link leading elsewhere is written through",
         [&] {
             fs::create_directories(dir_ / "elsewhere");
             link("../elsewhere/a.terrain", out() / "a.terrain");
         },
         "",
         {},
         dir_ / "elsewhere" / "a.terrain"},
        {"an output folder inside the input, baked into a second time",
         [&] { ASSERT_TRUE(run::bake_directory(in(), in() / "baked").ok()); }, "", in() / "baked",
         in() / "baked" / "manifest.ron"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_);
        put("a.map", map_text());
        put("b.map", other_map_text());
        put("notes.txt", "notes");
        fs::create_directories(out());
        c.arrange();
        const fs::path output = c.output.empty() ? out() : c.output;
        const auto input_before = tree_of(in());
        const auto output_before = tree_of(output);
        auto report = run::bake_directory(in(), output);
        if (c.refusal.empty()) {
            ASSERT_TRUE(report.ok()) << report.error().to_text();
            EXPECT_TRUE(fs::is_regular_file(c.written));
            EXPECT_EQ(read(in() / "a.map"), map_text());
            EXPECT_EQ(read(in() / "b.map"), other_map_text());
            EXPECT_EQ(read(in() / "notes.txt"), "notes");
            continue;
        }
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error().code(), ErrorCode::InvalidArgument);
        EXPECT_EQ(report.error().message().rfind("the output " + (out() / c.refusal).string(), 0),
                  0u)
            << report.error().message();
        EXPECT_EQ(tree_of(in()), input_before);
        EXPECT_EQ(tree_of(output), output_before);
    }
}

// What a bake cannot reach might be a source: the bake fails naming it, with
// nothing written, rather than reporting success without it. A folder that can be
// listed but not entered stops only an ordinary user, so the bake runs as one.
TEST_F(BakeRun, EntriesTheBakeCannotReachFailIt) {
    struct Case {
        const char* label;
        std::function<fs::path()> arrange;  // gives the entry the bake cannot reach
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a source at a path longer than PATH_MAX",
         [&] {
             return engine_assets_test::deep_tree_beyond_reach(in(), in(), "x.map", map_text());
         },
         "File name too long (os error 36)"},
        {"a folder of sources below one that can be listed but not entered",
         [&] {
             put("locked/maps/x.map", map_text());
             engine_assets_test::forbid_entering(in() / "locked");
             return in() / "locked" / "maps";
         },
         "Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine_assets_test::remove_deep_tree(in());
        fs::remove_all(dir_);
        put("a.map", map_text());
        const fs::path unreachable = c.arrange();
        // The ordinary user may make the output, so only the walk can stop the bake.
        fs::permissions(dir_, fs::perms::all);
        const auto outcome = engine_assets_test::as_ordinary_user([&] {
            const auto report = run::bake_directory(in(), out());
            return report.ok() ? std::string("baked") : report.error().to_text();
        });
        if (!outcome) GTEST_SKIP() << "this process cannot run a bake as an ordinary user";
        EXPECT_EQ(*outcome, "[IO_READ_FAILED] cannot read " + unreachable.string() + ": " + c.why +
                                " (nothing was baked; make it readable or move it out of the "
                                "input, and bake again)");
        EXPECT_FALSE(fs::exists(out()));
    }
}

// What the bake leaves out by rule, it names in its report: files of other
// extensions and links that lead out of the input.
TEST_F(BakeRun, WhatTheBakePassesOverIsNamedInItsReport) {
    put("a.map", map_text());
    put("notes.txt", "notes");
    put("docs/readme", "read me");
    fs::create_directories(dir_ / "outside");
    put("../outside/secret.map", map_text());
    fs::create_symlink("../outside/secret.map", in() / "stolen.map");
    fs::create_directory_symlink("../../outside", in() / "docs" / "elsewhere");
    fs::create_symlink("a.map", in() / "alias.map");
    auto report = run::bake_directory(in(), out());
    ASSERT_TRUE(report.ok()) << report.error().to_text();
    EXPECT_EQ(report->baked, 2u);
    EXPECT_EQ(report->skipped,
              (std::vector<run::SkippedEntry>{{"docs/elsewhere", run::kLeadsOut},
                                              {"docs/readme", run::kOtherExtension},
                                              {"notes.txt", run::kOtherExtension},
                                              {"stolen.map", run::kLeadsOut}}));
    const std::string prose = run::report_prose(*report);
    EXPECT_EQ(prose.substr(prose.find('\n') + 1),
              "skipped docs/elsewhere: a link leading out of the input\n"
              "skipped docs/readme: not a .map, .png or .wav file\n"
              "skipped notes.txt: not a .map, .png or .wav file\n"
              "skipped stolen.map: a link leading out of the input\n");
    const std::string json = run::report_json(*report);
    const std::string tail =
        "}],\"skipped\":[{\"name\":\"docs/elsewhere\",\"reason\":\"a link leading out of the "
        "input\"},{\"name\":\"docs/readme\",\"reason\":\"not a .map, .png or .wav file\"},"
        "{\"name\":\"notes.txt\",\"reason\":\"not a .map, .png or .wav file\"},{\"name\":"
        "\"stolen.map\",\"reason\":\"a link leading out of the input\"}]}\n";
    ASSERT_GE(json.size(), tail.size());
    EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
}

// A first bake that fails or is stopped removes the output folder and the parents
// it made for it, and only those: a folder that was there, or that holds something
// another hand put there meanwhile, stays.
TEST_F(ReBake, AFailedFirstBakeRemovesTheFoldersItMade) {
    const fs::path made = dir_ / "made";
    const fs::path output = made / "deeper" / "out";
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::function<void()> bake;
        std::vector<std::string> left;  // what is left below dir_ besides the input
    };
    const auto bake_fails = [&](const run::StagedHook& hook = {}) {
        EXPECT_FALSE(run::bake_directory(in(), output, hook).ok());
    };
    const auto a_broken_source = [&] { put("z.wav", "RIFF-but-not-really"); };
    const std::vector<Case> cases = {
        // A run that finds no source at all leaves the folder asked for, empty.
        {"nothing to bake",
         [&] {
             fs::remove(in() / "a.map");
             fs::remove(in() / "b.map");
         },
         [&] { bake_fails(); },
         {"made", "made/deeper", "made/deeper/out"}},
        {"a broken source after two were staged", a_broken_source, [&] { bake_fails(); }, {}},
        {"a full disk", [] {}, [&] { EXPECT_TRUE(bake_fails_on_a_full_disk(in(), output)); }, {}},
        {"a stop signal after one was staged",
         [] {},
         [&] {
             const pid_t pid = bake_in_child_until_staged(output, 1);
             ASSERT_GT(pid, 0);
             EXPECT_TRUE(fs::is_directory(output));
             ASSERT_EQ(::kill(pid, SIGTERM), 0);
             int status = 0;
             ASSERT_EQ(::waitpid(pid, &status, 0), pid);
             EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
         },
         {}},
        {"a parent that was there",
         [&] {
             a_broken_source();
             fs::create_directories(made);
         },
         [&] { bake_fails(); },
         {"made"}},
        {"a folder another hand wrote into",
         a_broken_source,
         [&] {
             bake_fails([&](std::size_t) { std::ofstream(output / "theirs.txt") << "theirs"; });
         },
         {"made", "made/deeper", "made/deeper/out", "made/deeper/out/theirs.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_);
        put("a.map", map_text());
        put("b.map", other_map_text());
        c.arrange();
        c.bake();
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string name = fs::relative(entry.path(), dir_).string();
            if (name != "in" && name.rfind("in/", 0) != 0) left.push_back(name);
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
}

// A bake holds a few descriptors however many sources it bakes: a child allowed
// fewer open files than it has sources (soft and hard limit alike) bakes them all,
// the first time and again over its own earlier bake.
TEST_F(BakeRun, MoreSourcesThanTheDescriptorLimitAreBaked) {
    constexpr int kSources = 120;
    for (int i = 0; i < kSources; ++i)
        put("many/d" + std::to_string(i % 7) + "/s" + std::to_string(i) + ".wav", wav_text());
    for (const char* round : {"first bake", "bake again"}) {
        SCOPED_TRACE(round);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit limit{32, 32};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(77);
            const auto report = run::bake_directory(in(), out());
            if (!report.ok()) std::fprintf(stderr, "%s\n", report.error().to_text().c_str());
            ::_exit(report.ok() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the limit on descriptors cannot be set";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const auto manifest = bake::BakeManifest::load(out());
        ASSERT_TRUE(manifest.ok()) << manifest.error().to_text();
        EXPECT_EQ(manifest->entries.size(), static_cast<std::size_t>(kSources));
        EXPECT_FALSE(holds_temporaries(out()));
    }
}

// Each source is read once: a source replaced between two openings (an editor
// saving it while the bake runs) cannot give a manifest that lists the checksum
// of one version beside a baked file made of another.
TEST_F(BakeRun, TheManifestListsTheChecksumOfTheBytesBaked) {
    const auto png_of = [&](std::uint8_t red) {
        const fs::path p = dir_ / "picture.png";
        fs::create_directories(dir_);
        EXPECT_TRUE(engine_core::image::Rgba8Image(1, 1, {red, 2, 3, 255}).save(p).ok());
        return read(p);
    };
    std::string other_wav = wav_text();
    other_wav[44] = '\x07';  // another first sample
    struct Case {
        const char* source;
        const char* baked;
        std::vector<std::string> versions;
    };
    const std::vector<Case> cases = {
        {"a.map", "a.terrain", {map_text(), other_map_text()}},
        {"a.wav", "a.sound", {wav_text(), other_wav}},
        {"a.png", "a.image", {png_of(1), png_of(200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The baked file and the listed checksum of each version, baked alone.
        std::vector<std::pair<std::string, std::string>> expected;
        for (const std::string& version : c.versions) {
            fs::remove_all(dir_);
            put(c.source, version);
            ASSERT_TRUE(run::bake_directory(in(), out()).ok());
            expected.emplace_back(read(out() / c.baked),
                                  bake::BakeManifest::load(out())->entries.at(0).source_checksum);
        }
        fs::remove_all(dir_);
        put(c.source, c.versions[0]);
        engine_assets_test::swaps::at_each_open(in() / c.source, c.versions);
        const auto report = run::bake_directory(in(), out());
        engine_assets_test::swaps::at_each_open({}, {});
        ASSERT_TRUE(report.ok()) << report.error().to_text();
        const std::pair<std::string, std::string> got{
            read(out() / c.baked), bake::BakeManifest::load(out())->entries.at(0).source_checksum};
        EXPECT_TRUE(got == expected[0] || got == expected[1])
            << "baked " << (got.first == expected[0].first ? "the first" : "the second")
            << " version, listed the checksum " << got.second;
    }
}

// An output folder inside the input (--out equal to --in, say) holds the user's
// own files beside the bake's: an output never replaces a file the walk of the
// input found, unless the folder's earlier manifest lists it as baked. Nothing is
// written when one would be.
TEST_F(BakeRun, OutputsNeverReplaceTheUsersOwnFilesInTheInput) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        fs::path output;
        std::string replaced;     // relative to the input; empty: baked
        bool unreadable = false;  // a manifest.ron stands there that is no manifest
    };
    const std::vector<Case> cases = {
        {"the user's own manifest.ron, --out equal to --in",
         [&] { put("manifest.ron", "my notes"); }, in(), "manifest.ron", true},
        {"the user's own baked name, --out equal to --in", [&] { put("a.terrain", "mine"); }, in(),
         "a.terrain"},
        {"the user's own baked name in an output folder inside the input",
         [&] { put("baked/a.terrain", "mine"); }, in() / "baked", "baked/a.terrain"},
        {"an earlier bake into the input, baked again",
         [&] { ASSERT_TRUE(run::bake_directory(in(), in()).ok()); }, in(), ""},
        {"a file the earlier bake did not write",
         [&] {
             ASSERT_TRUE(run::bake_directory(in(), in()).ok());
             put("b.terrain", "mine");
             put("b.map", other_map_text());
         },
         in(), "b.terrain"},
        {"the bake's manifest written over by the user: no earlier bake is known",
         [&] {
             ASSERT_TRUE(run::bake_directory(in(), in()).ok());
             put("manifest.ron", "my notes");
         },
         in(), "a.terrain", true},
        {"the bake's manifest emptied, in an output folder inside the input",
         [&] {
             ASSERT_TRUE(run::bake_directory(in(), in() / "baked").ok());
             put("baked/manifest.ron", "");
         },
         in() / "baked", "baked/a.terrain", true},
        {"the bake's manifest removed: no earlier bake is known",
         [&] {
             ASSERT_TRUE(run::bake_directory(in(), in() / "baked").ok());
             fs::remove(in() / "baked" / "manifest.ron");
         },
         in() / "baked", "baked/a.terrain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_);
        put("a.map", map_text());
        c.arrange();
        const auto before = tree_of(in());
        auto report = run::bake_directory(in(), c.output);
        if (c.replaced.empty()) {
            ASSERT_TRUE(report.ok()) << report.error().to_text();
            EXPECT_TRUE(bake::load_baked_from_manifest(c.output, "a.map", in() / "a.map").ok());
            continue;
        }
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error().code(), ErrorCode::InvalidArgument);
        const fs::path file = in() / c.replaced;
        const std::string refused = "the output " + (c.output / file.filename()).string() +
                                    " would replace " + file.string() + ", a file under --in " +
                                    in().string();
        if (c.unreadable) {
            // The manifest that would tell is named, not taken for none.
            const std::string told = refused +
                                     ", and whether an earlier bake wrote it cannot be told: "
                                     "cannot read the bake manifest " +
                                     (c.output / "manifest.ron").string() + ": ";
            EXPECT_EQ(report.error().message().rfind(told, 0), 0u) << report.error().message();
        } else {
            EXPECT_EQ(report.error().message(),
                      refused + " that no earlier bake into this output wrote");
        }
        EXPECT_EQ(tree_of(in()), before);
    }
}

// Starts a bake of `input` into `output` in a child process that exits 0 when its
// bake succeeds. What it tells of a wait, and then "\n", comes on `notices`.
pid_t bake_telling_waits(const fs::path& input, const fs::path& output, int notices[2]) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(notices[0]);
        const auto report = run::bake_directory(input, output, {}, [&](const std::string& notice) {
            const std::string line = notice + "\n";
            (void)!::write(notices[1], line.data(), line.size());
        });
        ::_exit(report.ok() ? 0 : 1);
    }
    ::close(notices[1]);
    return pid;
}

// What a child of `bake_telling_waits` told: its first line, once it has told one,
// or everything once it has ended ("" when it never waited).
std::string told_wait(int notices) {
    std::string told;
    char c = 0;
    while (::read(notices, &c, 1) == 1 && c != '\n') told += c;
    return told;
}

// Two bakes into one folder at once: the second waits for the first to end, then
// bakes whole, so the folder holds one bake, never a mix of both.
TEST_F(ReBake, TwoBakesIntoOneFolderAtOnceEndAsOneWholeBake) {
    struct Case {
        const char* label;
        bool first_fails;  // on a broken source after the one it stops at
        bool earlier;      // an earlier bake stands in the folder
    };
    const std::vector<Case> cases = {
        {"over an earlier bake", false, true},
        {"into a new folder", false, false},
        {"the first fails in a folder it made", true, false},
    };
    const fs::path second_input = dir_ / "second";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_);
        put("a.map", map_text());
        put("b.map", map_text());
        if (c.earlier) {
            ASSERT_TRUE(run::bake_directory(in(), out()).ok());
        }
        put("extra.map", map_text());
        if (c.first_fails) put("z.wav", "RIFF-but-not-really");
        for (const char* name : {"a.map", "b.map"})
            put("../second/" + std::string(name), other_map_text());

        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t first = held_bake(in(), out(), 1, go);
        ASSERT_GT(first, 0);
        int notices[2];
        ASSERT_EQ(::pipe(notices), 0);
        const pid_t second = bake_telling_waits(second_input, out(), notices);
        EXPECT_EQ(told_wait(notices[0]),
                  "waiting for another bake into " + out().string() + " to end")
            << "the second bake went on";
        ::close(notices[0]);
        const char byte = 1;
        (void)!::write(go[1], &byte, 1);
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (c.first_fails ? 1 : 0)) << status;
        ASSERT_EQ(::waitpid(second, &status, 0), second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        auto manifest = bake::BakeManifest::load(out());
        ASSERT_TRUE(manifest.ok()) << manifest.error().to_text();
        ASSERT_EQ(manifest->entries.size(), 2u);
        for (const bake::BakeEntry& entry : manifest->entries) {
            auto loaded =
                bake::load_baked_from_manifest(out(), entry.source, second_input / entry.source);
            ASSERT_TRUE(loaded.ok()) << loaded.error().to_text();
            EXPECT_EQ(loaded->to_text(), other_map_text());
        }
        EXPECT_FALSE(holds_temporaries(out()));
    }
}

// Bakes at once into nested folders: the bake into the folder inside waits for the
// one above it, and the other way round, so the later bake's manifest matches every
// file it lists; bakes into folders beside each other do not wait.
TEST_F(ReBake, BakesIntoNestedFoldersAtOnceNeverMix) {
    struct Case {
        const char* label;
        std::string first;   // the output of the bake of in(), stopped after one file
        std::string second;  // the output of the bake of "second", which waits
        std::string notice;  // what the second tells, with {first} and {second}
    };
    const std::vector<Case> cases = {
        {"a bake into a folder inside one being baked", "out", "out/sub",
         "waiting for another bake into {first}, which holds {second}, to end"},
        {"a bake into a folder above one being baked", "out/sub", "out",
         "waiting for another bake into {first}, inside {second}, to end"},
        {"bakes into folders beside each other", "out/a", "out/b", ""},
    };
    const fs::path second_input = dir_ / "second";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_);
        // Both bakes write out/sub/a.terrain and out/sub/b.terrain where they nest.
        const std::string prefix = c.first == "out" ? "sub/" : "";
        for (const char* name : {"a.map", "b.map", "c.map"}) put(prefix + name, map_text());
        const std::string second_prefix = c.second == "out" ? "sub/" : "";
        for (const char* name : {"a.map", "b.map"})
            put("../second/" + second_prefix + name, other_map_text());
        const fs::path first_out = dir_ / c.first;
        const fs::path second_out = dir_ / c.second;

        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t first = held_bake(in(), first_out, 1, go);
        ASSERT_GT(first, 0);
        int notices[2];
        ASSERT_EQ(::pipe(notices), 0);
        const pid_t second = bake_telling_waits(second_input, second_out, notices);
        std::string notice = c.notice;
        if (!notice.empty()) {
            notice.replace(notice.find("{first}"), 7, fs::canonical(first_out).string());
            notice.replace(notice.find("{second}"), 8, second_out.string());
        }
        EXPECT_EQ(told_wait(notices[0]), notice);
        int status = 0;
        if (notice.empty()) {
            // Beside the first, the second bake ends while the first is stopped.
            ASSERT_EQ(::waitpid(second, &status, 0), second);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const char byte = 1;
        (void)!::write(go[1], &byte, 1);
        ::close(go[1]);
        ::close(notices[0]);
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (!notice.empty()) {
            ASSERT_EQ(::waitpid(second, &status, 0), second);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        // The second bake is whole: every file its manifest lists is the one it baked.
        auto manifest = bake::BakeManifest::load(second_out);
        ASSERT_TRUE(manifest.ok()) << manifest.error().to_text();
        ASSERT_EQ(manifest->entries.size(), 2u);
        for (const bake::BakeEntry& entry : manifest->entries) {
            auto loaded = bake::load_baked_from_manifest(second_out, entry.source,
                                                         second_input / entry.source);
            ASSERT_TRUE(loaded.ok()) << loaded.error().to_text();
            EXPECT_EQ(loaded->to_text(), other_map_text());
        }
        // So is what the first baked that the second did not bake again.
        EXPECT_TRUE(
            bake::load_baked_from_manifest(first_out, prefix + "c.map", in() / (prefix + "c.map"))
                .ok());
        // Each bake's lock file stays in its folder.
        for (const fs::path& folder : {first_out, second_out}) {
            EXPECT_FALSE(holds_temporaries(folder));
            EXPECT_TRUE(fs::is_regular_file(folder / engine_core::files::kClaimFileName));
        }
    }
}

// A lock that a user or another tool holds on the output folder (`flock out
// engine bake ...`) is none of the bake's business: the bake ends, without a wait.
TEST_F(BakeRun, AUsersLockOnTheOutputFolderStopsNoBake) {
    put("a.map", map_text());
    struct Case {
        const char* label;
        int operation;  // for flock
        bool in_child;
    };
    const std::vector<Case> cases = {
        {"an exclusive flock of this process", LOCK_EX, false},
        {"a shared flock of this process", LOCK_SH, false},
        {"an exclusive flock of another process", LOCK_EX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out());
        fs::create_directories(out());
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t holder = c.in_child ? ::fork() : 0;
        int fd = -1;
        if (holder == 0) {
            fd = ::open(out().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool held = fd >= 0 && ::flock(fd, c.operation) == 0;
            if (c.in_child) {
                const char byte = held ? 1 : 0;
                (void)!::write(ready[1], &byte, 1);
                for (;;) ::pause();
            }
            ASSERT_TRUE(held);
        } else {
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ASSERT_EQ(byte, 1);
        }
        ::close(ready[0]);
        ::close(ready[1]);
        bool waited = false;
        auto report =
            run::bake_directory(in(), out(), {}, [&](const std::string&) { waited = true; });
        EXPECT_TRUE(report.ok()) << report.error().to_text();
        EXPECT_FALSE(waited);
        if (c.in_child) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        } else {
            ::close(fd);
        }
        EXPECT_TRUE(bake::load_baked_from_manifest(out(), "a.map", in() / "a.map").ok());
        EXPECT_TRUE(fs::is_regular_file(out() / engine_core::files::kClaimFileName));
    }
}

// An output that is, or lies below, a symbolic link leading nowhere is named as
// such, and nothing is made where it leads.
TEST_F(BakeRun, AnOutputThroughADanglingLinkIsNamed) {
    put("a.map", map_text());
    struct Case {
        const char* label;
        std::string output;  // below the scratch folder; "link" leads to "gone/there"
    };
    const std::vector<Case> cases = {
        {"the output itself", "link"},
        {"a folder on the way to the output", "link/baked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir_ / "link");
        fs::create_directory_symlink("gone/there", dir_ / "link");
        const fs::path output = dir_ / c.output;
        auto report = run::bake_directory(in(), output);
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error().code(), ErrorCode::IoWriteFailed);
        EXPECT_EQ(report.error().message(), "cannot create " + output.string() + ": " +
                                                (dir_ / "link").string() +
                                                " is a symbolic link to gone/there, which does "
                                                "not exist");
        EXPECT_FALSE(fs::exists(dir_ / "gone"));
    }
}

// A bake of an ordinary user into a shared output folder whose lock file another
// user made (mode 0644, which it may read but not write): it waits while the other
// user's bake holds it, and bakes beside one a killed bake left, which stays as it
// is. Exits 0 when the bake succeeds, 97 when the child cannot become an ordinary
// user.
TEST_F(ReBake, ABakeWaitsForAnotherUsersAndBakesBesideWhatAKilledOneLeft) {
    constexpr int kCannotDrop = 97;
    put("a.map", map_text());
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held by another user's bake" : "left by another user's killed bake");
        fs::remove_all(out());
        fs::create_directories(out());
        fs::permissions(dir_, fs::perms::all);
        fs::permissions(out(), fs::perms::all);
        const fs::path lock_file = out() / engine_core::files::kClaimFileName;
        // The child starts first: a child forked from a claim's holder would share it.
        int go[2];
        int told[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(told), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(told[0]);
            ::close(go[1]);
            char start = 0;
            if (::read(go[0], &start, 1) != 1) ::_exit(2);
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                                     ::setuid(65534) != 0 || ::geteuid() == 0))
                ::_exit(kCannotDrop);
            const auto report = run::bake_directory(in(), out(), {}, [&](const std::string&) {
                const char byte = 1;
                (void)!::write(told[1], &byte, 1);
            });
            ::_exit(report.ok() ? 0 : 1);
        }
        ::close(told[1]);
        ::close(go[0]);
        std::optional<engine_core::files::StagedFiles> other;
        if (held) {
            other.emplace();
            ASSERT_FALSE(other->claim(out()));
        } else {
            std::ofstream{lock_file};
        }
        fs::permissions(lock_file, fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read);
        char byte = 1;
        ASSERT_EQ(::write(go[1], &byte, 1), 1);
        ::close(go[1]);
        const bool waited = ::read(told[0], &byte, 1) == 1;
        ::close(told[0]);
        other.reset();
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == kCannotDrop) GTEST_SKIP() << "cannot run as an ordinary user";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(waited, held);
        EXPECT_TRUE(bake::load_baked_from_manifest(out(), "a.map", in() / "a.map").ok());
        EXPECT_EQ(fs::status(lock_file).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
    }
}

}  // namespace
