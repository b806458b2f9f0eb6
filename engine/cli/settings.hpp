#pragma once
// The player's preferences and key bindings: one RON file beside the executable,
// lenient about what is missing or not defined, strict about what is malformed.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/core/result.hpp"
#include "engine/input/actionmap.hpp"

namespace engine_cli::settings {

enum class VsyncSetting : std::uint8_t { Fifo, Mailbox, Immediate };

struct GraphicsSettings {
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool fullscreen = false;
    VsyncSetting vsync = VsyncSetting::Fifo;
    std::optional<std::uint32_t> frame_limit;
    bool resolution_chosen = false;
    bool bloom = true;
    bool lighting = true;
    std::uint8_t particle_density = 100;
    std::uint8_t ui_scale = 0;

    bool operator==(const GraphicsSettings&) const = default;
};

struct AudioSettings {
    std::uint8_t master = 100;
    std::uint8_t music = 50;
    std::uint8_t effects = 90;
    std::uint8_t speech = 100;

    bool operator==(const AudioSettings&) const = default;
};

struct CameraSettings {
    std::uint32_t edge_scroll_speed = 35;

    bool operator==(const CameraSettings&) const = default;
};

struct Settings {
    GraphicsSettings graphics;
    AudioSettings audio;
    CameraSettings camera;
    engine_input::actionmap::ActionMap controls;

    /// The defaults of every section and the seven default bindings.
    static Settings defaults();
    /// Reads the file; a file that does not exist gives the defaults.
    static engine_core::Result<Settings> load(const std::filesystem::path& path);
    /// `load` of the path beside the executable; the defaults when there is none.
    static engine_core::Result<Settings> load_beside_executable();
    /// Writes the file (through a temporary file beside it), creating its directory.
    engine_core::Result<void> save(const std::filesystem::path& path) const;

    bool operator==(const Settings&) const = default;
};

/// The settings text of `settings` exactly as `save` writes it.
std::string to_text(const Settings& settings);
/// Reads settings text; `path` only names the file in messages.
engine_core::Result<Settings> from_text(std::string_view text, const std::filesystem::path& path);

/// "{stem}-einstellungen.ron" in the running executable's directory, when it can be told.
std::optional<std::filesystem::path> settings_path_beside_executable();
/// The same rule for a given executable path.
std::optional<std::filesystem::path> settings_path_for_executable(const std::filesystem::path& executable);

}  // namespace engine_cli::settings
