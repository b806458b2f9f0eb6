#pragma once
// Windowed play: the shell record that the window's event loop drives, the
// window-bound resources made on the first resume, and the entry point.
//
// The window library stays behind two small interfaces (`Window`, `EventLoop`),
// so the per-turn driver and the input folding run the same with a fake window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/app/clock.hpp"
#include "engine/app/game.hpp"
#include "engine/app/shell_input.hpp"
#include "engine/app/shell_widgets.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/audio/sink.hpp"
#include "engine/core/layer.hpp"
#include "engine/gpu/compositor.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"
#include "engine/render/lighting.hpp"
#include "engine/render/postprocess.hpp"
#include "engine/render/sprite_renderer.hpp"

namespace engine_app::shell {

using engine_app::game::Game;
using engine_assets::terrain::Terrain;
using engine_core::EngineError;
using engine_core::Result;
using engine_app::game::IsoGrid;
using engine_app::game::IsoView;
using engine_app::game::PlayerCommand;
using engine_app::game::Schedule;
using engine_app::game::SpriteQuad;
using engine_app::game::SpriteSheet;
using engine_app::game::World;
using engine_core::ids::PlayerId;
using engine_scene::format::TerrainViewSpec;

/// What the entry passes to windowed play (borrowed for the whole call).
struct PlaySettings {
    std::string title;
    const Terrain& terrain;
    const TerrainViewSpec& view;
    std::uint64_t seed = 1;
    /// Frames per second at most; absent: no cap.
    std::optional<std::uint32_t> frame_limit{};
    /// The window size the player chose (physical pixels); absent: the view's size.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution{};
    /// Not consulted by this shell; the entry leaves it absent.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> viewport_size{};
    bool fullscreen = false;
    /// 0 Fifo, 1 Mailbox, 2 Immediate.
    std::uint8_t vsync = 0;
    std::uint32_t tick_rate_hz = 60;
    PlayerId local_player = 0;
};
using WindowedPlay = PlaySettings;

/// The game window as the shell uses it; also the GPU layer's surface factory.
class Window : public engine_gpu::window::SurfaceFactory {
public:
    virtual std::pair<std::uint32_t, std::uint32_t> inner_size() const = 0;
    virtual double scale_factor() const = 0;
    /// Borderless full screen on the current monitor, or a normal window.
    virtual void set_fullscreen(bool on) = 0;
    virtual void request_inner_size(std::uint32_t width, std::uint32_t height) = 0;
    virtual void request_redraw() = 0;
    /// Lets composed text arrive as committed text.
    virtual void allow_text_composition() = 0;
};

class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual void exit() = 0;
    /// A window with the default attributes and this inner size in physical pixels.
    virtual Result<std::shared_ptr<Window>> create_window(const std::string& title, std::uint32_t width,
                                                          std::uint32_t height) = 0;
    /// The part of the display a window may cover (physical pixels, without the
    /// panels of the desktop); none when unknown.
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> usable_area() const {
        return std::nullopt;
    }
};

/// Window events as the shell sees them.
namespace window_event {
struct Resized { std::uint32_t width = 0; std::uint32_t height = 0; };
struct ScaleFactorChanged { double scale = 1.0; };
struct CloseRequested {};
struct Keyboard { bool pressed = false; LogicalKey key; std::u32string_view text; };
struct TextCommitted { std::u32string_view text; };
struct PointerMoved { double x = 0.0; double y = 0.0; };
struct WheelLines { double lines = 0.0; };
struct WheelPixels { double pixels = 0.0; };
struct MouseButton { std::optional<engine_input::live::MouseButton> button; bool pressed = false; };
struct Touch { engine_input::live::TouchPhase phase{}; std::uint64_t finger = 0; double x = 0.0; double y = 0.0; };
struct RedrawRequested {};
}  // namespace window_event
using WindowEvent = std::variant<window_event::Resized, window_event::ScaleFactorChanged,
                                 window_event::CloseRequested, window_event::Keyboard,
                                 window_event::TextCommitted, window_event::PointerMoved,
                                 window_event::WheelLines, window_event::WheelPixels,
                                 window_event::MouseButton, window_event::Touch, window_event::RedrawRequested>;

/// Everything bound to the window, made on the first resume.
struct Live {
    std::shared_ptr<Window> window;
    engine_gpu::window::WindowTarget target;
    engine_gpu::context::GpuContext gpu;
    engine_render::sprite_renderer::SpriteRenderer sprite_renderer;
    engine_render::sprite_renderer::SpriteRenderer text_renderer;
    engine_render::sprite_renderer::SpriteRenderer ttf_renderer;
    engine_gpu::compositor::MaterialRegistry materials;
    engine_render::postprocess::Bloom bloom_materials;
    engine_render::lighting::LightingMaterials lighting_materials;
    engine_gpu::compositor::Compositor compositor;
    engine_gpu::compositor::Compositor bloom_source;
    engine_gpu::compositor::Compositor light_buffer;
    engine_render::sprite_renderer::SpriteRenderer scene_renderer;
    std::optional<engine_audio::sink::AudioSink> audio;
};

/// The record the event loop drives.
struct Shell {
    Shell(Game& game, const PlaySettings& play, engine_app::clock::StepClock clock,
          engine_app::clock::FrameLimiter limiter);

