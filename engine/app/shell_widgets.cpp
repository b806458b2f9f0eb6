/*
 * Works out what pointer, wheel and key input means for the camera and the on-screen widgets,
 * without drawing anything. Events are replayed in order from a starting pointer position, so a
 * press is tested where the pointer stood at that moment. Where widgets of a kind overlap, the
 * last in the list wins. Dragging and keyboard focus outlast one batch of events and live in the
 * caller's WidgetState.
 */
#include "engine/app/shell_widgets.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"

namespace engine_app::shell {

namespace live = engine_input::live;
namespace ev = engine_input::live::event;

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14. The sums are made in
// 64 bits, so a rectangle near the integer limit cannot wrap.
bool contains(const HitRect& r, std::int32_t px, std::int32_t py) {
    const std::int64_t x = r.x, y = r.y;
    return x <= px && px < x + r.width && y <= py && py < y + r.height;
}

float edge_margin(std::uint32_t width, std::uint32_t height) {
    // Eight percent of the shorter side, but at least 24 pixels: 1280 x 720 gives 57.6, and 200 x
    // 200 gives 24 rather than 16.
    return std::max(static_cast<float>(std::min(width, height)) * 0.08f, 24.0f);
}

bool pointer_at_edge(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, bool moved) {
    // A pointer that has not moved yet sits at (0, 0), which would otherwise count as the top left
    // corner and start a pan.
    if (x == 0 && y == 0 && !moved) return false;
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height)
        return false;
    // The margin loses its fraction here: 57.6 becomes 57, so at a width of 1280 the right strip
    // starts at x 1223.
    const std::int64_t m = engine_core::saturating_cast<std::int64_t>(edge_margin(width, height));
    const std::int64_t w = width, h = height;
    return y < m || x < m || x >= w - m || y >= h - m;
}

namespace {

// Grows from 0 at the inner border of the strip to 1 at the edge: with a margin of 57.6, a pointer
// at 28.8 gives 0.5.
float edge_strength(float p, float size, float m) {
    if (p < m) return (m - p) / m;
    if (p >= size - m) return (p - (size - m)) / m;
    return 0.0f;
}

float clamp_axis(float v, std::uint32_t side) {
    // The last cell is side - 1; a map side of 0 pins the axis to 0 instead of wrapping around.
    const float hi = side == 0 ? 0.0f : static_cast<float>(side - 1);
    return std::min(std::max(v, 0.0f), hi);
}

}  // namespace

std::pair<float, float> panned(float x, float y, const InputState& input, std::uint32_t map_width,
                               std::uint32_t map_height, std::int32_t px, std::int32_t py, std::uint32_t vw,
                               std::uint32_t vh, bool moved, float speed) {
    // Keys move a fixed 2 per call whatever the speed, and opposite keys cancel out.
    if (input.is_down(live::KeyKind::Left)) x -= 2.0f;
    if (input.is_down(live::KeyKind::Right)) x += 2.0f;
    if (input.is_down(live::KeyKind::Up)) y -= 2.0f;
    if (input.is_down(live::KeyKind::Down)) y += 2.0f;
    if (pointer_at_edge(px, py, vw, vh, moved)) {
        const float m = edge_margin(vw, vh);
        const float fx = static_cast<float>(px), fy = static_cast<float>(py);
        const float hw = static_cast<float>(vw) / 2.0f, hh = static_cast<float>(vh) / 2.0f;
        const float dx = (fx - hw) / hw;
        const float dy = (fy - hh) / hh;
        const float length = std::sqrt(dx * dx + dy * dy);
        // In a tiny view the strips overlap and the centre counts as edge too; there the direction
        // has no length and dividing by it would fail.
        if (length > 0.000001f) {
            const float sx = edge_strength(fx, static_cast<float>(vw), m);
            const float sy = edge_strength(fy, static_cast<float>(vh), m);
            // The nearer edge sets the pace, and the direction runs from the view's centre to the
            // pointer. In 1280 x 720 at (1279, 360) the direction is straight right and s is about
            // 0.98, so x grows by 0.98 times the speed.
            const float s = sy > sx ? sy : sx;
            x += dx / length * speed * s;
            y += dy / length * speed * s;
        }
    }
    return {clamp_axis(x, map_width), clamp_axis(y, map_height)};
}

