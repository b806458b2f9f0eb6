// Windowed play on SDL2: the window (also the GPU layer's surface factory), the
// polling event loop and the translation of SDL's events into the shell's.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/app/crash.hpp"
#include "engine/app/shell.hpp"
#include "engine/app/shell_keys.hpp"
#include "engine/app/shell_signals.hpp"
#include "engine/core/text.hpp"

namespace engine_app::shell {

namespace {

using engine_core::ErrorCode;
namespace we = window_event;

constexpr const char* kDisplayHint =
    "a window needs a display: on a headless machine run the match command instead, or set the environment "
    "variable DISPLAY and install xvfb; under X11 the window library also needs libxkbcommon-x11 and, without "
    "it, aborts inside its own dependency instead of reporting the failure";

// Owns the SDL window, so it cannot be copied: a second owner would destroy the same handle twice.
// SDL counts window sizes and mouse positions in window units, while the shell works in drawable
// pixels, and scale_factor is the bridge between the two.
class SdlWindow final : public Window {
public:
    explicit SdlWindow(SDL_Window* window) : window_(window) {}
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow() override {
        // Text input is switched on for SDL as a whole, not for one window, so it is stopped here
        // only when this window started it.
        if (text_input_) SDL_StopTextInput();
        SDL_DestroyWindow(window_);
    }

