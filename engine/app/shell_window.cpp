// The window side of the shell: the live resources made on the first resume,
// and the window events folded into the input state.
#include <utility>

#include "engine/app/shell.hpp"
#include "engine/app/shell_math.hpp"

namespace engine_app::shell {

namespace ev = engine_input::live::event;
using engine_render::sprite_renderer::SpriteRenderer;

namespace {

/// The GPU side of the live resources, made on `gpu` for `window`.
Result<Live> make_gpu_side(Shell& shell, std::shared_ptr<Window> window,
                           engine_gpu::context::GpuContext gpu,
                           std::optional<engine_audio::sink::AudioSink> audio) {
    // A Vulkan swapchain cannot have a zero extent and a minimised window can report one, so the
    // size goes through at_least_one before the target is made.
    const auto [w, h] = at_least_one(window->inner_size().first, window->inner_size().second);
    ENGINE_TRY_ASSIGN(auto target, engine_gpu::window::WindowTarget::new_with_vsync(
                                       gpu, window, w, h, shell.vsync));
    // The same sheets feed two renderers: sprite_renderer draws to the window's target,
    // scene_renderer to the compositor's.
    std::vector<SpriteSheet> sheets = shell.all_sheets();
    ENGINE_TRY_ASSIGN(auto sprite_renderer, SpriteRenderer::new_multi(gpu, sheets, target));
    ENGINE_TRY_ASSIGN(auto text_renderer, SpriteRenderer::create(gpu, shell.font_sheet, target));
    ENGINE_TRY_ASSIGN(auto ttf_renderer, SpriteRenderer::create(gpu, shell.ttf_sheet, target));
    auto materials = engine_gpu::compositor::MaterialRegistry::create(gpu);
    auto bloom = engine_render::postprocess::Bloom::register_materials(gpu, materials);
    auto lighting = engine_render::lighting::LightingMaterials::register_materials(gpu, materials);
    // The size is read back from the target instead of reusing w and h, so the three offscreen
    // compositors match what the target reports.
    const auto [fw, fh] = target.size();
    ENGINE_TRY_ASSIGN(auto compositor, engine_gpu::compositor::Compositor::create(gpu, fw, fh));
    ENGINE_TRY_ASSIGN(auto bloom_source, engine_gpu::compositor::Compositor::create(gpu, fw, fh));
    ENGINE_TRY_ASSIGN(auto light_buffer, engine_gpu::compositor::Compositor::create(gpu, fw, fh));
    // This has to follow the compositor, because the renderer is made against that compositor's
    // current target.
    ENGINE_TRY_ASSIGN(auto scene_renderer,
                      SpriteRenderer::new_multi(gpu, sheets, compositor.current_target()));
    // The values are positional and must stay in the order Live expects. gpu and target are moved
    // only here, since the steps above still use them.
    return Live{std::move(window),
                std::move(target),
                std::move(gpu),
                std::move(sprite_renderer),
                std::move(text_renderer),
                std::move(ttf_renderer),
                std::move(materials),
                bloom,
                lighting,
                std::move(compositor),
                std::move(bloom_source),
                std::move(light_buffer),
                std::move(scene_renderer),
                std::move(audio)};
}

// Builds in order of dependence: the window, the GPU context for that window, the sound, then
// everything that make_gpu_side creates. A failure to get a window or a GPU ends the attempt; a
// failure to open the sound does not.
Result<Live> make_live(Shell& shell, EventLoop& loop) {
    // The size the player chose, else the view's size, made smaller where the
    // display cannot show it whole: a window larger than the display would hide
    // its title bar and the bottom of every screen.
    shell.usable_area = loop.usable_area();
    const auto [want_w, want_h] =
        fitted_window_size(shell.window_size ? *shell.window_size : shell.view_size, shell.usable_area);
    auto made = loop.create_window(shell.title, want_w, want_h);
    if (!made.ok()) {
        // The GPU layer's own error (no usable Vulkan driver) says what to install.
        if (made.error().code() == engine_core::ErrorCode::GpuNoAdapter)
            return std::move(made).error();
        // Other failures are reported under one code, with the original message kept as the tail
        // of the new one.
        EngineError error(engine_core::ErrorCode::WindowUnavailable,
                          "cannot create a window: " + made.error().message());
        // The new error starts without the old one's hint, so it is copied across when there is
        // one.
        if (made.error().hint()) error = std::move(error).with_hint(*made.error().hint());
        return error;
    }
    std::shared_ptr<Window> window = std::move(made).value();
    window->allow_text_composition();
    // Taken before the switch to fullscreen, so that it holds the windowed size and not that of
    // the whole display.
    shell.normal_size = window->inner_size();
    if (shell.fullscreen) window->set_fullscreen(true);
    {
        // Measured after a possible switch to fullscreen. handle_event turns this logical size
        // back into pixels when the scale factor changes.
        const auto [pw, ph] = window->inner_size();
        shell.logical_size = logical_size(pw, ph, window->scale_factor());
    }
    ENGINE_TRY_ASSIGN(auto gpu, engine_gpu::context::GpuContext::new_for_window(window.get()));
    // Stays empty when no sound output can be opened; the shell then starts without sound and no
    // error is recorded.
    std::optional<engine_audio::sink::AudioSink> audio;
    if (auto opened = engine_audio::sink::AudioSink::open(); opened.ok())
        audio.emplace(std::move(opened).value());
    return make_gpu_side(shell, std::move(window), std::move(gpu), std::move(audio));
}

}  // namespace

// A repeated resume does nothing once the live resources exist. On failure `live` stays empty, the
// error is recorded and the loop is told to exit.
void Shell::resumed(EventLoop& loop) {
    if (live) return;
    auto made = make_live(*this, loop);
    if (!made.ok()) {
        fail(std::move(made).error());
        loop.exit();
        return;
    }
    live.emplace(std::move(made).value());
}

void Shell::recover_lost_device(EventLoop& loop) {
    if (!live) return;
    // Everything made on the lost device goes first; the window, the context
    // (instance, adapter, lock) and the sound stay.
    std::shared_ptr<Window> window = std::move(live->window);
    // The context and the sound are moved out before the reset below, which destroys whatever is
    // still inside `live`.
    engine_gpu::context::GpuContext gpu = std::move(live->gpu);
    std::optional<engine_audio::sink::AudioSink> audio = std::move(live->audio);
    live.reset();
    // Recovery starts only after the renderers and targets of the lost device are gone. `live` is
    // empty from here until the last line, and stays empty if either step fails.
    auto recovered = gpu.recover(device_factory);
    if (!recovered.ok()) {
        fail(std::move(recovered).error());
        loop.exit();
        return;
    }
    // The window is measured again and the sheets are collected again, so the rebuilt side has the
    // current size. The sound is handed over, not reopened.
    auto made = make_gpu_side(*this, std::move(window), std::move(gpu), std::move(audio));
    if (!made.ok()) {
        fail(std::move(made).error());
        loop.exit();
        return;
    }
    live.emplace(std::move(made).value());
}

// At most one branch runs for an event, and kinds not listed are ignored. Input is folded even
// before the live resources exist; the branches that touch the GPU check `live` first.
void Shell::handle_event(EventLoop& loop, const WindowEvent& event) {
    namespace we = window_event;
    if (const auto* r = std::get_if<we::Resized>(&event)) {
        minimised = r->width == 0 || r->height == 0;
        normal_size = normal_window_size(normal_size, r->width, r->height, fullscreen);
        // A size of 0x0 marks the window minimised and reaches the input state as 0x0, but the
        // target is resized to 1x1.
        if (live) live->target.resize(live->gpu, std::max(r->width, 1u), std::max(r->height, 1u));
        input.apply(ev::Resized{r->width, r->height});
    } else if (const auto* s = std::get_if<we::ScaleFactorChanged>(&event)) {
        // logical_size is filled in while the live resources are made, and without them there is
        // no target to resize.
        if (!live) return;
        const auto [w, h] = physical_size(logical_size.first, logical_size.second, s->scale);
        live->target.resize(live->gpu, w, h);
    } else if (std::holds_alternative<we::CloseRequested>(event)) {
        loop.exit();
    } else if (const auto* k = std::get_if<we::Keyboard>(&event)) {
        if (fold_key(input, k->pressed, k->key, k->text)) toggle_fullscreen();
    } else if (const auto* t = std::get_if<we::TextCommitted>(&event)) {
        fold_text(input, t->text, false);
    } else if (const auto* m = std::get_if<we::PointerMoved>(&event)) {
        input.apply(ev::PointerMoved{window_coordinate(m->x), window_coordinate(m->y)});
    } else if (const auto* wl = std::get_if<we::WheelLines>(&event)) {
        // Movement that converts to zero steps adds no event.
        if (const auto steps = wheel_steps_from_lines(wl->lines); steps != 0) input.apply(ev::Wheel{steps});
    } else if (const auto* wp = std::get_if<we::WheelPixels>(&event)) {
        if (const auto steps = wheel_steps_from_pixels(wp->pixels); steps != 0) input.apply(ev::Wheel{steps});
    } else if (const auto* b = std::get_if<we::MouseButton>(&event)) {
        // A button without a mapped value is dropped, for press and release alike.
        if (!b->button) return;
        if (b->pressed) {
            input.apply(ev::ButtonPressed{*b->button});
        } else {
            input.apply(ev::ButtonReleased{*b->button});
        }
    } else if (const auto* touch = std::get_if<we::Touch>(&event)) {
        input.apply(ev::Touch{touch->finger, touch->phase, window_coordinate(touch->x), window_coordinate(touch->y)});
    } else if (std::holds_alternative<we::RedrawRequested>(event)) {
        // Cleared before drawing, so that a request made during redraw() is not wiped out
        // afterwards.
        redraw_requested = false;
        redraw();
        // Checked after the frame, when redraw() has returned and no longer uses the resources
        // that recovery destroys.
        if (live && live->gpu.core()->lost()) recover_lost_device(loop);
    }
}

}  // namespace engine_app::shell
