// The process entry's settings file: read beside the executable, written back only
// when a value changed. Runs a copy of the executable in a temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/cli/settings.hpp"
#include "spiele/morvane/game/aktion.hpp"

namespace {

namespace fs = std::filesystem;
using engine_cli::settings::Settings;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class SettingsWriteBack : public ::testing::Test {
protected:
    static inline fs::path dir;

    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("morvane-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(MORVANE_EXECUTABLE, dir / "morvane");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void SetUp() override { fs::remove(settings()); }

    static fs::path settings() { return dir / "morvane-einstellungen.ron"; }

    struct Run {
        int code;
        std::string out;
        std::string err;
    };
    static Run run(const std::string& args) {
        const std::string command = "cd '" + dir.string() + "' && ./morvane " + args + " > out.txt 2> err.txt";
        int status = std::system(command.c_str());
        return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
    }
};

TEST_F(SettingsWriteBack, NoFileAndNoChangeWritesNothing) {
    Run r = run("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(SettingsWriteBack, ClampedValuesAreWrittenBackKeepingTheRest) {
    Settings stored = Settings::defaults();
    stored.controls = morvane::game::morvane_default_controls();
    stored.audio.master = 150;
    stored.graphics.particle_density = 250;
    stored.graphics.ui_scale = 9;
    stored.graphics.vsync = engine_cli::settings::VsyncSetting::Mailbox;
    stored.graphics.frame_limit = 30;
    write_file(settings(), engine_cli::settings::to_text(stored));

    Run r = run("--help");
    EXPECT_EQ(r.code, 0) << r.err;
    Settings expected = stored;
    expected.audio.master = 100;
    expected.graphics.particle_density = 100;
    expected.graphics.ui_scale = 3;
    EXPECT_EQ(read_file(settings()), engine_cli::settings::to_text(expected));

    // Now nothing differs, so the file stays as it is.
    const auto written = fs::last_write_time(settings());
    EXPECT_EQ(run("--help").code, 0);
    EXPECT_EQ(fs::last_write_time(settings()), written);
}

TEST_F(SettingsWriteBack, MissingControlsStartFromTheGamesKeyMap) {
    // A settings file without a controls section, and one clamped value to force a write.
    write_file(settings(), "Settings(audio: AudioSettings(master: 200))\n");
    EXPECT_EQ(run("--help").code, 0);
    Settings expected = Settings::defaults();
    expected.audio.master = 100;
    expected.controls = morvane::game::morvane_default_controls();
    EXPECT_EQ(read_file(settings()), engine_cli::settings::to_text(expected));
}

TEST_F(SettingsWriteBack, BrokenFileStopsEveryInvocation) {
    const std::string broken = "Settings(audio: AudioSettings(master: \"laut\"))\n";
    for (const char* args : {"--help", "--json match --max-ticks 0"}) {
        write_file(settings(), broken);
        Run r = run(args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_FALSE(r.err.empty()) << args;
        EXPECT_NE(r.err.front(), '{') << args;  // text, never JSON
        EXPECT_EQ(read_file(settings()), broken) << args;
    }
}

}  // namespace
