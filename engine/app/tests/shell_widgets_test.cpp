/*
 * Feeds lists of input events to the shell's hit testing, together with a starting pointer
 * position and hand-made widgets. Events are replayed in order, so a move decides where the
 * presses and wheel turns after it land. What has to outlast a frame, such as the focus and a
 * running drag, lives in WidgetState, while WidgetInput is the result of one call. The camera
 * tests use the same events and pointer for edge scrolling, panning and zoom.
 */
#include <gtest/gtest.h>

#include "engine/app/shell_widgets.hpp"

namespace {

using namespace engine_app::shell;
namespace live = engine_input::live;
namespace ev = engine_input::live::event;

// A press or release carries no position. It happens wherever the last move, or the starting
// pointer, left the pointer.
const InputEvent kLeftDown = ev::ButtonPressed{live::MouseButton::Left};
const InputEvent kLeftUp = ev::ButtonReleased{live::MouseButton::Left};
InputEvent move_to(std::int32_t x, std::int32_t y) { return ev::PointerMoved{x, y}; }

Overlay slider(std::uint32_t id, std::int32_t x, std::uint32_t width, std::uint32_t max) {
    Overlay::Slider s;
    s.id = id;
    s.x = x;
    s.y = 0;
    s.width = width;
    s.height = 10;
    s.max = max;
    return s;
}

// The bar lies at x 0 to 50 and starts at y = 100. Its position can go up to content - height,
// which is 200 for a height of 100 and a content of 300.
Overlay area(std::uint32_t id, std::uint32_t position, std::uint32_t height, std::uint32_t content) {
    Overlay::ScrollBar a;
    a.id = id;
    a.x = 0;
    a.y = 100;
    a.width = 50;
    a.height = height;
    a.position = position;
    a.content = content;
    return a;
}

// Placed at x 200 to 240, clear of the scroll area, so a pointer is over one or the other.
Overlay entry(std::uint32_t id) {
    Overlay::TextField t;
    t.id = id;
    t.x = 200;
    t.y = 0;
    t.width = 40;
    t.height = 10;
    return t;
}

Overlay button(std::uint32_t id, std::int32_t y) {
    Overlay::Button b;
    b.id = id;
    b.y = y;
    b.width = 50;
    b.height = 30;
    return b;
}

TEST(CameraHits, EdgeMarginAndPointerAtEdge) {
    // 48 is 8 percent of the shorter side, 600. For a small window that share would be 8 pixels,
    // so the margin is held at 24 or more.
    EXPECT_FLOAT_EQ(edge_margin(1000, 600), 48.0f);
    EXPECT_FLOAT_EQ(edge_margin(100, 100), 24.0f);
    // The last argument says whether the pointer has moved yet. Before that, its starting place in
    // the corner is not a wish to scroll.
    EXPECT_FALSE(pointer_at_edge(0, 0, 800, 600, false));
    EXPECT_TRUE(pointer_at_edge(0, 0, 800, 600, true));
    EXPECT_FALSE(pointer_at_edge(-1, 10, 800, 600, true));
    // In a window 800 wide the columns run from 0 to 799, so 800 and -1 are outside and do not
    // scroll.
    EXPECT_FALSE(pointer_at_edge(800, 10, 800, 600, true));
    EXPECT_FALSE(pointer_at_edge(400, 300, 800, 600, true));
    EXPECT_TRUE(pointer_at_edge(799, 300, 800, 600, true));
}

TEST(CameraHits, PanByKeysAndEdgeStaysOnTheMap) {
    live::InputState input;
    input.apply(ev::KeyPressed{live::KeyKind::Left});
    input.apply(ev::KeyPressed{live::KeyKind::Right});
    input.apply(ev::KeyPressed{live::KeyKind::Down});
    // Left and Right are both held and cancel out, so x stays at 5. Down alone moves y by 2, and
    // the pointer in the middle adds nothing.
    auto [x, y] = panned(5.0f, 5.0f, input, 10, 10, 400, 300, 800, 600, true, 1.0f);
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_FLOAT_EQ(y, 7.0f);
    // One cell wide: always column 0.
    std::tie(x, y) = panned(0.0f, 0.0f, input, 1, 1, 400, 300, 800, 600, true, 1.0f);
    EXPECT_EQ(std::pair(x, y), std::pair(0.0f, 0.0f));
    // The top-left corner scrolls towards the top left once the pointer moved.
    const live::InputState idle;
    std::tie(x, y) = panned(5.0f, 5.0f, idle, 10, 10, 0, 0, 800, 600, true, 1.0f);
    EXPECT_LT(x, 5.0f);
    EXPECT_LT(y, 5.0f);
    std::tie(x, y) = panned(5.0f, 5.0f, idle, 10, 10, 0, 0, 800, 600, false, 1.0f);
    EXPECT_EQ(std::pair(x, y), std::pair(5.0f, 5.0f));
}

TEST(CameraHits, WheelZoomIsClamped) {
    const std::vector<InputEvent> down{ev::Wheel{-1}, ev::Wheel{-2}};
    EXPECT_EQ(zoomed(2, down), 1u);
    const std::vector<InputEvent> up{ev::Wheel{10}};
    EXPECT_EQ(zoomed(5, up), 8u);
    // The two turns together exceed a 32-bit integer. The zoom must still end at 8 and not wrap
    // round to a small or negative value.
    const std::vector<InputEvent> huge{ev::Wheel{INT32_MAX}, ev::Wheel{INT32_MAX}};
    EXPECT_EQ(zoomed(1, huge), 8u);
}

TEST(WidgetHits, ButtonsDrawnLastWinAndMissesKeepTheClick) {
    // The two overlap between 50 and 100, so a press at (60, 60) hits both and the later one, 2,
    // takes it.
    const std::vector<ButtonRect> buttons{{1, {0, 0, 100, 100}}, {2, {50, 50, 100, 100}}};
    const std::vector<InputEvent> events{move_to(60, 60), kLeftDown, move_to(500, 500), kLeftDown};
    const auto hit = hit_buttons(events, 0, 0, buttons);
    EXPECT_EQ(hit.clicked, 2u);
    EXPECT_TRUE(hit.pressed_on_widget);
    // Resting on a button is no click: without a press there is nothing to report.
    EXPECT_FALSE(hit_buttons({}, 60, 60, buttons).clicked);
}

// Each button press names the topmost widget under the pointer at its own event,
// the events beginning at the pointer given: a press made on one widget and
// released over another is the first one's, whatever the frame ends over.
TEST(WidgetHits, EachPressNamesTheWidgetWhereItWasMade) {
    // The area covers y 100 to 200, with button 1 over 100 to 130 and button 2 over 140 to 170.
    // Later items lie on top, so y = 185 reaches the area itself and y = 300 reaches nothing.
    const std::vector<Overlay> items{area(9, 0, 100, 300), button(1, 100), button(2, 140)};
    const InputEvent right_down = ev::ButtonPressed{live::MouseButton::Right};
    const InputEvent right_up = ev::ButtonReleased{live::MouseButton::Right};
    const InputEvent middle_down = ev::ButtonPressed{live::MouseButton::Middle};
    const std::vector<InputEvent> events{right_down,       move_to(10, 150), right_up,
                                         kLeftDown,        move_to(10, 185), kLeftDown,
                                         move_to(10, 300), middle_down,      move_to(10, 110)};
    WidgetState state;
    WidgetInput out;
    resolve_widgets(events, 10, 110, items, state, out);
    // The first number is the place in the whole event list, moves and releases included: the left
    // press after three other events is number 3. The middle press hits no widget but is still
    // listed, with an empty id.
    const std::vector<engine_app::game::PressedWidget> expected{
        {0, live::MouseButton::Right, 1u},
        {3, live::MouseButton::Left, 2u},
        {5, live::MouseButton::Left, 9u},
        {7, live::MouseButton::Middle, std::nullopt}};
    EXPECT_EQ(out.presses, expected);
    // The last move returns to y = 110, over button 1, so hover differs from where the presses
    // before it landed.
    EXPECT_EQ(out.hovered, 1u);
}

// The focus comes from the state and is reported again in a frame without events, so a text field
// keeps it while nothing happens. Slider and scroll values stay empty because nothing changed
// them.
TEST(WidgetHits, NoEventsRepeatFocusAndReportHover) {
    const std::vector<Overlay> items{entry(7)};
    WidgetState state;
    state.focused = 7;
    WidgetInput out;
    resolve_widgets({}, 210, 5, items, state, out);
    EXPECT_EQ(out.focused, 7u);
    EXPECT_EQ(out.hovered, 7u);
    EXPECT_FALSE(out.slider);
    EXPECT_FALSE(out.scrolled);
}

TEST(WidgetHits, SliderPressDragAndRelease) {
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> value;
        bool held;
    };
    // The slider runs from x = 10 to 110 with a maximum of 50, so a press at 60 gives (60 - 10) *
    // 50 / 100 = 25. A drag goes on beyond the ends, where the value stops at 0 or 50.
    const std::vector<Overlay> items{slider(3, 10, 100, 50)};
    const std::vector<Case> cases{
        {"press and release", {move_to(60, 5), kLeftDown, kLeftUp}, std::pair{3u, 25u}, false},
        {"drag past the right end", {move_to(20, 5), kLeftDown, move_to(500, 5)}, std::pair{3u, 50u}, true},
        {"drag past the left end", {move_to(20, 5), kLeftDown, move_to(-500, 5)}, std::pair{3u, 0u}, true},
    };
    for (const auto& c : cases) {
        // New for each case, as a drag left running by one case would be carried on by the next.
        WidgetState state;
        WidgetInput out;
        resolve_widgets(c.events, 0, 0, items, state, out);
        EXPECT_EQ(out.slider, c.value) << c.name;
        EXPECT_EQ(state.dragging, c.held) << c.name;
        EXPECT_TRUE(out.pressed_on_widget) << c.name;
    }
    // Width 0 counts as 1: the pointer at or right of x gives the maximum.
    const std::vector<Overlay> thin{slider(4, 10, 0, 9)};
    WidgetState state;
    // Set by hand as if an earlier frame had begun the drag. The move alone then changes the
    // value, with no press in this call.
    state.dragging = true;
    state.dragged = 4;
    WidgetInput out;
    resolve_widgets(std::vector<InputEvent>{move_to(11, 0)}, 0, 0, thin, state, out);
    EXPECT_EQ(out.slider, (std::pair{4u, 9u}));
}

