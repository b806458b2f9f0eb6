// Overlay items laid out into sprite quads. Sums and differences of item values
// are 32-bit wrapping; a difference that must not go below zero stops at 0.
#include <algorithm>
#include <array>

#include "engine/core/text.hpp"
#include "engine/render/text.hpp"

namespace engine_render::text {

namespace {

// Written into each quad's key. Boxes, bars, icons and nine-slice pieces use this layer; glyphs,
// rich text icons and the text field cursor use kGlyphLayer.
constexpr std::uint8_t kBackLayer = 0;
constexpr std::uint8_t kGlyphLayer = 1;

/// `base + offset` with 32-bit wrap-around.
std::int32_t shift(std::int32_t base, std::uint64_t offset) {
    // The sum is done unsigned because signed overflow is undefined. Only the low 32 bits of the
    // offset count, so an offset of 0xFFFFFFFE moves the base by -2.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(offset));
}

// Plain unsigned subtraction would wrap to a huge value. Centring relies on this: a label of 24
// pixels in a box of 20 gives 0, so it starts at the left edge.
std::uint64_t minus_to_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

/// Calls `fn(c)` for each character: UTF-8 scalars, with each byte of an invalid
/// sequence standing for itself as U+FFFD.
template <class Fn>
void for_each_char(std::string_view text, Fn&& fn) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::optional<char32_t> c = engine_core::text::decode_utf8(text, pos);
        if (c) {
            fn(*c);
        } else {
            // Only this branch moves pos here. A successful decode_utf8 must itself have moved it
            // past the character, or the loop would not end.
            ++pos;
            fn(U'\ufffd');
        }
    }
}

/// Appends quads with a running tie.
struct Quads {
    // Both references belong to the caller, so code holding the same vector and counter can append
    // between calls and the numbering carries on.
    std::vector<SpriteQuad>& out;
    std::uint32_t& tie;

    // Quads are appended as given, even with zero width or height, so callers must leave out the
    // ones they don't want. Each quad takes the current tie, which then goes up by one.
    void add(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, std::uint32_t cell,
             std::uint32_t tint, std::uint8_t layer) {
        SpriteQuad q;
        q.key.layer = layer;
        q.key.tie = tie;
        q.x = x;
        q.y = y;
        q.width = width;
        q.height = height;
        q.cell = cell;
        // The packed colour is taken apart lowest byte first: 0x04030201 becomes {1, 2, 3, 4}.
        q.tint = {static_cast<std::uint8_t>(tint), static_cast<std::uint8_t>(tint >> 8),
                  static_cast<std::uint8_t>(tint >> 16), static_cast<std::uint8_t>(tint >> 24)};
        out.push_back(q);
        ++tie;
    }
    /// A background quad of the white cell.
    void white(std::uint32_t glyph_base, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
               std::uint32_t tint) {
        add(x, y, width, height, glyph_base + kWhiteCell, tint, kBackLayer);
    }
    /// A glyph run; the pen position after its last glyph.
    std::int32_t run(std::uint32_t glyph_base, std::uint32_t glyph_width, std::uint32_t glyph_height,
                     std::int32_t x, std::int32_t y, std::uint32_t scale, std::string_view text, std::uint32_t tint) {
        // A scale of 0 is drawn as 1, so glyphs never collapse to zero size through the scale.
        const std::uint32_t s = std::max(scale, 1u);
        const std::uint32_t w = glyph_width * s;
        const std::uint32_t h = glyph_height * s;
        std::int32_t pen = x;
        // Each character advances the pen by the same width. A newline gets no special treatment
        // and takes a cell like the rest, so text must be split into lines beforehand.
        for_each_char(text, [&](char32_t c) {
            add(pen, y, w, h, glyph_base + glyph_for(c), tint, kGlyphLayer);
            pen = shift(pen, w);
        });
        return pen;
    }
};

