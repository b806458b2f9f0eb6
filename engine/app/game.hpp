#pragma once
// The one contract between the engine and a game. The windowed shell and the
// headless tools reach the game only through a reference to `Game`; the game
// object implements every operation below, in this order.
//
// Operations that may update the game's own presentation state (selection, fog,
// effects, menu, pending window requests) are non-const; no two operations ever
// run at the same time, and all run on the main thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/terrain.hpp"
#include "engine/audio/wave.hpp"
#include "engine/core/ids.hpp"
#include "engine/core/result.hpp"
#include "engine/input/live.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/lighting.hpp"
#include "engine/render/postprocess.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/terrain_view.hpp"
#include "engine/render/text.hpp"
#include "engine/scene/format.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_app::game {

using engine_assets::terrain::Terrain;
using engine_audio::wave::Pan;
using engine_audio::wave::Sample;
using engine_core::Result;
using engine_core::ids::PlayerId;
using engine_input::live::InputState;
using engine_render::iso::IsoGrid;
using engine_render::iso::IsoView;
using engine_render::sheet::SpriteSheet;
using engine_render::sprite::SpriteQuad;
using engine_render::terrain_view::TerrainCells;
using engine_scene::format::TerrainViewSpec;
using engine_sim::command::PlayerCommand;
using engine_sim::events::Event;
using engine_sim::schedule::Schedule;
using engine_sim::world::World;

// ---- Drawing records the renderer does not provide yet --------------------------
// Each becomes an alias of the renderer's own type once that exists; code written
// against these names keeps compiling.

/// One HUD or menu item; the game appends them, the shell lays them out.
using Overlay = engine_render::text::Overlay;

/// The renderer's bloom settings, lights, occluders and lighting of one view.
using BloomParams = engine_render::postprocess::BloomParams;
using Light = engine_render::lighting::Light;
using Occluder = engine_render::lighting::Occluder;
using Lighting = engine_render::lighting::Lighting;

// ---- Records that cross the interface --------------------------------------------

/// The match setup handed to `build`; everything is borrowed for the call.
struct BuildArgs {
    const Terrain& map;
    /// The players the game's computer player controls.
    std::span<const PlayerId> computers;
    /// One level per entry of `computers`; empty means the game's default level.
    std::span<const std::uint8_t> levels;
    std::uint64_t seed = 0;
    /// Steps per second, 1 to 1000 (already checked by the caller).
    std::uint32_t tick_rate = 60;
    /// Bit 0 set: start positions are handed out rotated by one. Other bits are ignored.
    std::uint32_t swap_starts = 0;
};

/// The window requests of one frame. Size, jump, zoom and the two flags are
/// reported once and then cleared by the game.
struct WindowPrefs {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> camera_jump;
    /// 0 counts as 1, above 8 as 8.
    std::optional<std::uint32_t> zoom;
    /// Cells per frame at full strength; negative counts as 0.
    float edge_scroll_speed = 0.0f;
    float master = 1.0f;
    float music = 1.0f;
    float effects = 1.0f;
    float speech = 1.0f;
    /// Clamped to 25..=400 by the shell.
    std::uint32_t speed_percent = 100;
    std::optional<std::uint8_t> start_choice;
    bool toggle_fullscreen = false;
    bool quit = false;
    /// The match is paused: a state, not a request, reported on every frame it
    /// holds. The shell then runs no step, drops the frame's time as it does in
    /// the menu and does not pan the camera.
    bool paused = false;
    bool operator==(const WindowPrefs&) const = default;
};

struct Shake {
    /// Fixed steps the shake lasts.
    std::uint64_t ticks = 0;
    /// Peak displacement in screen pixels.
    float strength = 0.0f;
    bool operator==(const Shake&) const = default;
};

struct CameraEffect {
    std::optional<Shake> shake;
    /// Camera smoothing per fixed step, 0 to 1; once given the shell keeps the last value.
    std::optional<float> smoothing;
    bool operator==(const CameraEffect&) const = default;
};

/// The sound of one logged event. The sample stays owned by the game and outlives the request.
struct SoundRequest {
    const Sample* sample = nullptr;
    /// "sfx" or "sprache" in practice.
    std::string_view bus;
    Pan pan;
};

