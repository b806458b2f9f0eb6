// `engine bake`: the baked files, the manifest and the report of a whole directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/assets/tests/unreachable_tree.hpp"
#include "engine/cli/cmd_bake.hpp"
#include "engine/core/file_stage.hpp"
#include "engine/core/image.hpp"
#include "engine/core/tests/scratch_dir.hpp"
#include "engine/core/text.hpp"
#include "engine_process.hpp"
#include "map_source.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_cli::entry::Commands;
using engine_cli_test::Exec;
using engine_cli_test::map_text;
using engine_core::ErrorCode;

struct Scratch : engine_core_test::ScratchDir {
    explicit Scratch(const std::string& tag) : ScratchDir("cli-bake-" + tag) { mkdir("in"); }
    fs::path in() const { return dir / "in"; }
    fs::path out() const { return dir / "out"; }
    void put(const std::string& rel, const std::string& bytes) const { write("in/" + rel, bytes); }
};

std::string wav_bytes() {
    // RIFF, WAVE, a 16-byte fmt chunk (PCM, mono, 8000 Hz, 16 bit) and two samples.
    return std::string(
        "RIFF\0\0\0\0WAVEfmt "
        "\x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\x04\0\0\0\x01\0\x02\0",
        48);
}

struct Printed {
    engine_core::Result<bool> outcome;
    std::string out;
};

Printed bake(const Scratch& s, bool json) {
    std::ostringstream out, err;
    auto outcome =
        engine_cli::cmd_bake::run(Commands::Bake{s.in(), s.out()}, nullptr, json, {out, err});
    return Printed{std::move(outcome), out.str()};
}

TEST(BakeTool, BakesMapImageAndSoundAndReports) {
    Scratch s("all");
    s.put("karten/a.map", map_text());
    ASSERT_TRUE(engine_core::image::Rgba8Image(1, 1, {1, 2, 3, 255}).save(s.in() / "b.png").ok());
    s.put("c.wav", wav_bytes());

    Printed prose = bake(s, false);
    ASSERT_TRUE(prose.outcome.ok()) << prose.outcome.error().to_text();
    EXPECT_TRUE(*prose.outcome);
    EXPECT_TRUE(fs::is_regular_file(s.out() / "manifest.ron"));
    std::uint64_t sources = 0, baked = 0;
    for (const char* name : {"karten/a.map", "b.png", "c.wav"})
        sources += fs::file_size(s.in() / name);
    for (const auto& entry : fs::recursive_directory_iterator(s.out())) {
        if (entry.is_regular_file() && entry.path().filename() != "manifest.ron")
            baked += entry.file_size();
    }
    EXPECT_EQ(prose.out, "baked 3 asset(s), " + std::to_string(sources) + " bytes of source into " +
                             std::to_string(baked) + " bytes\n");

    Printed json = bake(s, true);
    ASSERT_TRUE(json.outcome.ok());
    const std::string start = "{\"status\":\"baked\",\"input\":\"" +
                              engine_core::text::display_path(s.in()) + "\",\"output\":\"" +
                              engine_core::text::display_path(s.out()) + "\",\"baked\":3,";
    EXPECT_EQ(json.out.rfind(start, 0), 0u) << json.out;
    // Entries come in byte order of their names: b.png, c.wav, karten/a.map.
    const auto b = json.out.find("\"source\":\"b.png\""), c = json.out.find("\"source\":\"c.wav\""),
               k = json.out.find("\"source\":\"karten/a.map\"");
    EXPECT_TRUE(b < c && c < k && k != std::string::npos) << json.out;
    EXPECT_EQ(json.out.back(), '\n');
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1);
}

TEST(BakeTool, RefusalsPrintNothing) {
    {
        Scratch s("empty");
        Printed empty = bake(s, false);
        ASSERT_FALSE(empty.outcome.ok());
        EXPECT_EQ(empty.outcome.error().code(), ErrorCode::AssetMissing);
        EXPECT_TRUE(empty.out.empty());
    }
    {
        Scratch s("badwav");
        s.put("c.wav", "RIFF-but-not-really");
        Printed bad = bake(s, true);
        ASSERT_FALSE(bad.outcome.ok());
        EXPECT_EQ(bad.outcome.error().code(), ErrorCode::BakeRefused);
        EXPECT_EQ(bad.outcome.error().asset(), "c.wav");
        EXPECT_TRUE(bad.out.empty());
        EXPECT_FALSE(fs::exists(s.out() / "manifest.ron"));
    }
}

// The real `engine bake`, run in a folder of its own.
class BakeCommand : public engine_cli_test::EngineProcess {
  protected:
    void TearDown() override {
        engine_assets_test::remove_deep_tree(dir_ / "src");
        EngineProcess::TearDown();
    }