// Each Lit colour below is its plain partner with 40 added to red, green and blue, for example 44,
// 54, 61 becomes 84, 94, 101. Change them in pairs.
constexpr std::uint32_t kButtonBody = rgba(44, 54, 61, 255);
constexpr std::uint32_t kButtonBodyLit = rgba(84, 94, 101, 255);
constexpr std::uint32_t kButtonFace = rgba(31, 38, 44, 255);
constexpr std::uint32_t kButtonFaceLit = rgba(71, 78, 84, 255);
constexpr std::uint32_t kButtonTop = rgba(61, 74, 83, 255);
constexpr std::uint32_t kButtonTopLit = rgba(101, 114, 123, 255);
constexpr std::uint32_t kEdge = rgba(61, 74, 83, 255);
constexpr std::uint32_t kSliderTrack = rgba(24, 28, 34, 255);
constexpr std::uint32_t kSliderFill = rgba(70, 108, 150, 255);
constexpr std::uint32_t kKnob = rgba(120, 140, 160, 255);
constexpr std::uint32_t kKnobTop = rgba(170, 190, 210, 255);
constexpr std::uint32_t kFieldFocused = rgba(120, 160, 200, 255);
constexpr std::uint32_t kFieldFace = rgba(16, 18, 24, 255);
constexpr std::uint32_t kFieldText = rgba(230, 230, 230, 255);
constexpr std::uint32_t kCursor = rgba(220, 220, 220, 255);
constexpr std::uint32_t kScrollTrack = rgba(20, 22, 28, 255);
constexpr std::uint32_t kScrollThumb = rgba(70, 82, 94, 255);

constexpr std::uint32_t kW = kBitmapGlyphWidth;
constexpr std::uint32_t kH = kBitmapGlyphHeight;

// Stacks a body, a face inset by one pixel and a strip of up to two rows at the top of the face,
// in rising tie order. The box is drawn for ttf buttons too; their label comes from
// layout_overlay_ttf.
void button(Quads& q, std::uint32_t base, const Overlay::Button& b, bool lit) {
    q.white(base, b.x, b.y, b.width, b.height, lit ? kButtonBodyLit : kButtonBody);
    // Below 3 pixels the inset face would be empty or wrap: a width of 1 minus 2 is 4294967295.
    if (b.width >= 3 && b.height >= 3) {
        q.white(base, shift(b.x, 1), shift(b.y, 1), b.width - 2, b.height - 2, lit ? kButtonFaceLit : kButtonFace);
        q.white(base, shift(b.x, 1), shift(b.y, 1), b.width - 2, std::min(b.height - 2, 2u),
                lit ? kButtonTopLit : kButtonTop);
    }
    if (!b.ttf) {
        // Labels are the bitmap font at scale 2: 12 x 16 pixels per character.
        const std::uint64_t n = char_count(b.label);
        // A width of 100 with 4 characters gives (100 - 48) / 2 = 26. A label wider than the
        // button is not clipped and runs past the right edge.
        const std::int32_t x0 = shift(b.x, minus_to_zero(b.width, 12 * n) / 2);
        const std::int32_t y0 = shift(b.y, minus_to_zero(b.height, 16) / 2);
        q.run(base, kW, kH, x0, y0, 2, b.label, kWhite);
    }
}

void slider(Quads& q, std::uint32_t base, const Overlay::Slider& s) {
    // The knob is 4 pixels taller than the track and is placed 2 above it, so it sticks out
    // equally at both ends.
    const std::uint32_t kh = s.height + 4;
    const std::uint32_t kw = std::max(std::min(s.width, kh), 6u);
    const std::uint64_t m = std::max(s.max, 1u);
    // The knob's left edge travels width - kw, so at the maximum its right edge meets the track's
    // end. With width 100, height 12 and value 50 of 100, kw is 16 and o is 50 * 84 / 100 = 42.
    // The product is 64-bit because two 32-bit factors can overflow 32 bits, and m is at least 1
    // to keep the division defined.
    const std::uint64_t o = std::min<std::uint64_t>(s.value, m) * minus_to_zero(s.width, kw) / m;
    // The fill ends under the middle of the knob, 42 + 8 = 50 in the same example. The cap matters
    // for tracks narrower than the minimum knob.
    const std::uint32_t t = static_cast<std::uint32_t>(std::min<std::uint64_t>(o + kw / 2, s.width));
    if (s.width != 0 && s.height != 0) q.white(base, s.x, s.y, s.width, s.height, kSliderTrack);
    if (s.height != 0 && t != 0) q.white(base, s.x, s.y, t, s.height, kSliderFill);
    if (s.width != 0) {
        q.white(base, s.x, s.y, s.width, 1, kEdge);
        q.white(base, s.x, shift(s.y, s.height - 1u), s.width, 1, kEdge);
    }
    if (s.height != 0) {
        q.white(base, s.x, s.y, 1, s.height, kEdge);
        q.white(base, shift(s.x, s.width - 1u), s.y, 1, s.height, kEdge);
    }
    q.white(base, shift(s.x, o), shift(s.y, static_cast<std::uint32_t>(-2)), kw, kh, kKnob);
    // kw is at least 6, so kw - 2 cannot wrap. kh is below 3 only when s.height + 4 has wrapped.
    if (kh >= 3) q.white(base, shift(s.x, o + 1), shift(s.y, static_cast<std::uint32_t>(-1)), kw - 2, 2, kKnobTop);
}