/// A change of music: crossfade the bus "musik" to the sample over `fade_seconds`.
struct MusicChange {
    const Sample* sample = nullptr;
    float fade_seconds = 0.0f;
};

/// One button press of the frame and what it was pressed on.
struct PressedWidget {
    /// The press's index among the frame's input events.
    std::size_t event = 0;
    engine_input::live::MouseButton button = engine_input::live::MouseButton::Left;
    /// The topmost widget (button, slider, text entry or scroll area) under the
    /// pointer where this press happened, if any.
    std::optional<std::uint32_t> widget;
    bool operator==(const PressedWidget&) const = default;
};

/// The frame's widget result, computed by the shell.
struct WidgetInput {
    std::optional<std::uint32_t> clicked;
    std::optional<std::uint32_t> focused;
    /// Slider id and its new value.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> slider;
    std::optional<std::uint32_t> hovered;
    /// Scroll area id and its new offset.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> scrolled;
    bool pressed_on_widget = false;
    /// Every button press of the frame in event order, each with the widget under
    /// the pointer at its own event (the frame-end `hovered` and `clicked` may
    /// name another one when the pointer moved on within the frame).
    std::vector<PressedWidget> presses;
    /// Where the pointer stood before the frame's first event; the frame's
    /// pointer moves lead from there to the pointer of each event. None: at the
    /// frame's last pointer.
    std::optional<std::pair<std::int32_t, std::int32_t>> pointer_before;
    bool operator==(const WidgetInput&) const = default;
};

struct Outcome {
    enum class Kind : std::uint8_t { Running, Won, Drawn };
    Kind kind = Kind::Running;
    /// Meaningful only for `Won`.
    PlayerId winner = 0;

    static Outcome running() { return {}; }
    static Outcome won(PlayerId player) { return {Kind::Won, player}; }
    static Outcome drawn() { return {Kind::Drawn, 0}; }
    bool decided() const { return kind != Kind::Running; }
    bool operator==(const Outcome&) const = default;
};

/// One player's row for the match report.
struct SideReport {
    PlayerId player = 0;
    /// Live entities the player owns.
    std::uint32_t alive = 0;
    /// Named values in the game's order; the names live for the whole program.
    std::vector<std::pair<std::string_view, std::int64_t>> tallies;
    bool operator==(const SideReport&) const = default;
};

/// One viewport: the map cell it is centred on and its integer zoom.
struct View {
    std::uint32_t cell_x = 0;
    std::uint32_t cell_y = 0;
    std::uint32_t zoom = 1;
    bool operator==(const View&) const = default;
};

/// A request to replace the running scene.
struct SceneSwitch {
    std::string map_text;
    /// The source name of the map in parse errors.
    std::string map_name;
    TerrainViewSpec view;
    std::uint64_t seed = 0;
    bool operator==(const SceneSwitch&) const = default;
};

// ---- The interface ------------------------------------------------------------------

class Game {
public:
    virtual ~Game() = default;