    // Starts `engine [--json] bake --in src --out out` in the scratch folder, its
    // standard output and error led to stdout.txt and stderr.txt, once `in_child`
    // has set up the child process. Its process id.
    pid_t start_bake(bool json, const std::function<void()>& in_child) const {
        const std::string command = "cd '" + dir_.string() + "' && exec '" ENGINE_EXECUTABLE "'" +
                                    (json ? " --json" : "") +
                                    " bake --in src --out out 2> stderr.txt > stdout.txt";
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            in_child();
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
};

// Outputs that lead to the bake's own sources, or that would replace the user's
// own files in the input: the run ends with a coded error, the sources and the
// output as they were.
TEST_F(BakeCommand, OutputsLeadingToItsSourcesAreRefused) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::string error;  // the start of standard error
        std::string out = "out";
        std::string manifest = "my notes";  // src/manifest.ron after a refused bake into src
    };
    const std::vector<Case> cases = {
        {"links to two sources",
         [&] {
             fs::create_symlink("../src/a.map", dir_ / "out" / "manifest.ron");
             fs::create_symlink("../src/b.map", dir_ / "out" / "a.terrain");
         },
         "[INVALID_ARGUMENT] the output out/a.terrain leads to "},
        {"a hard link of a source",
         [&] { fs::create_hard_link(dir_ / "src" / "a.map", dir_ / "out" / "manifest.ron"); },
         "[INVALID_ARGUMENT] the output out/manifest.ron is the same file as src/a.map, under "
         "--in"},
        {"the user's own files in the input, which is the output",
         [&] {
             write("src/manifest.ron", "my notes");
             write("src/a.terrain", "my terrain");
         },
         "[INVALID_ARGUMENT] the output src/a.terrain would replace src/a.terrain, a file under "
         "--in src, and whether an earlier bake wrote it cannot be told: cannot read the bake "
         "manifest src/manifest.ron: ",
         "src"},
        {"the user's own file in the input, which is the output, without a manifest",
         [&] { write("src/a.terrain", "my terrain"); },
         "[INVALID_ARGUMENT] the output src/a.terrain would replace src/a.terrain, a file under "
         "--in src that no earlier bake into this output wrote",
         "src", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "src");
        fs::remove_all(dir_ / "out");
        write("src/a.map", map_text(3));
        write("src/b.map", map_text(4));
        fs::create_directories(dir_ / "out");
        c.arrange();
        const Exec run = engine({"bake", "--in", "src", "--out", c.out});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
        EXPECT_EQ(read("src/a.map"), map_text(3));
        EXPECT_EQ(read("src/b.map"), map_text(4));
        if (c.out == "src") {
            EXPECT_EQ(read("src/manifest.ron"), c.manifest);
            EXPECT_EQ(read("src/a.terrain"), "my terrain");
            EXPECT_FALSE(fs::exists(dir_ / "src" / "b.terrain"));
        }
        EXPECT_EQ(engine({"bake", "--in", "src", "--out", "baked"}).code, 0);
    }
}

// A source the bake cannot reach fails the run, naming the path, with nothing
// written. The folder that can be listed but not entered stops only an ordinary
// user, so the engine runs as one.
TEST_F(BakeCommand, SourcesItCannotReachFailIt) {
    struct Case {
        const char* label;
        std::function<fs::path()> arrange;  // gives the path the bake cannot reach
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a path longer than PATH_MAX",
         [&] {
             return engine_assets_test::deep_tree_beyond_reach(dir_ / "src", "src", "x.map",
                                                               map_text());
         },
         "File name too long (os error 36)"},
        {"a folder below one that can be listed but not entered",
         [&] {
             write("src/locked/maps/x.map", map_text());
             engine_assets_test::forbid_entering(dir_ / "src" / "locked");
             return fs::path("src/locked/maps");
         },
         "Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine_assets_test::remove_deep_tree(dir_ / "src");
        fs::remove_all(dir_ / "src");
        write("src/a.map", map_text());
        const std::string unreachable = c.arrange().string();
        fs::permissions(dir_, fs::perms::all);
        const auto outcome = engine_assets_test::as_ordinary_user([&] {
            const Exec run = engine({"bake", "--in", "src", "--out", "out"});
            return std::to_string(run.code) + "\n" + run.out + run.err;
        });
        if (!outcome) GTEST_SKIP() << "this process cannot run the engine as an ordinary user";
        EXPECT_EQ(
            outcome->rfind("1\n[IO_READ_FAILED] cannot read " + unreachable + ": " + c.why, 0), 0u)
            << *outcome;
        EXPECT_FALSE(fs::exists(dir_ / "out"));
    }
}

