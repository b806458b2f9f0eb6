#pragma once
// Turning one frame's input into camera movement and widget clicks: the camera
// pan by arrow keys and screen edge, the wheel zoom, the button hit test against
// the rectangles of the last drawn frame and the resolution of sliders, text
// entries and scroll areas.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/input/live.hpp"
#include "engine/render/text.hpp"

namespace engine_app::shell {

using engine_app::game::WidgetInput;
using engine_input::live::InputEvent;
using engine_input::live::InputState;
using engine_render::text::Overlay;

/// A rectangle in window pixels, origin top left.
struct HitRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const HitRect&) const = default;
};

/// x <= px < x + width and y <= py < y + height.
bool contains(const HitRect& rect, std::int32_t px, std::int32_t py);

/// A button drawn last and where it can be clicked.
struct ButtonRect {
    std::uint32_t id = 0;
    HitRect rect;
    bool operator==(const ButtonRect&) const = default;
};

/// Widget state the shell keeps across frames.
struct WidgetState {
    std::optional<std::uint32_t> focused;
    bool dragging = false;
    std::uint32_t dragged = 0;
    /// Where the pointer stood when the last frame's events had been read: where
    /// the next frame's events begin.
    std::pair<std::int32_t, std::int32_t> pointer{0, 0};
    bool operator==(const WidgetState&) const = default;
};

/// max(min(width, height) * 0.08, 24).
float edge_margin(std::uint32_t width, std::uint32_t height);

/// True when the pointer stands inside the view and within the edge margin. A
/// pointer that never moved and reports the origin does not count.
bool pointer_at_edge(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, bool moved);

/// The camera position moved by the arrow keys (2 cells per frame) and edge
/// scrolling at `edge_speed`, clamped to the map.
std::pair<float, float> panned(float x, float y, const InputState& input, std::uint32_t map_width,
                               std::uint32_t map_height, std::int32_t pointer_x, std::int32_t pointer_y,
                               std::uint32_t view_width, std::uint32_t view_height, bool pointer_moved,
                               float edge_speed);

/// The zoom plus the frame's wheel steps, clamped to 1..8.
std::uint32_t zoomed(std::uint32_t zoom, std::span<const InputEvent> events);

/// The frame's left presses against the buttons drawn last, the events beginning
/// at (pointer_x, pointer_y): the fresh widget record with `clicked` and
/// `pressed_on_widget` set.
WidgetInput hit_buttons(std::span<const InputEvent> events, std::int32_t pointer_x, std::int32_t pointer_y,
                        std::span<const ButtonRect> buttons);

/// Sliders, text entries, scroll areas, hover and the widget under each button
/// press, written into `out`; (pointer_x, pointer_y) is where the events begin.
void resolve_widgets(std::span<const InputEvent> events, std::int32_t pointer_x, std::int32_t pointer_y,
                     std::span<const Overlay> items, WidgetState& state, WidgetInput& out);

/// True when the point lies over a scroll area among the items.
bool over_scroll_area(std::span<const Overlay> items, std::int32_t px, std::int32_t py);

/// The click targets of the button items, in item order.
void collect_button_rects(std::span<const Overlay> items, std::vector<ButtonRect>& out);

}  // namespace engine_app::shell