void text_field(Quads& q, std::uint32_t base, const Overlay::TextField& f) {
    if (f.width != 0 && f.height != 0) q.white(base, f.x, f.y, f.width, f.height, f.focused ? kFieldFocused : kEdge);
    if (f.width > 2 && f.height > 2) q.white(base, shift(f.x, 1), shift(f.y, 1), f.width - 2, f.height - 2, kFieldFace);
    // The largest whole scale that leaves 4 pixels of height spare, but at least 1. A height of 20
    // gives 16 / 8 = 2, and y0 is then 2 below the top.
    const std::uint32_t s = std::max(static_cast<std::uint32_t>(minus_to_zero(f.height, 4) / 8), 1u);
    const std::int32_t y0 = shift(f.y, minus_to_zero(f.height, std::uint64_t{8} * s) / 2);
    q.run(base, kW, kH, shift(f.x, 3), y0, s, f.text, kFieldText);
    if (f.focused) {
        // The cursor counts characters, not bytes, and each is kW * s wide: cursor 5 at scale 2
        // sits 60 pixels after the text start.
        const std::uint32_t offset = f.cursor * kW * s;
        q.add(shift(f.x, 3u + offset), y0, s, 8 * s, base + kWhiteCell, kCursor, kGlyphLayer);
    }
}

void scroll_bar(Quads& q, std::uint32_t base, const Overlay::ScrollBar& b) {
    if (b.width == 0 || b.height == 0) return;
    const std::uint64_t h = b.height;
    const std::uint32_t tw = std::min(b.width, 4u);
    // Content shorter than the bar is raised to the bar's height, so the thumb then fills the
    // whole bar.
    const std::uint64_t c = std::max<std::uint64_t>({b.content, h, 1});
    // The thumb takes the visible share of the content, at least 4 pixels but never more than the
    // bar. Height 100 with content 400 gives 100 * 100 / 400 = 25.
    const std::uint64_t th = std::min<std::uint64_t>(h, std::max<std::uint64_t>(h * h / c, 4));
    // The scrollable distance, kept at 1 or more so the next division is defined when everything
    // fits. In the example r is 300, and position 150 gives 150 * 75 / 300 = 37.
    const std::uint64_t r = std::max<std::uint64_t>(c - h, 1);
    const std::uint64_t off = std::min<std::uint64_t>(b.position, r) * minus_to_zero(h, th) / r;
    q.white(base, b.x, b.y, b.width, b.height, kScrollTrack);
    q.white(base, shift(b.x, b.width - tw), shift(b.y, off), tw, static_cast<std::uint32_t>(th), kScrollThumb);
}

