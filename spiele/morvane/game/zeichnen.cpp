/*
 * Builds overlay items for the HUD and menus and works out their sizes, colours and scale. The
 * three item makers only wrap their arguments, while the frame and arrow routines append several
 * rectangles to the caller's list, in drawing order and without clearing it. Nothing here keeps
 * state, so each result depends on the arguments alone.
 */
#include "spiele/morvane/game/zeichnen.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"

namespace morvane::game {

namespace {

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, which keeps arrows symmetrical in
// opposite directions.
std::int32_t rounded(float value) { return engine_core::saturating_cast<std::int32_t>(std::round(value)); }

void dot(std::vector<Overlay>& out, std::int32_t x, std::int32_t y, std::uint32_t edge) {
    out.push_back(rect_item(x, y, edge, edge, farbe::kAmber));
}

}  // namespace

Overlay rect_item(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, std::uint32_t tint) {
    return Overlay::Rect{x, y, width, height, tint};
}

Overlay text_item(std::string text, std::int32_t x, std::int32_t y, std::uint32_t scale, std::uint32_t tint,
                  bool ttf) {
    return Overlay::Text{std::move(text), x, y, scale, tint, ttf};
}

Overlay button_item(std::string label, std::uint32_t id, std::int32_t x, std::int32_t y, std::uint32_t width,
                    std::uint32_t height, bool ttf) {
    return Overlay::Button{std::move(label), id, x, y, width, height, ttf};
}

void push_frame(std::vector<Overlay>& out, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::uint32_t colour, std::uint32_t thickness) {
    // Widened first, because the difference of two 32-bit coordinates can exceed 32 bits.
    const std::int64_t w = std::int64_t{x1} - x0;
    const std::int64_t h = std::int64_t{y1} - y0;
    if (w <= 0 || h <= 0) return;
    // Limiting the strips to the box keeps them inside it: a 10 x 4 box with thickness 6 gets
    // strips of 4. The strips overlap at the corners, so a translucent colour would be laid on
    // twice there.
    const auto t = static_cast<std::int32_t>(std::min({std::int64_t{thickness}, w, h}));
    const auto uw = static_cast<std::uint32_t>(w);
    const auto uh = static_cast<std::uint32_t>(h);
    const auto ut = static_cast<std::uint32_t>(t);
    out.push_back(rect_item(x0, y0, uw, ut, colour));
    out.push_back(rect_item(x0, y1 - t, uw, ut, colour));
    out.push_back(rect_item(x0, y0, ut, uh, colour));
    out.push_back(rect_item(x1 - t, y0, ut, uh, colour));
}

void push_arrow(std::vector<Overlay>& out, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const float dx = static_cast<float>(x1) - static_cast<float>(x0);
    const float dy = static_cast<float>(y1) - static_cast<float>(y0);
    const float len = std::sqrt(dx * dx + dy * dy);
    // This also keeps a zero length away from the divisions below.
    if (!(len >= 4.0f)) return;
    const float ux = dx / len;
    const float uy = dy / len;
    // Shaft dots sit every 6 pixels and stop before the tip. A length of 30 gives n = 5 and dots
    // at 6, 12, 18 and 24; below 12 only the head is drawn.
    const std::int32_t n = engine_core::saturating_cast<std::int32_t>(len / 6.0f);
    for (std::int32_t j = 1; j < n; ++j) {
        const float step = 6.0f * static_cast<float>(j);
        // Moving back by 1 centres the 3-pixel dot on its point; the 5-pixel tip dot needs 2.
        dot(out, x0 - 1 + rounded(ux * step), y0 - 1 + rounded(uy * step), 3);
    }
    // Cosine and sine of about 149 degrees. Turning the unit direction by this angle both ways
    // gives barbs that point back from the tip: for an arrow to the right, (-0.86, 0.52) and
    // (-0.86, -0.52).
    constexpr float kCos = -0.8568887f;
    constexpr float kSin = 0.51550144f;
    const float barbs[2][2] = {{ux * kCos - uy * kSin, ux * kSin + uy * kCos},
                               {ux * kCos + uy * kSin, -ux * kSin + uy * kCos}};
    for (const auto& b : barbs) {
        for (std::int32_t v = 1; v <= 4; ++v) {
            const float step = 2.5f * static_cast<float>(v);
            dot(out, x1 - 1 + rounded(b[0] * step), y1 - 1 + rounded(b[1] * step), 3);
        }
    }
    dot(out, x1 - 2, y1 - 2, 5);
}

EnergyFill energy_fill(std::int32_t percent, std::uint32_t height) {
    const std::uint64_t p = static_cast<std::uint64_t>(std::clamp(percent, 0, 100));
    // The product is formed in 64 bits so a large height cannot overflow, and the division rounds
    // down: height 50 at 33 percent gives 16.
    const auto fill = static_cast<std::uint32_t>(std::uint64_t{height} * p / 100);
    const std::uint32_t colour = percent >= 100 ? farbe::kGreen : percent >= 50 ? farbe::kYellow : farbe::kRed;
    return {fill, colour};
}

std::int32_t ui_factor(std::uint32_t setting, std::uint32_t width, std::uint32_t height) {
    if (setting != 0) return static_cast<std::int32_t>(std::min(setting, 3u));
    // Takes the width of a 16:9 picture of this height, but no more than the real width, so very
    // wide windows are judged by their height: 2560 x 1080 counts as 1920 and gets scale 2.
    const std::uint64_t v = std::min<std::uint64_t>(std::uint64_t{height} * 16 / 9, width);
    if (v >= 2400) return 3;
    if (v < 1600) return 1;
    return 2;
}

std::string chosen_label(std::string_view label, bool current) {
    if (current) return "[" + std::string(label) + "]";
    return std::string(label);
}

}  // namespace morvane::game