TEST(WidgetHits, WheelScrollsTheAreaAndFocusMovesOnPress) {
    WidgetState state;
    state.focused = 7;
    WidgetInput out;
    const std::vector<Overlay> items{entry(7), area(9, 40, 100, 300)};
    resolve_widgets(std::vector<InputEvent>{move_to(10, 150), ev::Wheel{-1}, kLeftDown}, 0, 0, items, state, out);
    // One turn down moves the area by 16, from 40 to 56. The press then lands on the area and
    // takes the focus from the text field, which shows that it also counts as a press on a widget.
    EXPECT_EQ(out.scrolled, (std::pair{9u, 56u}));
    EXPECT_FALSE(state.focused);
    EXPECT_TRUE(out.pressed_on_widget);
    const std::vector<Overlay> short_area{area(9, 40, 100, 50)};
    WidgetInput shorter;
    resolve_widgets(std::vector<InputEvent>{ev::Wheel{3}}, 10, 150, short_area, state, shorter);
    // With a content of 50 in a height of 100 there is nothing to scroll, so the position left at
    // 40 is brought back to 0.
    EXPECT_EQ(shorter.scrolled, (std::pair{9u, 0u}));
    EXPECT_TRUE(over_scroll_area(short_area, 10, 150));
}

}  // namespace