    // Game and window.
    Game& game;
    std::optional<Live> live;
    std::string title;
    std::pair<std::uint32_t, std::uint32_t> view_size;
    std::pair<std::uint32_t, std::uint32_t> logical_size;
    std::optional<std::uint32_t> frame_limit;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size;
    std::uint8_t vsync = 0;
    bool fullscreen = false;
    /// The window's inner size as a normal window (physical pixels): its size
    /// when it opened, then after every resize and every drawn frame outside
    /// full screen and minimise.
    std::pair<std::uint32_t, std::uint32_t> normal_size{0, 0};
    /// The part of the display a window may cover, as the event loop said when
    /// the window opened; none when unknown.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> usable_area;
    /// The window is minimised (it reported a size of 0): nothing is drawn.
    bool minimised = false;
    bool quit = false;
    std::optional<EngineError> error;
    /// How `recover_lost_device` makes a new device; empty: the GPU layer's own.
    engine_gpu::context::DeviceFactory device_factory;

    // Scene and match.
    const Terrain* terrain;
    std::optional<Terrain> owned_terrain;
    std::optional<World> world;
    std::optional<Schedule> schedule;
    engine_sim::events::EventLog events;
    std::vector<PlayerId> computers;
    PlayerId local_player = 0;
    std::uint64_t seed = 0;
    std::uint32_t tick_rate = 60;
    std::optional<std::uint8_t> start_choice;
    engine_app::game::Outcome outcome;
    std::vector<PlayerCommand> local_commands;
    std::vector<PlayerCommand> computer_commands;
    std::vector<PlayerCommand> step_commands;

    // Drawing.
    IsoGrid grid;
    std::vector<engine_core::layer::TerrainLayer> layers;
    std::uint8_t layer_above = 0;
    std::array<std::uint8_t, 3> background{};
    std::pair<std::uint32_t, std::uint32_t> map_size;
    SpriteSheet sheet;
    std::vector<SpriteSheet> extra_sheets;
    SpriteSheet font_sheet;
    SpriteSheet ttf_sheet;
    std::vector<SpriteQuad> sprites_before;
    std::vector<SpriteQuad> sprites_after;
    bool ticked = false;
    std::vector<Overlay> overlays;
    std::vector<ButtonRect> button_rects;
    std::vector<SpriteQuad> world_quads;
    std::vector<SpriteQuad> overlay_quads;
    std::vector<SpriteQuad> icon_quads;

    // Camera.
    std::pair<std::uint32_t, std::uint32_t> camera_cell;
    std::pair<float, float> camera_offset{0.0f, 0.0f};
    std::uint32_t zoom = 1;
    std::pair<float, float> smooth_pos{0.0f, 0.0f};
    float smooth_factor = 1.0f;
    bool smoothing = false;
    std::uint64_t shake_seed = 0;
    std::uint64_t step_counter = 0;
    std::uint64_t shake_left = 0;
    std::uint64_t shake_total = 0;
    float shake_strength = 0.0f;

    // Input, timing and sound.
    engine_input::live::InputState input;
    WidgetState widget_state;
    std::optional<std::uint32_t> hovered;
    bool pointer_moved = false;
    engine_app::clock::StepClock clock;
    engine_app::clock::FrameLimiter limiter;
    std::uint64_t sounded = 0;
    /// The driver asked for a redraw this turn.
    bool redraw_requested = false;

    /// The window, when the live resources exist.
    Window* window() const { return live ? live->window.get() : nullptr; }

    // ---- operations (resume, events, driver, drawing) --------------------------------
    void resumed(EventLoop& loop);
    void handle_event(EventLoop& loop, const WindowEvent& event);
    void about_to_wait(EventLoop& loop);
    /// The driver's work after the live check, with the view of this size
    /// (what `about_to_wait` runs once a window exists).
    void drive_frame(EventLoop& loop, std::uint32_t view_width, std::uint32_t view_height);
    void redraw();
    /// After the GPU device was lost: a new device through the context's
    /// `recover` and every window-bound GPU resource made again on it, or the
    /// error that ends windowed play.
    void recover_lost_device(EventLoop& loop);

    std::vector<SpriteSheet> all_sheets() const;
    void set_resolution(std::uint32_t width, std::uint32_t height);
    void toggle_fullscreen();
    /// Stores an error; a later one replaces an earlier one.
    void fail(EngineError e) { error = std::move(e); }

    static constexpr std::uint64_t kEventBound = 100'000;
};

/// Draws a scene into `target`: `base` cleared to `clear` (red, green, blue),
/// then over it the decals (if any), the sprites and the effects (if any).
void draw_scene_into(const engine_gpu::context::GpuContext& ctx,
                     engine_render::sprite_renderer::SpriteRenderer& renderer,
                     const engine_gpu::window::ColorTarget& target, const engine_render::camera::Mat4& matrix,
                     const engine_render::sprite::SpriteBatch& base, const std::array<std::uint8_t, 3>& clear,
                     const engine_render::sprite::SpriteBatch* decals,
                     const engine_render::sprite::SpriteBatch& sprites,
                     const engine_render::sprite::SpriteBatch* effects);

/// Installs the crash-file hook, prepares the shell and runs the window's event
/// loop until the window closes, the game quits or an error ends it. Every error
/// returned has been written to the crash file.
Result<void> run_windowed(Game& game, const PlaySettings& play);

/// The rest of `run_windowed` after `prepare_shell`: opens the window library,
/// runs its event loop with `shell` and returns what `finish_windowed` makes of it.
Result<void> run_prepared(std::unique_ptr<Shell> shell);

/// The preparation of `run_windowed` up to the event loop (steps that need no
/// window): the shell, or the error that ends windowed play.
Result<std::unique_ptr<Shell>> prepare_shell(Game& game, const PlaySettings& play,
                                             const engine_app::clock::TimeSource& time);

/// Runs the shell with a given event-loop driver (the real window library's or
/// a test's): calls `run_loop` and turns the outcome into the result.
Result<void> finish_windowed(std::unique_ptr<Shell> shell, Result<void> loop_outcome);

}  // namespace engine_app::shell