std::uint32_t zoomed(std::uint32_t zoom, std::span<const InputEvent> events) {
    // Summed in 64 bits and then limited to the signed 32-bit range, so that no
    // number of wheel events can overflow.
    std::int64_t sum = 0;
    for (const auto& e : events) {
        if (const auto* w = std::get_if<ev::Wheel>(&e)) {
            sum = std::clamp<std::int64_t>(sum + w->steps, INT32_MIN, INT32_MAX);
        }
    }
    const std::int64_t z = static_cast<std::int64_t>(zoom) + sum;
    // Stays within 1 to 8: zoom 3 with steps of +2 and -1 gives 4, and zoom 7 with +5 gives 8.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(z, 1, 8));
}

WidgetInput hit_buttons(std::span<const InputEvent> events, std::int32_t px, std::int32_t py,
                        std::span<const ButtonRect> buttons) {
    WidgetInput out;
    for (const auto& e : events) {
        if (const auto* m = std::get_if<ev::PointerMoved>(&e)) {
            px = m->x;
            py = m->y;
        } else if (const auto* b = std::get_if<ev::ButtonPressed>(&e); b && b->button == live::MouseButton::Left) {
            // Searched from the back, so the last button in the list wins. A later hit in the same
            // batch replaces an earlier one, while a later miss leaves it standing.
            for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
                if (contains(it->rect, px, py)) {
                    out.clicked = it->id;
                    out.pressed_on_widget = true;
                    break;
                }
            }
        }
    }
    return out;
}

namespace {

struct ItemHit {
    enum class Kind { Button, Slider, TextEntry, ScrollArea, None } kind = Kind::None;
    std::uint32_t id = 0;
    HitRect rect;
};

// Reduces the four widget kinds to one shape for hit tests; anything else becomes None, which
// topmost_widget passes over.
ItemHit describe(const Overlay& item) {
    using K = ItemHit::Kind;
    if (const auto* b = item.as<Overlay::Button>()) return {K::Button, b->id, {b->x, b->y, b->width, b->height}};
    if (const auto* s = item.as<Overlay::Slider>()) return {K::Slider, s->id, {s->x, s->y, s->width, s->height}};
    if (const auto* t = item.as<Overlay::TextField>())
        return {K::TextEntry, t->id, {t->x, t->y, t->width, t->height}};
    if (const auto* a = item.as<Overlay::ScrollBar>())
        return {K::ScrollArea, a->id, {a->x, a->y, a->width, a->height}};
    return {};
}

/// The last item of the kind containing the point.
const Overlay* topmost(std::span<const Overlay> items, ItemHit::Kind kind, std::int32_t px, std::int32_t py) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const ItemHit hit = describe(*it);
        if (hit.kind == kind && contains(hit.rect, px, py)) return &*it;
    }
    return nullptr;
}

/// The id of the last item of any widget kind containing the point.
std::optional<std::uint32_t> topmost_widget(std::span<const Overlay> items, std::int32_t px,
                                            std::int32_t py) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const ItemHit hit = describe(*it);
        if (hit.kind != ItemHit::Kind::None && contains(hit.rect, px, py)) return hit.id;
    }
    return std::nullopt;
}

