#pragma once
// The widget results of one frame, as the shell's hit test would report them, and
// the input-side state of the shared game object put back between tests.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "engine/app/game.hpp"
#include "spiele/morvane/game/morvane.hpp"

namespace morvane::testing {

inline engine_app::game::WidgetInput click(std::uint32_t id) {
    engine_app::game::WidgetInput w;
    w.clicked = id;
    w.pressed_on_widget = true;
    return w;
}

inline engine_app::game::WidgetInput on_widget() {
    engine_app::game::WidgetInput w;
    w.pressed_on_widget = true;
    return w;
}

/// The pointer stands over the widget `id` of the frame drawn last.
inline engine_app::game::WidgetInput hover(std::uint32_t id) {
    engine_app::game::WidgetInput w;
    w.hovered = id;
    return w;
}

/// `widgets` with the widget under each button press of `events`, as the shell
/// reports them when the pointer stands still the whole frame: over the clicked
/// button for a left press, else over the hovered widget. Presses already given
/// are kept.
inline engine_app::game::WidgetInput with_presses(
    engine_app::game::WidgetInput widgets,
    const std::vector<engine_input::live::InputEvent>& events) {
    if (!widgets.presses.empty()) return widgets;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* press = std::get_if<engine_input::live::event::ButtonPressed>(&events[i]);
        if (press == nullptr) continue;
        const bool left = press->button == engine_input::live::MouseButton::Left;
        widgets.presses.push_back(
            {i, press->button, left && widgets.clicked ? widgets.clicked : widgets.hovered});
    }
    return widgets;
}

inline engine_app::game::WidgetInput slide(std::uint32_t id, std::uint32_t value) {
    engine_app::game::WidgetInput w;
    w.slider = std::pair{id, value};
    return w;
}

inline engine_app::game::WidgetInput scrolled_to(std::uint32_t id, std::uint32_t offset) {
    engine_app::game::WidgetInput w;
    w.scrolled = std::pair{id, offset};
    return w;
}

/// Clears selection, groups, drags, placement, pause and the
/// match map copy.
inline game::Morvane& reset_input_side(game::Morvane& g) {
    g.selection.clear();
    g.selected_building.reset();
    for (auto& group : g.groups) group.clear();
    g.drag_start.reset();
    g.rally_drag.reset();
    g.placement.reset();
    g.camera_jump.reset();
    g.paused = false;
    g.options_open = false;
    g.quit_requested = false;
    g.rebind_row.reset();
    g.match_ground.reset();
    g.last_view.reset();
    g.pointer = {0, 0};
    g.build_scroll = 0;
    g.controls = game::morvane_default_controls();
    return g;
}

}  // namespace morvane::testing