    // SDL is asked twice: first with no buffer for the count, then with a buffer of that size. A
    // failure of either call gives an empty list. The names are pointers to strings SDL holds, so
    // the caller must not free them.
    std::vector<const char*> required_instance_extensions() const override {
        unsigned count = 0;
        if (!SDL_Vulkan_GetInstanceExtensions(window_, &count, nullptr)) return {};
        std::vector<const char*> names(count);
        if (!SDL_Vulkan_GetInstanceExtensions(window_, &count, names.data())) return {};
        names.resize(count);
        return names;
    }
    // The surface belongs to the caller; the destructor here destroys only the window, so the
    // surface has to go first.
    Result<VkSurfaceKHR> create_surface(VkInstance instance) const override {
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        if (!SDL_Vulkan_CreateSurface(window_, instance, &surface)) {
            return EngineError(ErrorCode::GpuDeviceFailed, SDL_GetError());
        }
        return surface;
    }
    std::pair<std::uint32_t, std::uint32_t> inner_size() const override {
        int w = 0, h = 0;
        SDL_Vulkan_GetDrawableSize(window_, &w, &h);
        return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
    }
    double scale_factor() const override {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const auto [pw, ph] = inner_size();
        (void)h;
        (void)ph;
        // Drawable pixels per window unit, taken from the widths alone: 1600 pixels over 800 units
        // gives 2.0. A width of 0 on either side gives 1.0, so the result is above zero and
        // request_inner_size can divide by it.
        return w > 0 && pw > 0 ? static_cast<double>(pw) / w : 1.0;
    }
    void set_fullscreen(bool on) override {
        // The desktop kind of full screen keeps the display's current mode and stretches the
        // window over it, so no mode switch happens.
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    void request_inner_size(std::uint32_t width, std::uint32_t height) override {
        const double s = scale_factor();
        // The request comes in pixels and SDL wants window units: 1600 pixels at a scale of 2.0
        // asks for 800. The cap keeps the conversion to int in range.
        SDL_SetWindowSize(window_, static_cast<int>(std::min<double>(width / s, INT32_MAX)),
                          static_cast<int>(std::min<double>(height / s, INT32_MAX)));
    }
    // Nothing to ask of SDL: run_loop looks at the shell's redraw_requested on each turn.
    void request_redraw() override {}
    void allow_text_composition() override {
        // From here on SDL sends SDL_TEXTINPUT events, which deliver passes on as committed text.
        SDL_StartTextInput();
        text_input_ = true;
    }

private:
    SDL_Window* window_;
    bool text_input_ = false;
};

class SdlLoop final : public EventLoop {
public:
    // Only sets the flag; run_loop tests it between events and leaves by itself, so the handler
    // that called this still runs to its end.
    void exit() override { exiting = true; }
    Result<std::shared_ptr<Window>> create_window(const std::string& title, std::uint32_t width,
                                                  std::uint32_t height) override {
        // Resizable, so that the player can size the window and the shell follows.
        SDL_Window* w =
            SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             static_cast<int>(std::min<std::uint32_t>(width, INT32_MAX)),
                             static_cast<int>(std::min<std::uint32_t>(height, INT32_MAX)),
                             SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (w == nullptr) {
            // Copied at once, because SDL's error text sits in a buffer that later SDL calls may
            // overwrite, and the driver probe comes before its use.
            const std::string reason = SDL_GetError();
            // A window for Vulkan drawing needs a Vulkan driver; without one the
            // window library's words would not say what to install.
            if (auto driver = engine_gpu::context::probe_vulkan_driver(); !driver.ok())
                return std::move(driver).error();
            return EngineError(ErrorCode::WindowUnavailable, reason);
        }
        return std::shared_ptr<Window>(std::make_shared<SdlWindow>(w));
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> usable_area() const override {
        SDL_Rect area{};
        // Display 0 is the one asked. A failed query or an empty area becomes none, which
        // fitted_window_size reads as unknown and leaves the wanted size alone.
        if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
            return std::nullopt;
        return std::pair{static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h)};
    }
    bool exiting = false;
};

// Expects a non-null, zero-terminated string; an empty one gives an empty result.
std::u32string decoded(const char* utf8) {
    std::u32string out;
    const std::string_view text(utf8);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t before = pos;
        if (auto c = engine_core::text::decode_utf8(text, pos)) out.push_back(*c);
        // When the decoder did not move forward, one byte is skipped, so malformed input cannot
        // hold the loop in place.
        if (pos == before) ++pos;
    }
    return out;
}

std::optional<engine_input::live::MouseButton> mouse_button(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return engine_input::live::MouseButton::Left;
        case SDL_BUTTON_RIGHT: return engine_input::live::MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return engine_input::live::MouseButton::Middle;
        // Other buttons, such as the side buttons, have no counterpart; deliver still sends their
        // event, with no button in it.
        default: return std::nullopt;
    }
}

/// Hands one SDL event to the shell.
void deliver(Shell& shell, SdlLoop& loop, const SDL_Event& e) {
    // The shell may have no window yet. The scale then counts as 1, and window events other than
    // closing are dropped.
    Window* window = shell.window();
    const double scale = window ? window->scale_factor() : 1.0;
    switch (e.type) {
        case SDL_QUIT: shell.handle_event(loop, we::CloseRequested{}); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                shell.handle_event(loop, we::CloseRequested{});
            } else if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED && window) {
                // A move to another display is where the scale factor can change.
                shell.handle_event(loop, we::ScaleFactorChanged{window->scale_factor()});
            } else if ((e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                        e.window.event == SDL_WINDOWEVENT_HIDDEN) &&
                       window) {
                // A minimised window reports no drawable area.
                shell.handle_event(loop, we::Resized{0, 0});
            } else if ((e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                        e.window.event == SDL_WINDOWEVENT_RESTORED ||
                        e.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
                        e.window.event == SDL_WINDOWEVENT_SHOWN) &&
                       window) {
                // The size is read afresh in pixels, because the numbers inside SDL's event are in
                // window units.
                const auto [w, h] = window->inner_size();
                shell.handle_event(loop, we::Resized{w, h});
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            std::u32string text;
            const LogicalKey key = logical_key(e.key.keysym.sym, text);
            // SDL's repeat mark is not passed on, so a held key arrives as a row of presses. Typed
            // characters take the SDL_TEXTINPUT path instead.
            shell.handle_event(loop, we::Keyboard{e.type == SDL_KEYDOWN, key, {}});
            break;
        }
        case SDL_TEXTINPUT: {
            const std::u32string text = decoded(e.text.text);
            shell.handle_event(loop, we::TextCommitted{text});
            break;
        }
        case SDL_MOUSEMOTION:
            // Window units become pixels here: x 400 at a scale of 2.0 is reported as 800.
            shell.handle_event(loop, we::PointerMoved{e.motion.x * scale, e.motion.y * scale});
            break;
        case SDL_MOUSEWHEEL: shell.handle_event(loop, we::WheelLines{static_cast<double>(e.wheel.preciseY)}); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            shell.handle_event(loop, we::MouseButton{mouse_button(e.button.button), e.type == SDL_MOUSEBUTTONDOWN});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const auto phase = e.type == SDL_FINGERDOWN   ? engine_input::live::TouchPhase::Started
                               : e.type == SDL_FINGERUP   ? engine_input::live::TouchPhase::Ended
                                                          : engine_input::live::TouchPhase::Moved;
            // SDL gives finger positions as fractions of the window, so they are multiplied by the
            // pixel size: 0.5 across 1600 pixels is 800. Without a window both coordinates come
            // out as 0.
            const auto [w, h] = window ? window->inner_size() : std::pair<std::uint32_t, std::uint32_t>{0, 0};
            shell.handle_event(loop, we::Touch{phase, static_cast<std::uint64_t>(e.tfinger.fingerId),
                                               static_cast<double>(e.tfinger.x) * w,
                                               static_cast<double>(e.tfinger.y) * h});
            break;
        }
        default: break;
    }
}