void rich_text(Quads& q, std::uint32_t base, const Overlay::RichText& r) {
    // The pen is carried from span to span, so all spans share one line and each starts where the
    // last ended.
    std::int32_t pen = r.x;
    for (const RichSpan& span : r.spans) {
        if (const auto* run = std::get_if<RichSpan::Run>(&span.kind)) {
            pen = q.run(base, kW, kH, pen, r.y, r.scale, run->text, run->tint);
        } else if (const auto* icon = std::get_if<RichSpan::Icon>(&span.kind); icon && icon->size != 0) {
            // The icon's cell is used as it stands, without the glyph base that run adds. A
            // zero-sized icon neither draws nor moves the pen.
            q.add(pen, r.y, icon->size, icon->size, icon->cell, kWhite, kGlyphLayer);
            pen = shift(pen, icon->size);
        }
    }
}

/// Calls `fn` for every item of kind T, in list order.
template <class T, class Fn>
void each(std::span<const Overlay> items, Fn&& fn) {
    for (const Overlay& item : items) {
        if (const T* t = item.as<T>()) fn(*t);
    }
}

}  // namespace

// Counts through the same decoder that run draws with, so count times advance equals the drawn
// width even for invalid bytes.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for_each_char(text, [&](char32_t) { ++n; });
    return n;
}

void push_glyph_run(std::vector<SpriteQuad>& out, std::uint32_t& tie, std::uint32_t glyph_base,
                    std::uint32_t glyph_width, std::uint32_t glyph_height, std::int32_t x, std::int32_t y,
                    std::uint32_t scale, std::string_view text, std::uint32_t tint) {
    Quads{out, tie}.run(glyph_base, glyph_width, glyph_height, x, y, scale, text, tint);
}

void layout_line(std::uint32_t glyph_width, std::uint32_t glyph_height, std::uint32_t glyph_base, std::int32_t x,
                 std::int32_t y, std::uint32_t scale, std::string_view text, std::uint32_t tint,
                 std::vector<SpriteQuad>& out) {
    // Ties restart at 0 on each call, so two calls into the same vector produce repeated tie
    // values.
    std::uint32_t tie = 0;
    push_glyph_run(out, tie, glyph_base, glyph_width, glyph_height, x, y, scale, text, tint);
}

void layout_text_block(std::vector<SpriteQuad>& out, std::uint32_t& tie, std::uint32_t glyph_base,
                       std::uint32_t glyph_width, std::uint32_t glyph_height, std::int32_t x, std::int32_t y,
                       std::uint32_t wrap_width, std::uint32_t scale, std::string_view text, std::uint32_t tint) {
    const std::uint32_t s = std::max(scale, 1u);
    // The wrap width must use the clamped scale, since run clamps too and would otherwise draw
    // wider than was measured.
    const std::vector<std::string> lines = wrap_lines(text, wrap_width, glyph_width * s);
    std::uint32_t line_y = static_cast<std::uint32_t>(y);
    for (const std::string& line : lines) {
        push_glyph_run(out, tie, glyph_base, glyph_width, glyph_height, x, static_cast<std::int32_t>(line_y), s,
                       line, tint);
        // An empty line adds no quads but still takes its height. The unsigned counter makes
        // running past the range wrap instead of being undefined.
        line_y += glyph_height * s;
    }
}

void layout_overlay(std::span<const Overlay> items, std::uint32_t glyph_base, std::vector<SpriteQuad>& out) {
    layout_overlay_hovered(items, glyph_base, std::nullopt, out);
}

void layout_overlay_hovered(std::span<const Overlay> items, std::uint32_t glyph_base,
                            std::optional<std::uint32_t> hovered, std::vector<SpriteQuad>& out) {
    // Each kind gets its own pass over the list, so ties follow the fixed order of the passes
    // first and list order only within a kind. A button listed before a rectangle still gets the
    // higher tie.
    std::uint32_t tie = 0;
    Quads q{out, tie};
    const std::uint32_t base = glyph_base;
    each<Overlay::Bar>(items, [&](const Overlay::Bar& b) {
        q.add(b.x, b.y, b.width, b.height, base + kBarCell, kWhite, kBackLayer);
    });
    each<Overlay::Rect>(items, [&](const Overlay::Rect& r) { q.white(base, r.x, r.y, r.width, r.height, r.tint); });
    each<Overlay::Text>(items, [&](const Overlay::Text& t) {
        if (!t.ttf) q.run(base, kW, kH, t.x, t.y, t.scale, t.text, t.tint);
    });
    each<Overlay::Button>(items, [&](const Overlay::Button& b) { button(q, base, b, hovered && *hovered == b.id); });
    each<Overlay::Slider>(items, [&](const Overlay::Slider& s) { slider(q, base, s); });
    each<Overlay::TextField>(items, [&](const Overlay::TextField& f) { text_field(q, base, f); });
    each<Overlay::ScrollBar>(items, [&](const Overlay::ScrollBar& b) { scroll_bar(q, base, b); });
    each<Overlay::TextBlock>(items, [&](const Overlay::TextBlock& b) {
        // Appends through out and tie directly, which q refers to as well, so the rich text pass
        // continues the same numbering.
        layout_text_block(out, tie, base, kW, kH, b.x, b.y, b.width, b.scale, b.text, b.tint);
    });
    each<Overlay::RichText>(items, [&](const Overlay::RichText& r) { rich_text(q, base, r); });
}

