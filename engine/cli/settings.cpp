/*
 * Converts the player's settings between RON text and the `Settings` struct. Loading checks the
 * file, then passes its text through `from_text` to `read_settings`, which hands each section to
 * its own reader. A reader starts from the defaults and replaces the fields it finds, so a short
 * file is complete, while one malformed known field fails the whole load. Saving runs the other
 * way through `to_value` and `to_text`, so the field names there must match those in the readers.
 */
#include "engine/cli/settings.hpp"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <system_error>

#include "engine/core/file_read.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"
#include "engine/core/ron_write.hpp"
#include "engine/core/text.hpp"
#include "engine/input/binding_text.hpp"

namespace engine_cli::settings {

namespace fs = std::filesystem;
namespace ron = engine_core::ron;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using engine_input::actionmap::RawInput;
using engine_input::live::Key;
using engine_input::live::KeyKind;

namespace {

constexpr std::string_view kSettingsFields[] = {"graphics", "audio", "camera", "controls"};
// A new setting needs its name in this table, a `field` call in the reader and an entry in
// `to_value`; otherwise it does not survive a save and a load.
constexpr std::string_view kGraphicsFields[] = {
    "width", "height",   "fullscreen",       "vsync",   "frame_limit", "resolution_chosen",
    "bloom", "lighting", "particle_density", "ui_scale"};
constexpr std::string_view kAudioFields[] = {"master", "music", "effects", "speech"};
constexpr std::string_view kCameraFields[] = {"edge_scroll_speed"};
// The order must be that of `VsyncSetting`. Reading casts the index found here to the enum, and
// writing uses the enum as an index, so "Mailbox" is 1 both ways. Reordering one side alone would
// change what existing files mean.
constexpr std::string_view kVsyncNames[] = {"Fifo", "Mailbox", "Immediate"};

// Reads field `name` into `out` with `read` when it is present; keeps the default otherwise.
template <typename T, typename Read>
Result<void> field(const ron::Fields& f, std::string_view name, T& out, Read read) {
    if (const ron::Value* v = f.find(name)) {
        // A field that is present but malformed returns its error here; it does not fall back to
        // the default.
        ENGINE_TRY_ASSIGN(out, read(*v));
    }
    return {};
}

Result<GraphicsSettings> read_graphics(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Fields f,
                      d.fields(v, "GraphicsSettings", kGraphicsFields, ron::Unknown::Skip));
    // The member initializers are the defaults, so a section that holds only a width of 1920 still
    // gets a height of 720.
    GraphicsSettings g;
    auto u32 = [&](const ron::Value& x) { return d.integer<std::uint32_t>(x); };
    auto u8 = [&](const ron::Value& x) { return d.integer<std::uint8_t>(x); };
    auto boolean = [&](const ron::Value& x) { return d.boolean(x); };
    ENGINE_TRY(field(f, "width", g.width, u32));
    ENGINE_TRY(field(f, "height", g.height, u32));
    ENGINE_TRY(field(f, "fullscreen", g.fullscreen, boolean));
    ENGINE_TRY(field(f, "vsync", g.vsync, [&](const ron::Value& x) -> Result<VsyncSetting> {
        ENGINE_TRY_ASSIGN(std::size_t i, d.unit_variant(x, "VsyncSetting", kVsyncNames));
        return static_cast<VsyncSetting>(i);
    }));
    ENGINE_TRY(field(f, "frame_limit", g.frame_limit,
                     [&](const ron::Value& x) -> Result<std::optional<std::uint32_t>> {
                         // There are two levels of absence. A missing field leaves the default,
                         // and a stored None gives an empty limit, which happens to be the default
                         // too. Some(60) gives a limit of 60.
                         ENGINE_TRY_ASSIGN(const ron::Value* inner, d.option(x));
                         if (inner == nullptr) return std::optional<std::uint32_t>();
                         ENGINE_TRY_ASSIGN(std::uint32_t limit, d.integer<std::uint32_t>(*inner));
                         return std::optional<std::uint32_t>(limit);
                     }));
    ENGINE_TRY(field(f, "resolution_chosen", g.resolution_chosen, boolean));
    ENGINE_TRY(field(f, "bloom", g.bloom, boolean));
    ENGINE_TRY(field(f, "lighting", g.lighting, boolean));
    ENGINE_TRY(field(f, "particle_density", g.particle_density, u8));
    ENGINE_TRY(field(f, "ui_scale", g.ui_scale, u8));
    return g;
}

Result<AudioSettings> read_audio(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Fields f,
                      d.fields(v, "AudioSettings", kAudioFields, ron::Unknown::Skip));
    AudioSettings a;
    auto u8 = [&](const ron::Value& x) { return d.integer<std::uint8_t>(x); };
    ENGINE_TRY(field(f, "master", a.master, u8));
    ENGINE_TRY(field(f, "music", a.music, u8));
    ENGINE_TRY(field(f, "effects", a.effects, u8));
    ENGINE_TRY(field(f, "speech", a.speech, u8));
    return a;
}

