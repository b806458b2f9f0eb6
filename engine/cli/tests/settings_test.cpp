/*
 * Checks that the engine's settings survive the trip to a RON file and back, and that reading one
 * is forgiving about what is left out but strict about what is wrong. The expected default file is
 * spelled out as a table and joined into text, which is compared with the real output byte for
 * byte. Tests that touch the disk share a fixture with its own folder: they write a text there,
 * load it, and compare the result with the defaults or with the expected error. The last test
 * feeds in very large files and bounds the heap that reading them may take.
 */
#include "engine/cli/settings.hpp"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/tests/heap_peak.hpp"

namespace {

using namespace engine_cli::settings;
using engine_core::ErrorCode;
using engine_input::actionmap::RawInput;
using engine_input::live::Key;
using engine_input::live::KeyKind;
namespace fs = std::filesystem;

// The 55 lines of the default file, with their indentation level.
const std::pair<int, const char*> kDefaultLines[] = {
    {0, "Settings("}, {1, "graphics: GraphicsSettings("}, {2, "width: 1280,"}, {2, "height: 720,"},
    {2, "fullscreen: false,"}, {2, "vsync: Fifo,"}, {2, "frame_limit: None,"}, {2, "resolution_chosen: false,"},
    {2, "bloom: true,"}, {2, "lighting: true,"}, {2, "particle_density: 100,"}, {2, "ui_scale: 0,"}, {1, "),"},
    {1, "audio: AudioSettings("}, {2, "master: 100,"}, {2, "music: 50,"}, {2, "effects: 90,"}, {2, "speech: 100,"},
    {1, "),"}, {1, "camera: CameraSettings("}, {2, "edge_scroll_speed: 35,"}, {1, "),"},
    {1, "controls: ActionMap("}, {2, "bindings: ["},
    {3, "Binding("}, {4, "input: Key(Escape),"}, {4, "action: \"menü\","}, {3, "),"},
    {3, "Binding("}, {4, "input: Key(Space),"}, {4, "action: \"feuern\","}, {3, "),"},
    {3, "Binding("}, {4, "input: Key(Left),"}, {4, "action: \"links\","}, {3, "),"},
    {3, "Binding("}, {4, "input: Key(Right),"}, {4, "action: \"rechts\","}, {3, "),"},
    {3, "Binding("}, {4, "input: Key(Up),"}, {4, "action: \"vor\","}, {3, "),"},
    {3, "Binding("}, {4, "input: Key(Down),"}, {4, "action: \"zurück\","}, {3, "),"},
    {3, "Binding("}, {4, "input: MouseButton(Left),"}, {4, "action: \"wählen\","}, {3, "),"},
    {2, "],"}, {1, "),"}, {0, ")"},
};

// Joins the table into the exact bytes of the file: four spaces per indentation level, CRLF
// between lines and a bare LF after the last one. A level 2 entry such as "width: 1280," thus
// starts after 8 spaces.
std::string default_text() {
    std::string text;
    std::size_t n = std::size(kDefaultLines);
    for (std::size_t i = 0; i < n; ++i) {
        text.append(static_cast<std::size_t>(kDefaultLines[i].first) * 4, ' ');
        text += kDefaultLines[i].second;
        text += i + 1 < n ? "\r\n" : "\n";
    }
    return text;
}

// Gives each test a folder of its own and removes it afterwards, even when an ASSERT ends the test
// body early.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's folder.
        dir_ = fs::temp_directory_path() / ("engine_cli_settings_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Replaces the same file on each call, so a test can load one text after another but must not
    // expect an earlier one to remain.
    fs::path write(const std::string& text) {
        fs::path p = dir_ / "spiel-einstellungen.ron";
        // Binary mode keeps CR and LF as given. The stream is a temporary that closes at the end
        // of this statement, so the bytes are in the file before the path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Returns the raw bytes, line ends included. A file that cannot be opened reads as an empty
    // string, so a missing file shows up as a failed comparison.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
};

TEST(Settings, DefaultTextByteForByte) {
    // Guards the table itself: a line dropped from it by mistake fails here, before the long text
    // comparison.
    ASSERT_EQ(std::size(kDefaultLines), 55u);
    EXPECT_EQ(to_text(Settings::defaults()), default_text());
}

TEST_F(SettingsFile, SaveCreatesDirectoriesAndRoundTrips) {
    // Neither "a" nor "b" exists yet, so save has to create both parent folders.
    fs::path path = dir_ / "a" / "b" / "x-einstellungen.ron";
    ASSERT_TRUE(Settings::defaults().save(path).ok());
    EXPECT_EQ(read(path), default_text());
    auto back = Settings::load(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, Settings::defaults());

    Settings changed = Settings::defaults();
    changed.graphics.frame_limit = 144;
    changed.graphics.vsync = VsyncSetting::Mailbox;
    // Moves an action to an input that RON writes as a nested struct, which the text check below
    // expects to be spread over several lines.
    changed.controls.bind("links", RawInput::of_gamepad_axis(engine_input::live::GamepadAxis::LeftX,
                                                             engine_input::actionmap::AxisDirection::Negative));
    // A quote as the letter forces an escape inside the RON character literal; without it the
    // literal would end too early and the file could not be read back.
    changed.controls.bind("zitat", RawInput::of_key(Key::make_letter(U'\'')));
    ASSERT_TRUE(changed.save(path).ok());
    std::string text = read(path);
    EXPECT_NE(text.find("        frame_limit: Some(144),\r\n        resolution_chosen"), std::string::npos) << text;
    // Shows the nesting: "input" stands at level 4 (16 spaces), its fields at level 5 (20 spaces).
    EXPECT_NE(text.find("                input: GamepadAxis(\r\n                    axis: LeftX,\r\n"
                        "                    direction: Negative,\r\n                ),\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("input: Key(Letter('\\'')),"), std::string::npos) << text;
    EXPECT_EQ(Settings::load(path).value(), changed);
    // Saving the same value over the existing file must give the same bytes, so the output depends
    // on the settings alone.
    ASSERT_TRUE(changed.save(path).ok());
    EXPECT_EQ(read(path), text);

    Settings empty = Settings::defaults();
    empty.controls.bindings.clear();
    ASSERT_TRUE(empty.save(path).ok());
    // An empty list stays on one line as "[]", unlike the filled one, which puts each binding on
    // lines of its own.
    EXPECT_NE(read(path).find("    controls: ActionMap(\r\n        bindings: [],\r\n    ),\r\n)\n"), std::string::npos);
}

TEST_F(SettingsFile, LenientReading) {
    // A missing file is no error: load returns the defaults, and the next check makes sure that it
    // does not create the file either.
    EXPECT_EQ(Settings::load(dir_ / "missing.ron").value(), Settings::defaults());
    EXPECT_FALSE(fs::exists(dir_ / "missing.ron"));

    struct Case {
        const char* text;
        bool ok;
    };
    // Accepted texts come first, refused ones after. Struct names may be left out but not be
    // wrong, unknown fields are skipped if their syntax holds, and absent settings take defaults.
    // A binding list inside "controls" and both parts of a binding are required. "frame_limit: 60"
    // is refused without Some(...) unless the implicit_some extension is switched on, so the same
    // value appears on both sides.
    const Case cases[] = {
        {"()", true},
        {"Settings()", true},
        {"// comment\nSettings(audio: (master: 40),)", true},
        {"Settings(extra: [1, 2, (a: 3)], graphics: (vsync: Mailbox, other: Some(\"x\")))", true},
        {"(graphics: (frame_limit: Some(60), particle_density: 150))", true},
        {"#![enable(implicit_some)]\n(graphics: (frame_limit: 60))", true},
        {"(controls: (bindings: []))", true},
        {"(controls: ActionMap(bindings: [Binding(action: \"b\", input: Key(Up), note: 1)]))", true},
        {"", false},
        {"  // nothing\n", false},
        {"Config()", false},
        {"Settings(graphics: AudioSettings())", false},
        {"Settings(extra: [1, 2,, ])", false},
        {"(graphics: (width: 1, width: 2))", false},
        {"(graphics: (vsync: fifo))", false},
        {"(graphics: (vsync: \"Fifo\"))", false},
        {"(graphics: (particle_density: 300))", false},
        {"(graphics: (frame_limit: 60))", false},
        {"(graphics: (width: 1.5))", false},
        {"() x", false},
        {"(controls: ActionMap())", false},
        {"(controls: (bindings: [(input: Key(Digit(300)), action: \"a\")]))", false},
        {"(controls: (bindings: [(input: Key(Tab), action: \"a\")]))", false},
        {"(controls: (bindings: [(input: Key(Up))]))", false},
        {"#![enable(explicit_struct_names)]\n(audio: AudioSettings())", false},
    };
    for (const Case& c : cases) {
        auto s = Settings::load(write(c.text));
        EXPECT_EQ(s.ok(), c.ok) << c.text << (s.ok() ? std::string() : " -> " + s.error().to_text());
        // The error is only looked at where a refusal was expected; a text refused by surprise is
        // already reported by the check above.
        if (!s.ok() && !c.ok) {
            EXPECT_EQ(s.error().code(), ErrorCode::SettingsParseFailed);
            // Searching backwards from position 0 can only match at the start, so a result of 0
            // means that the message begins with this prefix.
            EXPECT_EQ(s.error().message().rfind("cannot read the settings file " + (dir_ / "spiel-einstellungen.ron").string() + ": ", 0), 0u);
            EXPECT_EQ(s.error().hint(), "delete the file to fall back to the defaults, or fix the RON by hand");
        }
    }

    // Naming one audio field must leave its neighbours and the other sections at their defaults,
    // not at zero.
    auto partial = Settings::load(write("Settings(audio: (master: 40))"));
    ASSERT_TRUE(partial.ok());
    Settings expected = Settings::defaults();
    expected.audio.master = 40;
    EXPECT_EQ(*partial, expected);

    auto dense = Settings::load(write("(graphics: (particle_density: 150, frame_limit: Some(60)))")).value();
    EXPECT_EQ(dense.graphics.particle_density, 150);
    EXPECT_EQ(dense.graphics.frame_limit, 60u);

    // An explicit empty list means no bindings at all; the default ones are not filled in.
    auto none = Settings::load(write("(controls: (bindings: []))")).value();
    EXPECT_TRUE(none.controls.bindings.empty());

    // Five entries become three because the last entry for an input wins: Space goes from "z" to
    // "a", Up from "vor" to "links". The result is in input order, not file order, so Space comes
    // before Up although Up is listed first.
    auto ordered = Settings::load(write("(controls: (bindings: [(input: Key(Up), action: \"vor\"), "
                                        "(input: Key(Space), action: \"z\"), (input: Key(Space), action: \"a\"), "
                                        "(input: Key(Up), action: \"links\"), (input: Key(Letter('B')), action: \"b\")]))"))
                       .value();
    ASSERT_EQ(ordered.controls.bindings.size(), 3u);
    EXPECT_EQ(ordered.controls.bindings[0].action, "a");
    EXPECT_EQ(ordered.controls.bindings[1].action, "links");
    EXPECT_EQ(ordered.controls.bindings[2].input, RawInput::of_key(Key::make_letter(U'B')));

    // The byte 0xFF never occurs in UTF-8. This counts as a failed read, not as a parse error, and
    // so carries no hint about fixing the RON.
    auto bad_utf8 = Settings::load(write("(\xff)"));
    ASSERT_FALSE(bad_utf8.ok());
    EXPECT_EQ(bad_utf8.error().code(), ErrorCode::IoReadFailed);
    EXPECT_FALSE(bad_utf8.error().hint().has_value());

    // A path that exists but is not a readable file is an error, unlike a missing one, which gives
    // the defaults.
    auto directory = Settings::load(dir_);
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error().code(), ErrorCode::IoReadFailed);
}

TEST_F(SettingsFile, ParseFailureNamesThePosition) {
    auto s = Settings::load(write("Settings(\r\n    graphics: (vsync: fifo),\r\n)"));
    ASSERT_FALSE(s.ok());
    std::string text = s.error().to_text();
    EXPECT_EQ(text.rfind("[SETTINGS_PARSE_FAILED] cannot read the settings file ", 0), 0u);
    // The bad value stands on the second line, after a CRLF that must count as one line break. The
    // column is left open.
    EXPECT_NE(text.find("spiel-einstellungen.ron: 2:"), std::string::npos) << text;
    EXPECT_NE(text.find("`fifo`"), std::string::npos) << text;
}

TEST(Settings, PathBesideExecutable) {
    EXPECT_EQ(settings_path_for_executable("/opt/spiel/morvane.exe"), fs::path("/opt/spiel/morvane-einstellungen.ron"));
    EXPECT_EQ(settings_path_for_executable("/opt/spiel/morvane"), fs::path("/opt/spiel/morvane-einstellungen.ron"));
    // Without a folder in the path, or without a file name as in "/", there is nothing to build
    // the settings path from.
    EXPECT_FALSE(settings_path_for_executable("morvane").has_value());
    EXPECT_FALSE(settings_path_for_executable("/").has_value());
    auto here = settings_path_beside_executable();
    ASSERT_TRUE(here.has_value());
    // Depends on the name of the running test binary, so renaming that target means changing this
    // line.
    EXPECT_EQ(here->filename(), "engine_cli_tests-einstellungen.ron");
}

}  // namespace

// Hostile settings files at the size bound: read or refused as small ones of the
// same shape, within 8 x size + 16 MiB.
TEST_F(SettingsFile, HostileFilesStayWithinTheirBound) {
    if (!engine_test::HeapPeak::kAvailable) GTEST_SKIP() << "needs the AddressSanitizer allocator";
    // 1 MiB. By the formula above, a text of that size may take up to 8 + 16 = 24 MiB.
    constexpr std::size_t kBound = 1u << 20;
    // The bulk sits in an unknown field, which must be skipped without losing the audio value that
    // follows it.
    const std::string skipped =
        engine_test::hostile_text("(extra: [", "0,", "0", "], audio: (master: 40))", kBound);
    // Each element is a binding without fields, so the first one is already an error. The opening
    // text is 23 characters long, which puts the closing parenthesis of the first "()" at column
    // 25, as the message below expects.
    const std::string units = engine_test::hostile_text("(controls: (bindings: [", "(),", "()", "]))", kBound);
    for (const std::string* text : {&skipped, &units}) {
        const fs::path p = write(*text);
        engine_test::HeapPeak peak;
        {
            // The inner block destroys the result before the peak is read.
            auto s = Settings::load(p);
            if (text == &skipped) {
                ASSERT_TRUE(s.ok()) << s.error().to_text();
                EXPECT_EQ(s->audio.master, 40);
            } else {
                ASSERT_FALSE(s.ok());
                EXPECT_NE(s.error().message().find(": 1:25: Unexpected missing field named `input` in `Binding`"),
                          std::string::npos)
                    << s.error().to_text();
            }
        }
        EXPECT_LE(peak.bytes(), engine_test::reading_bound(text->size()));
    }
}