/// Opens SDL's video side; the failure text when there is no display to open a
/// window on (SDL falls back to drivers without a screen rather than failing).
std::optional<std::string> open_video() {
    // SDL counts these initialisations, so a success needs exactly one matching quit: below when
    // the driver has no screen, otherwise at the end of run_prepared. None means the video side is
    // open.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver ? driver : "";
    if (name == "offscreen" || name == "dummy" || name.empty()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return "no display is available (video driver \"" + std::string(name) + "\")";
    }
    return std::nullopt;
}

// While minimised the loop sleeps in the window library's event wait for at
// most this long per turn: the match goes on, nothing is drawn.
constexpr int kMinimisedWaitMs = 50;

void run_loop(Shell& shell, SdlLoop& loop) {
    // Installed before the shell creates anything, so a signal during start-up is noticed too; the
    // old handlers return when this function ends.
    const StopSignals stop;
    shell.resumed(loop);
    while (!loop.exiting) {
        SDL_Event e;
        // The wait hands over at most one event and the polling below drains the rest. A stop
        // already requested skips the wait.
        if (shell.minimised && !stop.requested() &&
            SDL_WaitEventTimeout(&e, kMinimisedWaitMs) != 0) {
            deliver(shell, loop, e);
        }
        while (!loop.exiting && SDL_PollEvent(&e) != 0) deliver(shell, loop, e);
        // SIGINT or SIGTERM: the same way out as closing the window.
        if (!loop.exiting && stop.requested()) shell.handle_event(loop, we::CloseRequested{});
        // Checked again because any event above, the close request included, may have ended play;
        // nothing is drawn after that.
        if (loop.exiting) break;
        if (shell.redraw_requested) shell.handle_event(loop, we::RedrawRequested{});
        shell.about_to_wait(loop);
    }
}

}  // namespace

Result<void> run_windowed(Game& game, const PlaySettings& play) {
    // The hook comes first so that it covers the preparation as well. Checks and loading finish
    // before a window is opened, so a bad setting is reported without one flashing up.
    install_panic_hook();
    auto prepared = prepare_shell(game, play, engine_app::clock::system_time());
    if (!prepared.ok()) return report_windowed_error(std::move(prepared).error());
    return run_prepared(std::move(prepared).value());
}

Result<void> run_prepared(std::unique_ptr<Shell> shell) {
    if (auto failure = open_video()) {
        EngineError error(ErrorCode::WindowUnavailable, "cannot open an event loop: " + *failure);
        // The shell is let go before the error is reported, the same order finish_windowed keeps.
        shell.reset();
        return report_windowed_error(std::move(error).with_hint(kDisplayHint));
    }
    SdlLoop loop;
    run_loop(*shell, loop);
    // finish_windowed destroys the shell, and its window with it, so this must run before SDL's
    // video side is shut. The loop has no failure of its own to pass; what went wrong inside the
    // shell is read from its error field.
    auto result = finish_windowed(std::move(shell), Result<void>{});
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
}

}  // namespace engine_app::shell