// What the bake leaves out by rule is named in both reports.
TEST_F(BakeCommand, NamesWhatItSkipped) {
    write("src/a.map", map_text());
    write("src/notes.txt", "notes");
    fs::create_symlink("../demo.ron", dir_ / "src" / "outside.map");
    const Exec prose = engine({"bake", "--in", "src", "--out", "out"});
    ASSERT_EQ(prose.code, 0) << prose.err;
    EXPECT_EQ(prose.out.substr(prose.out.find('\n') + 1),
              "skipped notes.txt: not a .map, .png or .wav file\n"
              "skipped outside.map: a link leading out of the input\n");
    const Exec json = engine({"--json", "bake", "--in", "src", "--out", "out"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.json()["skipped"],
              nlohmann::json::parse(
                  R"([{"name":"notes.txt","reason":"not a .map, .png or .wav file"},)"
                  R"({"name":"outside.map","reason":"a link leading out of the input"}])"));
}

// A lock the user holds on the output folder, as `flock out engine bake ...` holds
// one for its child, is not another bake: the bake ends, and tells of no wait.
TEST_F(BakeCommand, AUsersFlockOnTheOutputFolderStopsNoBake) {
    write("src/a.map", map_text());
    fs::create_directories(dir_ / "out");
    const int fd = ::open((dir_ / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const Exec run = engine({"bake", "--in", "src", "--out", "out"});
    ::close(fd);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// Behind another bake into its output folder, a bake says once on standard error
// that it waits, with --json as a JSON object like every line it prints, and its
// report stays clean; it goes on when the other ends, and Ctrl-C ends its wait.
TEST_F(BakeCommand, ABakeBehindAnotherSaysOnceThatItWaits) {
    struct Case {
        const char* label;
        bool json;
        bool interrupted;  // by SIGINT while it waits, else the other bake ends
    };
    const std::vector<Case> cases = {
        {"the other ends, --json", true, false},
        {"the other ends, prose", false, false},
        {"Ctrl-C", false, true},
    };
    write("src/a.map", map_text());
    const std::string prose = "waiting for another bake into out to end";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string notice =
            (c.json ? R"({"level":"notice","message":")" + prose + R"("})" : prose) + "\n";
        fs::remove_all(dir_ / "out");
        std::optional<engine_core::files::StagedFiles> other(std::in_place);
        ASSERT_FALSE(other->claim(dir_ / "out"));
        fs::remove(dir_ / "stderr.txt");
        const pid_t pid = start_bake(c.json, [] {
            std::signal(SIGINT, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
        });
        ASSERT_GT(pid, 0);
        // Its wait is seen by what it printed; it cannot end before the other does.
        int status = 0;
        bool ended = false;
        while (read("stderr.txt").find('\n') == std::string::npos && !ended) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(ended) << read("stderr.txt");
        EXPECT_EQ(read("stderr.txt"), notice);
        if (c.interrupted) {
            ASSERT_EQ(::kill(pid, SIGINT), 0);
        } else {
            other.reset();
        }
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        other.reset();
        EXPECT_EQ(read("stderr.txt"), notice);
        if (c.json) {
            std::istringstream lines(read("stderr.txt"));
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(nlohmann::json::parse(line, nullptr, false).is_object()) << line;
        }
        if (c.interrupted) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
            EXPECT_EQ(read("stdout.txt"), "");
            EXPECT_FALSE(fs::exists(dir_ / "out" / engine_core::files::kClaimFileName));
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string out = read("stdout.txt");
        if (c.json) {
            EXPECT_EQ(nlohmann::json::parse(out)["baked"], 1) << out;
        } else {
            EXPECT_EQ(out.rfind("baked 1 asset(s), ", 0), 0u) << out;
        }
        // The other claim's folder went with it; the bake made both anew, and keeps them.
        EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / engine_core::files::kClaimFileName));
    }
}

// A map whose baked file takes several KiB.
std::string large_map_text() {
    const std::uint32_t width = 64, height = 32;
    return engine_core::expect(
               Terrain::from_parts(width, height, 1, 5, std::vector(width * height, Ground::Sand),
                                   std::vector<std::uint8_t>(width * height, 0), {0}, {1}),
               "map")
        .to_text();
}

// A bake under a limit on the size of a file (`ulimit -f`) that its baked file
// would pass names that limit in bytes, as the writer words it, ends with exit 1
// and leaves the earlier bake as it was; SIGXFSZ, left to its default as a shell
// leaves it, never ends it.
TEST_F(BakeCommand, ABakePastTheFileSizeLimitNamesTheLimit) {
    const std::string message =
        "cannot write out/a.terrain: the new content is larger than this process's limit on the "
        "size of a file (ulimit -f: 1024 bytes), so not a byte of it was written (File too "
        "large); the file was left as it was";
    struct Case {
        const char* label;
        bool json;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"prose", false, "", "[IO_WRITE_FAILED] " + message + "\n"},
        {"--json", true,
         R"({"level":"error","code":"IO_WRITE_FAILED","message":")" + message + "\"}\n", ""},
    };
    write("src/a.map", map_text());
    ASSERT_EQ(engine({"bake", "--in", "src", "--out", "out"}).code, 0);
    const std::string baked = read("out/a.terrain");
    const std::string manifest = read("out/manifest.ron");
    write("src/a.map", large_map_text());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const pid_t pid = start_bake(c.json, [] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{1024, 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(77);
        });
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(read("stdout.txt"), c.out);
        EXPECT_EQ(read("stderr.txt"), c.err);
        EXPECT_EQ(read("out/a.terrain"), baked);
        EXPECT_EQ(read("out/manifest.ron"), manifest);
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir_ / "out"))
            left.insert(entry.path().filename().string());
        left.erase(std::string(engine_core::files::kClaimFileName));
        EXPECT_EQ(left, (std::set<std::string>{"a.terrain", "manifest.ron"}));
    }
}

}  // namespace