Result<CameraSettings> read_camera(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Fields f,
                      d.fields(v, "CameraSettings", kCameraFields, ron::Unknown::Skip));
    CameraSettings c;
    ENGINE_TRY(field(f, "edge_scroll_speed", c.edge_scroll_speed,
                     [&](const ron::Value& x) { return d.integer<std::uint32_t>(x); }));
    return c;
}

Result<Settings> read_settings(std::string_view text) {
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    // The extensions a RON document enables change how its values may be written, so the decoder
    // has to know them before it reads a field.
    const ron::Decoder d(doc.extensions);
    ENGINE_TRY_ASSIGN(ron::Fields f,
                      d.fields(doc.root, "Settings", kSettingsFields, ron::Unknown::Skip));
    // Without a `controls` field the default bindings stay. With one, the map that `from_ron`
    // returns takes their place as a whole; the two are not merged.
    Settings s = Settings::defaults();
    ENGINE_TRY(
        field(f, "graphics", s.graphics, [&](const ron::Value& x) { return read_graphics(d, x); }));
    ENGINE_TRY(field(f, "audio", s.audio, [&](const ron::Value& x) { return read_audio(d, x); }));
    ENGINE_TRY(
        field(f, "camera", s.camera, [&](const ron::Value& x) { return read_camera(d, x); }));
    ENGINE_TRY(field(f, "controls", s.controls, [&](const ron::Value& x) {
        return engine_input::binding_text::from_ron(d, x);
    }));
    // Runs after the fields are read, so it covers bindings from the file as well as the defaults.
    s.controls.normalize();
    return s;
}

// Short forms for `to_value`. The 8 and 32 bit settings widen to 64 bits without loss.
ron::Value u(std::uint64_t v) {
    return ron::Value::unsigned_integer(v);
}
ron::Value b(bool v) {
    return ron::Value::boolean_value(v);
}

// Writes each setting, even one still at its default. A saved file therefore pins the values of
// that moment, and a default changed later in the code does not reach a player who already has
// such a file.
ron::Value to_value(const Settings& s) {
    const GraphicsSettings& g = s.graphics;
    // An unset limit is written as an explicit None, which `read_graphics` turns back into an
    // empty optional.
    ron::Value frame_limit =
        g.frame_limit ? ron::Value::some(u(*g.frame_limit)) : ron::Value::none();
    ron::Value graphics = ron::Value::structure(
        "GraphicsSettings",
        {ron::Field("width", u(g.width)), ron::Field("height", u(g.height)),
         ron::Field("fullscreen", b(g.fullscreen)),
         ron::Field("vsync",
                    ron::Value::ident(std::string(kVsyncNames[static_cast<std::size_t>(g.vsync)]))),
         ron::Field("frame_limit", std::move(frame_limit)),
         ron::Field("resolution_chosen", b(g.resolution_chosen)), ron::Field("bloom", b(g.bloom)),
         ron::Field("lighting", b(g.lighting)),
         ron::Field("particle_density", u(g.particle_density)),
         ron::Field("ui_scale", u(g.ui_scale))});
    ron::Value audio = ron::Value::structure(
        "AudioSettings",
        {ron::Field("master", u(s.audio.master)), ron::Field("music", u(s.audio.music)),
         ron::Field("effects", u(s.audio.effects)), ron::Field("speech", u(s.audio.speech))});
    ron::Value camera = ron::Value::structure(
        "CameraSettings", {ron::Field("edge_scroll_speed", u(s.camera.edge_scroll_speed))});
    return ron::Value::structure(
        "Settings", {ron::Field("graphics", std::move(graphics)),
                     ron::Field("audio", std::move(audio)), ron::Field("camera", std::move(camera)),
                     ron::Field("controls", engine_input::binding_text::to_ron(s.controls))});
}

// Covers failures before parsing, such as a refused open or bad encoding. Text that was read but
// does not parse gets SettingsParseFailed from `from_text`.
EngineError read_failed(const fs::path& path, const std::string& why) {
    return EngineError(
        ErrorCode::IoReadFailed,
        "cannot read the settings file " + engine_core::text::display_path(path) + ": " + why);
}

}  // namespace