    /// 1. The game's display name; stable.
    virtual std::string_view name() const = 0;
    /// 2. Players are numbered 0 to count - 1.
    virtual std::uint32_t player_count() const = 0;
    /// 3. A complete map in the map text format, parsed under "<built in>".
    virtual std::string_view default_map_text() const = 0;
    /// 4. The built-in map's name.
    virtual std::string_view default_map_name() const = 0;
    /// 5. The view of the first scene.
    virtual Result<TerrainViewSpec> default_view() const = 0;
    /// 6. A new match world, ready for its first step; the caller owns it.
    virtual Result<World> build(const BuildArgs& args) = 0;
    /// 7. The systems of one step in their fixed order.
    virtual Result<Schedule> schedule() = 0;
    /// 8. The main sprite sheet (sheet 0) for this grid.
    virtual Result<SpriteSheet> sheet(const IsoGrid& grid) = 0;
    /// 9. Further sheets, numbered after the main one in list order.
    virtual Result<std::vector<SpriteSheet>> extra_sheets(const IsoGrid& grid) = 0;
    /// 10. Every sprite of the world, without fog of war (appended).
    virtual void sprites(const World& world, const IsoView& view, std::uint8_t layer,
                         std::vector<SpriteQuad>& out) = 0;
    /// 11. Only what the local player may see (appended); quads carry ids.
    virtual void visible_sprites(const World& world, const IsoView& view, std::uint8_t layer,
                                 std::vector<SpriteQuad>& out) = 0;
    /// 12. Drawn above the sprites.
    virtual std::vector<SpriteQuad> effect_sprites(const World& world, const IsoView& view, std::uint8_t layer) = 0;
    /// 13. Drawn between terrain and sprites.
    virtual std::vector<SpriteQuad> ground_decals(const World& world, const IsoView& view, std::uint8_t layer) = 0;
    /// 14. Drawn above the scene, below the HUD.
    virtual std::vector<SpriteQuad> fog_overlay(const World& world, const IsoView& view, std::uint8_t layer) = 0;
    /// 15. None: no bloom pass.
    virtual std::optional<BloomParams> bloom(const World& world) = 0;
    /// 16. None, or no lights: no lighting pass.
    virtual std::optional<Lighting> lighting(const World& world, const IsoView& view) = 0;
    /// 17. True: grids are marked tall.
    virtual bool tall_cells() const = 0;
    /// 18. Picks the atlas cells of each tile; null means the atlas's own rule.
    virtual const TerrainCells* terrain_cells() const = 0;
    /// 19. The local player's commands of this frame (appended).
    virtual void commands(const World& world, const IsoView& view, const InputState& input,
                          const WidgetInput& widgets, PlayerId local, std::vector<PlayerCommand>& out) = 0;
    /// 20. The computer players' commands for the coming step (appended).
    virtual void computer_commands(const World& world, std::vector<PlayerCommand>& out) = 0;
    /// 21. One JSON object per live entity, keys in ascending order.
    virtual std::vector<nlohmann::json> entity_report(const World& world) = 0;
    /// 22. Exactly one row per player, in player order.
    virtual std::vector<SideReport> sides(const World& world) = 0;
    /// 23. Once decided, no further step runs in this world.
    virtual Outcome outcome(const World& world) = 0;
    /// 24. The in-game HUD (appended) for a picture of width x height pixels.
    virtual void overlay(const World& world, std::uint32_t width, std::uint32_t height,
                         std::vector<Overlay>& out) = 0;
    /// 25. The sound of one logged event; none keeps it silent. Never asked twice for one event.
    virtual std::optional<SoundRequest> sound_for(const Event& event) = 0;
    /// 26. True: no world until `menu_start` reports a start.
    virtual bool starts_in_menu() const = 0;
    /// 27. The main menu or options screen (appended).
    virtual void menu(std::uint32_t width, std::uint32_t height, std::vector<Overlay>& out) = 0;
    /// 28. True on the one frame on which the match begins.
    virtual bool menu_start(const InputState& input, const WidgetInput& widgets) = 0;
    /// 29. Once per match frame; also keeps fog and effects current.
    virtual CameraEffect camera_effect(const World& world) = 0;
    /// 30. Present only when the music is to change.
    virtual std::optional<MusicChange> music_for(const World& world) = 0;
    /// 31. None keeps the scene playing (the default).
    virtual std::optional<SceneSwitch> scene_switch(const World& world);
    /// 32. One view {0, 0, 1} by default: the shell's own camera.
    virtual std::vector<View> views();
    /// 33. Once per frame, in the menu and in a match.
    virtual WindowPrefs window_prefs() = 0;
    /// 34. Before each drawn overlay or menu: whether the window is in full screen
    /// now (F11 flips it as well as the game's own request), so that a screen that
    /// shows the choice shows the window as it is. Ignored by default.
    virtual void window_fullscreen(bool on);
    /// 35. Before each drawn overlay or menu: the window's inner size in physical
    /// pixels as a normal window (full screen and minimise keep the size it had),
    /// so that a screen showing the window size, and the settings the game keeps,
    /// state the size the window really has, also when the player chose none.
    /// Ignored by default.
    virtual void window_inner_size(std::uint32_t width, std::uint32_t height);
    /// 36. Once per frame of a decided match, in place of `commands` (which is no
    /// longer asked), with the frame's view: the input a finished match still
    /// takes, such as a pause menu and its screens. It produces no commands.
    /// Ignored by default.
    virtual void decided_input(const IsoView& view, const InputState& input,
                               const WidgetInput& widgets);
};

}  // namespace engine_app::game
