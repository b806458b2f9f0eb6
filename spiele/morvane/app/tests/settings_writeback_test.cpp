// The process entry's settings file: read beside the executable, written back only
// when a value changed. Runs a copy of the executable in a temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <tuple>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/cli/entry.hpp"
#include "engine/cli/settings.hpp"
#include "engine/core/ron_read.hpp"
#include "spiele/morvane/app/settings_start.hpp"
#include "spiele/morvane/app/settings_writeback.hpp"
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

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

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
        const std::string command =
            "cd '" + dir.string() + "' && ./morvane " + args + " > out.txt 2> err.txt";
        int status = std::system(command.c_str());
        return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out.txt"),
                   read_file(dir / "err.txt")};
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

// The game's own full settings file, as it writes it, with a player's binding and a
// value out of range that forces the write-back: the binding holds during the run and
// is in the file afterwards, both when the process entry runs here at start and at
// exit as `morvane` does and in `morvane` itself.
TEST_F(SettingsWriteBack, APlayersBindingsHoldThroughTheRunAndTheWriteBack) {
    using engine_input::actionmap::RawInput;
    using engine_input::live::Key;
    const RawInput q = RawInput::of_key(Key::make_letter(U'q'));
    Settings stored = Settings::defaults();
    stored.controls = morvane::game::morvane_default_controls();
    ASSERT_EQ(stored.controls.inputs_for("control_group_recall_0"),
              std::vector{RawInput::of_key(Key::make_digit(0))});
    stored.controls.rebind("control_group_recall_0", q);
    stored.audio.master = 150;
    const std::string text = engine_cli::settings::to_text(stored);
    ASSERT_GT(text.size(), 2 * engine_core::ron::kDeferBytes);
    Settings expected = stored;
    expected.audio.master = 100;

    write_file(settings(), text);
    auto start = morvane::read_start(settings());
    ASSERT_TRUE(start.ok()) << start.error().to_text();
    morvane::game::Morvane game = morvane::game_for(*start);
    EXPECT_EQ(game.controls_snapshot().inputs_for("control_group_recall_0"), std::vector{q});
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(engine_cli::entry::run(&game, {"morvane", "--help"}, {out, err}), 0) << err.str();
    EXPECT_EQ(game.controls_snapshot().inputs_for("control_group_recall_0"), std::vector{q});
    morvane::write_back(settings(), *start, game, err);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(read_file(settings()), engine_cli::settings::to_text(expected));

    write_file(settings(), text);
    Run r = run("--help");
    EXPECT_EQ(r.code, 0) << r.err;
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

// A FIFO as the settings file would block every start, --help included; a device
// would never end. Both are refused at once, and left as they are.
TEST_F(SettingsWriteBack, ASettingsPathThatIsNotARegularFileIsRefusedAtOnce) {
    struct Case {
        const char* label;
        std::function<int()> make;
        bool (*still)(const fs::path&);
    };
    const std::vector<Case> cases = {
        {"fifo", [] { return ::mkfifo(settings().c_str(), 0600); },
         [](const fs::path& p) { return fs::is_fifo(p); }},
        {"zero-like device",
         [] { return ::mknod(settings().c_str(), S_IFCHR | 0600, makedev(1, 5)); },
         [](const fs::path& p) { return fs::is_character_file(p); }},
    };
    for (const Case& c : cases) {
        fs::remove(settings());
        ASSERT_EQ(c.make(), 0) << c.label;
        Run r = run("--help");
        EXPECT_EQ(r.code, 1) << c.label;
        EXPECT_EQ(r.out, "") << c.label;
        EXPECT_EQ(r.err.rfind("[IO_READ_FAILED] cannot read the settings file", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        EXPECT_TRUE(c.still(settings())) << c.label;
    }
    fs::remove(settings());
}

TEST_F(SettingsWriteBack, ASettingsLinkIsWrittenThrough) {
    const fs::path real = dir / "kept-settings.ron";
    write_file(real, "Settings(audio: AudioSettings(master: 200))\n");
    fs::create_symlink(real.filename(), settings());
    EXPECT_EQ(run("--help").code, 0);
    EXPECT_TRUE(fs::is_symlink(settings()));
    Settings expected = Settings::defaults();
    expected.audio.master = 100;
    expected.controls = morvane::game::morvane_default_controls();
    EXPECT_EQ(read_file(real), engine_cli::settings::to_text(expected));
    fs::remove(real);
}

// The window's size in the file: a chosen resolution stays the file's; without
// one the file states the size the window had (fitted to its display or sized by
// the player) and keeps `resolution_chosen` false, so that a later start on
// another display fits again. A run without a window leaves the size alone, and
// the window's size alone never creates a file.
TEST(SettingsWindowSize, TheFileStatesTheWindowsSize) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    const struct {
        const char* label;
        bool loaded;
        std::optional<Size> stored_choice;
        Size stored_size;
        std::optional<Size> chosen_now;
        std::optional<Size> window;
        bool changed;
        bool chosen_written;
        Size size_written;
    } cases[] = {
        {"fitted window, file from before",
         true,
         std::nullopt,
         {1280, 720},
         std::nullopt,
         Size{1848, 1040},
         true,
         false,
         {1848, 1040}},
        {"fitted window, file already states it",
         true,
         std::nullopt,
         {1848, 1040},
         std::nullopt,
         Size{1848, 1040},
         false,
         false,
         {1848, 1040}},
        {"no window (a tool run)",
         true,
         std::nullopt,
         {1600, 900},
         std::nullopt,
         std::nullopt,
         false,
         false,
         {1600, 900}},
        {"no file: the size alone writes nothing",
         false,
         std::nullopt,
         {1280, 720},
         std::nullopt,
         Size{1848, 1040},
         false,
         false,
         {1848, 1040}},
        {"chosen and kept",
         true,
         Size{1600, 900},
         {1600, 900},
         Size{1600, 900},
         Size{1400, 800},
         false,
         true,
         {1600, 900}},
        {"chosen in the options",
         true,
         std::nullopt,
         {1280, 720},
         Size{1920, 1080},
         Size{1920, 1080},
         true,
         true,
         {1920, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Settings start = Settings::defaults();
        start.controls = morvane::game::morvane_default_controls();
        start.graphics.resolution_chosen = c.stored_choice.has_value();
        std::tie(start.graphics.width, start.graphics.height) = c.stored_size;
        auto game = morvane::game::Morvane::with_controls(start.controls);
        game.chosen_resolution = c.chosen_now;
        game.window_size = c.window;
        EXPECT_EQ(morvane::settings_changed(start, start.controls, game, c.loaded), c.changed);
        const Settings written = morvane::record_to_save(start, game);
        EXPECT_EQ(written.graphics.resolution_chosen, c.chosen_written);
        EXPECT_EQ((Size{written.graphics.width, written.graphics.height}), c.size_written);
        // Read back, the file gives the game the same choice (or none).
        EXPECT_EQ(morvane::chosen_of(written), c.chosen_now);
    }
}

TEST_F(SettingsWriteBack, ALostReportIsAFailure) {
    ASSERT_EQ(::mknod((dir / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
    const std::string command = "cd '" + dir.string() + "' && ./morvane --help > full 2> err.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(read_file(dir / "err.txt")
                  .find("[IO_WRITE_FAILED] cannot write the report to standard output"),
              std::string::npos);
    fs::remove(dir / "full");
}

}  // namespace