// Only the controls need code here; the other sections take their defaults from their member
// initializers.
Settings Settings::defaults() {
    Settings s;
    s.controls.bind("vor", RawInput::of_key(Key(KeyKind::Up)));
    s.controls.bind("zurück", RawInput::of_key(Key(KeyKind::Down)));
    s.controls.bind("links", RawInput::of_key(Key(KeyKind::Left)));
    s.controls.bind("rechts", RawInput::of_key(Key(KeyKind::Right)));
    s.controls.bind("feuern", RawInput::of_key(Key(KeyKind::Space)));
    s.controls.bind("wählen", RawInput::of_mouse(engine_input::live::MouseButton::Left));
    s.controls.bind("menü", RawInput::of_key(Key(KeyKind::Escape)));
    return s;
}

std::string to_text(const Settings& settings) {
    return ron::to_pretty(to_value(settings));
}

// Wraps the inner error: its message is kept, while the code, the path and the hint are set here,
// so the player sees which file to repair.
Result<Settings> from_text(std::string_view text, const fs::path& path) {
    auto settings = read_settings(text);
    if (!settings.ok()) {
        return EngineError(ErrorCode::SettingsParseFailed,
                           "cannot read the settings file " +
                               engine_core::text::display_path(path) + ": " +
                               settings.error().message())
            .with_hint("delete the file to fall back to the defaults, or fix the RON by hand");
    }
    return settings;
}

Result<Settings> Settings::load(const fs::path& path) {
    auto os_text = [](int error) {
        return std::error_code(error, std::generic_category()).message();
    };
    struct stat info {};
    // A missing file is the normal case on a first start and gives the defaults. Other errors,
    // such as a directory that may not be searched, are reported, so an unreachable file is not
    // taken for an absent one. errno is turned into text before the message is built, because
    // later calls could change it.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return defaults();
        return read_failed(path, os_text(errno));
    }
    // Must come before the regular file test, which would also refuse a directory but with a
    // vaguer message.
    if (S_ISDIR(info.st_mode)) return read_failed(path, os_text(EISDIR));
    // A FIFO or a device would block or never end: every start of the game, even
    // for --help, would hang on it.
    if (!S_ISREG(info.st_mode)) return read_failed(path, "not a regular file");
    const auto file = engine_core::files::read_file(path, engine_core::files::bounds::kSettings);
    // The file can vanish between the stat above and this read; that counts as missing, just as it
    // does there.
    if (file.missing()) return defaults();
    // Exceeding the size bound has its own text; other failures carry a system error number that
    // is translated here.
    if (!file.ok())
        return read_failed(path, file.too_large() ? file.error_text() : os_text(file.error));
    if (!engine_core::text::is_valid_utf8(file.bytes))
        return read_failed(path, "stream did not contain valid UTF-8");
    return from_text(file.bytes, path);
}

Result<Settings> Settings::load_beside_executable() {
    auto path = settings_path_beside_executable();
    if (!path) return defaults();
    return load(*path);
}

Result<void> Settings::save(const fs::path& path) const {
    fs::path parent = path.parent_path();
    // A bare file name has an empty parent, and then there is no directory to create.
    if (!parent.empty()) {
        std::error_code ec;
        // A directory that already exists is not an error for this call, so saving repeatedly
        // works.
        fs::create_directories(parent, ec);
        if (ec) {
            return EngineError(ErrorCode::IoWriteFailed,
                               "cannot create " + engine_core::text::display_path(parent) +
                                   " for the settings: " + ec.message());
        }
    }
    // `write_file` returns a value only on failure, so entering this branch means nothing was
    // reported as saved.
    if (auto failed = engine_core::files::write_file(path, to_text(*this))) {
        return EngineError(
            ErrorCode::IoWriteFailed,
            "cannot write " + engine_core::text::display_path(path) + ": " + failed->reason());
    }
    return {};
}

// For /opt/spiel/arena.x86_64 the stem is "arena", and the result is
// /opt/spiel/arena-einstellungen.ron. A bare "arena" has no parent and gives nothing, because the
// directory would be unknown. Only the last extension is cut off. A name that is not valid UTF-8
// is converted first, so the file name may then differ from the stem.
std::optional<fs::path> settings_path_for_executable(const fs::path& executable) {
    fs::path stem = executable.stem();
    if (stem.empty()) return std::nullopt;
    fs::path parent = executable.parent_path();
    if (parent.empty()) return std::nullopt;
    return parent / (engine_core::text::lossy_utf8(stem.native()) + "-einstellungen.ron");
}

std::optional<fs::path> settings_path_beside_executable() {
    std::error_code ec;
    // On Linux this link leads to the running executable, whatever the working directory or the
    // name it was started by. If it cannot be read, `load_beside_executable` uses the defaults.
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return settings_path_for_executable(executable);
}

}  // namespace engine_cli::settings