// Covers just the glyphs of ttf texts and button labels, which layout_overlay_hovered skips. Ties
// start again at 0, separate from that call's.
void layout_overlay_ttf(std::span<const Overlay> items, std::uint32_t glyph_width, std::uint32_t glyph_height,
                        std::uint32_t glyph_base, std::vector<SpriteQuad>& out) {
    std::uint32_t tie = 0;
    Quads q{out, tie};
    each<Overlay::Text>(items, [&](const Overlay::Text& t) {
        if (t.ttf) q.run(glyph_base, glyph_width, glyph_height, t.x, t.y, t.scale, t.text, t.tint);
    });
    each<Overlay::Button>(items, [&](const Overlay::Button& b) {
        if (!b.ttf) return;
        const std::uint64_t n = char_count(b.label);
        const std::int32_t x0 = shift(b.x, minus_to_zero(b.width, std::uint64_t{glyph_width} * n) / 2);
        const std::int32_t y0 = shift(b.y, minus_to_zero(b.height, glyph_height) / 2);
        q.run(glyph_base, glyph_width, glyph_height, x0, y0, 1, b.label, kWhite);
    });
}

void layout_icons(std::span<const Overlay> items, std::vector<SpriteQuad>& out) {
    std::uint32_t tie = 0;
    Quads q{out, tie};
    each<Overlay::Icon>(items, [&](const Overlay::Icon& i) {
        q.add(i.x, i.y, i.size, i.size, i.cell, kWhite, kBackLayer);
    });
}

void layout_nine_slice(std::span<const Overlay> items, std::vector<SpriteQuad>& out) {
    std::uint32_t tie = 0;
    Quads q{out, tie};
    each<Overlay::NineSlice>(items, [&](const Overlay::NineSlice& n) {
        // Capping the border at half the size keeps opposite corners from overlapping and 2 * bw
        // from exceeding the width. Width 10 with border 8 gives bw 5 and an empty middle.
        const std::uint32_t bw = std::min(n.width / 2, n.border);
        const std::uint32_t bh = std::min(n.height / 2, n.border);
        // Start and length of each column: width 40 with border 8 at x 0 gives (0, 8), (8, 24) and
        // (32, 8).
        const std::array<std::pair<std::int32_t, std::uint32_t>, 3> columns = {
            {{n.x, bw}, {shift(n.x, bw), n.width - 2 * bw}, {shift(n.x, n.width - bw), bw}}};
        const std::array<std::pair<std::int32_t, std::uint32_t>, 3> rows = {
            {{n.y, bh}, {shift(n.y, bh), n.height - 2 * bh}, {shift(n.y, n.height - bh), bh}}};
        for (std::uint32_t r = 0; r < 3; ++r) {
            if (rows[r].second == 0) continue;
            for (std::uint32_t c = 0; c < 3; ++c) {
                if (columns[c].second == 0) continue;
                // Cells are numbered row by row from first_cell, the centre being + 4. Skipped
                // empty pieces do not shift the numbers of the rest.
                q.add(columns[c].first, rows[r].first, columns[c].second, rows[r].second, n.first_cell + 3 * r + c,
                      kWhite, kBackLayer);
            }
        }
    });
}

}  // namespace engine_render::text