/// The value of the first slider with this id at pointer x, if there is one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> slider_value(std::span<const Overlay> items,
                                                                    std::uint32_t id, std::int32_t px) {
    for (const auto& item : items) {
        const auto* s = item.as<Overlay::Slider>();
        if (s == nullptr || s->id != id) continue;
        // A width of 0 counts as 1, to keep the division below valid. With x 100, width 200 and
        // max 50, a pointer at 150 gives 50 * 50 / 200 = 12, rounded down; beyond either end it
        // gives 0 or max.
        const std::int64_t w = std::max<std::uint32_t>(s->width, 1);
        const std::int64_t t = std::clamp<std::int64_t>(static_cast<std::int64_t>(px) - s->x, 0, w);
        return std::pair{id, static_cast<std::uint32_t>(t * s->max / w)};
    }
    return std::nullopt;
}

}  // namespace

void resolve_widgets(std::span<const InputEvent> events, std::int32_t px, std::int32_t py,
                     std::span<const Overlay> items, WidgetState& state, WidgetInput& out) {
    using K = ItemHit::Kind;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i];
        if (const auto* b = std::get_if<ev::ButtonPressed>(&e)) {
            // Recorded for every mouse button, with the event's index and the widget under the
            // pointer at that point in the batch, or none.
            out.presses.push_back({i, b->button, topmost_widget(items, px, py)});
        }
        if (const auto* m = std::get_if<ev::PointerMoved>(&e)) {
            px = m->x;
            py = m->y;
            // A drag goes by the slider's id alone, so it continues when the pointer leaves the
            // bar; if no slider has that id, the value is left as it was.
            if (state.dragging) {
                if (auto v = slider_value(items, state.dragged, px)) out.slider = v;
            }
        } else if (const auto* b = std::get_if<ev::ButtonPressed>(&e); b && b->button == live::MouseButton::Left) {
            if (const Overlay* t = topmost(items, K::TextEntry, px, py)) {
                state.focused = describe(*t).id;
                out.pressed_on_widget = true;
            } else {
                // A left press away from text fields takes the focus away.
                state.focused.reset();
            }
            if (const Overlay* s = topmost(items, K::Slider, px, py)) {
                const std::uint32_t id = describe(*s).id;
                state.dragging = true;
                state.dragged = id;
                out.pressed_on_widget = true;
                if (auto v = slider_value(items, id, px)) out.slider = v;
            }
            if (topmost(items, K::ScrollArea, px, py) != nullptr) out.pressed_on_widget = true;
        } else if (const auto* r = std::get_if<ev::ButtonReleased>(&e);
                   r && r->button == live::MouseButton::Left) {
            state.dragging = false;
        } else if (const auto* w = std::get_if<ev::Wheel>(&e)) {
            if (const Overlay* a = topmost(items, K::ScrollArea, px, py)) {
                const auto& area = *a->as<Overlay::ScrollBar>();
                const std::int64_t largest =
                    area.content > area.height ? static_cast<std::int64_t>(area.content) - area.height : 0;
                // One wheel step is 16 pixels, and positive steps scroll towards the start. With
                // content 500, height 200 and position 40, a step of -1 gives 56 and +3 stops at
                // 0; the furthest is 300.
                const std::int64_t offset =
                    std::clamp<std::int64_t>(static_cast<std::int64_t>(area.position) - 16 * std::int64_t{w->steps},
                                             0, largest);
                out.scrolled = std::pair{area.id, static_cast<std::uint32_t>(offset)};
            }
        }
    }
    out.focused = state.focused;
    // Taken after the last event, so it reflects where the pointer ended up.
    out.hovered = topmost_widget(items, px, py);
}

bool over_scroll_area(std::span<const Overlay> items, std::int32_t px, std::int32_t py) {
    return topmost(items, ItemHit::Kind::ScrollArea, px, py) != nullptr;
}

void collect_button_rects(std::span<const Overlay> items, std::vector<ButtonRect>& out) {
    // The caller's vector is emptied and refilled in list order, which hit_buttons relies on to
    // find the topmost button.
    out.clear();
    for (const auto& item : items) {
        if (const auto* b = item.as<Overlay::Button>()) out.push_back({b->id, {b->x, b->y, b->width, b->height}});
    }
}

}  // namespace engine_app::shell
