/*
 * Checks the layout of interface items by comparing exact lists of quads, with their positions,
 * sizes, cells, layers, ties and colours. The helpers overlay() and ttf() run a layout into a
 * fresh list and hand it to brief(), which checks the fields that are the same on each quad and
 * keeps the rest for comparison. The lists are compared in the order the quads were made, so a
 * changed inset, colour or pass order fails here even if the picture would look alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/text.hpp"

namespace {

using namespace engine_render::text;
using engine_render::sprite::SpriteQuad;

/// What the layout decides about one quad.
struct Q {
    std::int32_t x, y;
    std::uint32_t w, h, cell;
    std::uint8_t layer;
    std::uint32_t tie;
    std::uint32_t tint;
    bool operator==(const Q&) const = default;
};

// gtest prints mismatches through this operator. The layer is cast because a uint8_t would print
// as a character, and the hex tint reads alpha, blue, green, red from left to right.
std::ostream& operator<<(std::ostream& os, const Q& q) {
    return os << "{" << q.x << "," << q.y << " " << q.w << "x" << q.h << " cell " << q.cell << " layer "
              << int(q.layer) << " tie " << q.tie << " tint " << std::hex << q.tint << std::dec << "}";
}

std::vector<Q> brief(const std::vector<SpriteQuad>& quads) {
    std::vector<Q> out;
    for (const SpriteQuad& q : quads) {
        // These hold for quads of every item kind, so they are checked here once and left out of
        // the expected lists.
        EXPECT_FALSE(q.id.has_value());
        EXPECT_TRUE(q.transform.is_identity());
        EXPECT_EQ(q.sheet, 0);
        EXPECT_EQ(q.key.row, 0);
        EXPECT_EQ(q.key.column, 0);
        out.push_back({q.x, q.y, q.width, q.height, q.cell, q.key.layer, q.key.tie,
                       rgba(q.tint[0], q.tint[1], q.tint[2], q.tint[3])});
    }
    return out;
}

std::vector<Q> overlay(std::vector<Overlay> items, std::optional<std::uint32_t> hovered = std::nullopt,
                       std::uint32_t base = 0) {
    std::vector<SpriteQuad> quads;
    layout_overlay_hovered(items, base, hovered, quads);
    return brief(quads);
}

std::vector<Q> ttf(std::vector<Overlay> items) {
    std::vector<SpriteQuad> quads;
    layout_overlay_ttf(items, 12, 18, 0, quads);
    return brief(quads);
}

constexpr std::uint32_t W = kWhite;
constexpr std::uint32_t kRed = rgba(255, 0, 0, 255);

TEST(TextLayout, GlyphsOfCharacters) {
    struct Case {
        char32_t c;
        std::uint32_t glyph;
    };
    // Printable ASCII maps to its code minus 32: 'A' is 65 - 32 = 33 and '~' is 126 - 32 = 94. The
    // codes just outside that range, 0x1f and 0x7f, test both borders and give the box.
    const Case cases[] = {{U' ', 0},      {U'A', 33},     {U'~', 94},     {U'\u00e4', 95}, {U'\u00f6', 96},
                          {U'\u00fc', 97}, {U'\u00c4', 98}, {U'\u00d6', 99}, {U'\u00dc', 100}, {U'\u00df', 101},
                          {U'\u20ac', 102}, {U'\n', 102},    {U'\t', 102},   {0x7f, 102},      {0x1f, 102}};
    for (const Case& c : cases) EXPECT_EQ(glyph_for(c.c), c.glyph) << std::uint32_t(c.c);
    // Each byte of an invalid sequence is one box.
    EXPECT_EQ(char_count("a\xff\xfe" "b"), 4u);
    std::vector<SpriteQuad> quads;
    layout_line(6, 8, 0, 0, 0, 1, "a\xff", W, quads);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].cell, 102u);
}

TEST(TextLayout, TextRunsAndScale) {
    // At scale 2 a 6 x 8 glyph becomes 12 x 16 and x advances by 12. The umlaut is two bytes and
    // the euro sign three, yet each takes one step and one tie.
    EXPECT_EQ(overlay({Overlay::Text{"A\u00e4\u20ac", 10, 20, 2, kRed, false}}),
              (std::vector<Q>{{10, 20, 12, 16, 33, 1, 0, kRed}, {22, 20, 12, 16, 95, 1, 1, kRed},
                              {34, 20, 12, 16, 102, 1, 2, kRed}}));
    // Scale 0 draws like scale 1; the glyph base offsets every cell.
    EXPECT_EQ(overlay({Overlay::Text{"AB", -3, 4, 0, W, false}}, std::nullopt, 200),
              (std::vector<Q>{{-3, 4, 6, 8, 233, 1, 0, W}, {3, 4, 6, 8, 234, 1, 1, W}}));
    EXPECT_TRUE(overlay({Overlay::Text{"", 0, 0, 1, W, false}}).empty());
}

TEST(TextLayout, BackgroundsComeFirstInTieOrder) {
    // The items are given in the reverse of the order expected. The layout makes one pass per
    // kind, so the bar gets tie 0 and the rectangle tie 1 although the text and the rectangle come
    // first in the list.
    const auto quads = overlay({Overlay::Text{"ab", 0, 0, 1, W, false}, Overlay::Rect{1, 2, 3, 4, kRed},
                                Overlay::Bar{5, 6, 7, 8}});
    EXPECT_EQ(quads, (std::vector<Q>{{5, 6, 7, 8, 103, 0, 0, W},
                                     {1, 2, 3, 4, 104, 0, 1, kRed},
                                     {0, 0, 6, 8, 65, 1, 2, W},
                                     {6, 0, 6, 8, 66, 1, 3, W}}));
}

TEST(TextLayout, TrueTypeItemsGoToTheirOwnLayout) {
    // The button is split between the two layouts: its body stays with the bitmap quads and its
    // label goes to the TrueType ones. The label "OK" is 24 x 18, so it starts at x = 10 + (40 -
    // 24) / 2 = 18 and y = 20 + (30 - 18) / 2 = 26.
    const std::vector<Overlay> items = {Overlay::Text{"Hi", 4, 5, 2, kRed, true},
                                        Overlay::Button{"OK", 7, 10, 20, 40, 30, true},
                                        Overlay::Text{"x", 0, 0, 1, W, false}};
    const auto bitmap = overlay(items);
    // The button body (three quads: it is at least 3 x 3) and the bitmap text only.
    ASSERT_EQ(bitmap.size(), 4u);
    EXPECT_EQ(bitmap[0].layer, 1);  // text pass comes before the button pass
    EXPECT_EQ(bitmap[1], (Q{10, 20, 40, 30, 104, 0, 1, rgba(44, 54, 61, 255)}));
    // Texts first, then button labels centred on 12 x 18 glyphs at scale 1.
    EXPECT_EQ(ttf(items), (std::vector<Q>{{4, 5, 24, 36, 40, 1, 0, kRed},
                                          {28, 5, 24, 36, 73, 1, 1, kRed},
                                          {18, 26, 12, 18, 47, 1, 2, W},
                                          {30, 26, 12, 18, 43, 1, 3, W}}));
    std::vector<SpriteQuad> none;
    layout_overlay_ttf(std::vector<Overlay>{Overlay::Text{"x", 0, 0, 1, W, false}}, 12, 18, 0, none);
    EXPECT_TRUE(none.empty());
}

TEST(TextLayout, Buttons) {
    const Overlay wide = Overlay::Button{"Go", 3, 100, 50, 40, 20, false};
    // Body, face one pixel inside it, a highlight two pixels high on the face, then the label at
    // scale 2. "Go" is 24 x 16, so it starts at 100 + (40 - 24) / 2 = 108 and 50 + (20 - 16) / 2 =
    // 52. When the label is larger than the button, as in the last check, it starts at the
    // button's corner rather than left of or above it.
    const std::vector<Q> plain = {{100, 50, 40, 20, 104, 0, 0, rgba(44, 54, 61, 255)},
                                  {101, 51, 38, 18, 104, 0, 1, rgba(31, 38, 44, 255)},
                                  {101, 51, 38, 2, 104, 0, 2, rgba(61, 74, 83, 255)},
                                  {108, 52, 12, 16, 39, 1, 3, W},
                                  {120, 52, 12, 16, 79, 1, 4, W}};
    EXPECT_EQ(overlay({wide}), plain);
    EXPECT_EQ(overlay({wide}, 4), plain);  // an id of no button lights nothing
    std::vector<SpriteQuad> unlit;
    layout_overlay(std::vector<Overlay>{wide}, 0, unlit);
    EXPECT_EQ(brief(unlit), plain);
    // Hovering adds 40 to red, green and blue of all three body quads, for example 44 to 84, and
    // leaves alpha alone.
    const auto lit = overlay({wide}, 3);
    EXPECT_EQ(lit[0].tint, rgba(84, 94, 101, 255));
    EXPECT_EQ(lit[1].tint, rgba(71, 78, 84, 255));
    EXPECT_EQ(lit[2].tint, rgba(101, 114, 123, 255));
    // Too small for a face: the body and the label, which may overhang.
    EXPECT_EQ(overlay({Overlay::Button{"A", 1, 0, 0, 2, 2, false}}),
              (std::vector<Q>{{0, 0, 2, 2, 104, 0, 0, rgba(44, 54, 61, 255)}, {0, 0, 12, 16, 33, 1, 1, W}}));
}

TEST(TextLayout, Sliders) {
    // The order is track, fill, top, bottom, left and right edge, knob, knob highlight. The knob
    // is 4 pixels taller than the track and starts 2 above it; at the right end its x is 10 + 100
    // - 14 = 96. The fill ends under the middle of the knob: 86 + 14 / 2 = 93.
    const std::uint32_t edge = rgba(61, 74, 83, 255);
    // width 100, height 10: knob 14 x 14; max 0 counts as 1, so value 5 puts it at the right end.
    EXPECT_EQ(overlay({Overlay::Slider{1, 10, 20, 100, 10, 5, 0}}),
              (std::vector<Q>{{10, 20, 100, 10, 104, 0, 0, rgba(24, 28, 34, 255)},
                              {10, 20, 93, 10, 104, 0, 1, rgba(70, 108, 150, 255)},
                              {10, 20, 100, 1, 104, 0, 2, edge},
                              {10, 29, 100, 1, 104, 0, 3, edge},
                              {10, 20, 1, 10, 104, 0, 4, edge},
                              {109, 20, 1, 10, 104, 0, 5, edge},
                              {96, 18, 14, 14, 104, 0, 6, rgba(120, 140, 160, 255)},
                              {97, 19, 12, 2, 104, 0, 7, rgba(170, 190, 210, 255)}}));
    // At value 0 the fill is still 7 wide, because it reaches the middle of a knob that stands at
    // the left end.
    const auto empty = overlay({Overlay::Slider{1, 10, 20, 100, 10, 0, 7}});
    EXPECT_EQ(empty[1].w, 7u);     // fill kw / 2
    EXPECT_EQ(empty[6].x, 10);    // knob at the left
    // No width and no height: the knob alone (6 x 4) with its highlight.
    EXPECT_EQ(overlay({Overlay::Slider{1, 0, 0, 0, 0, 3, 3}}),
              (std::vector<Q>{{0, -2, 6, 4, 104, 0, 0, rgba(120, 140, 160, 255)},
                              {1, -1, 4, 2, 104, 0, 1, rgba(170, 190, 210, 255)}}));
}

TEST(TextLayout, ScrollBars) {
    struct Case {
        Overlay::ScrollBar bar;
        Q thumb;
    };
    const std::uint32_t t = rgba(70, 82, 94, 255);
    // The thumb is at most 4 wide and sits against the bar's right side, so a bar 10 wide puts it
    // at x = 6. In the second case its height is 50 * 50 / 100 = 25, and the end position leaves
    // it at 50 - 25 = 25. In the third the height would round to 0 and is raised to 4, which puts
    // it at y = 5 + 40 - 4 = 41.
    const Case cases[] = {
        // Content no longer than the bar: the thumb covers it all.
        {{1, 0, 0, 10, 50, 30, 40}, {6, 0, 4, 50, 104, 0, 1, t}},
        // Half the content visible, scrolled to the end (position clamped to 50).
        {{1, 0, 0, 10, 50, 99, 100}, {6, 25, 4, 25, 104, 0, 1, t}},
        // A long content still gives a 4-pixel thumb; a narrow bar a narrow thumb.
        {{1, 5, 5, 3, 40, 200000, 100000}, {5, 41, 3, 4, 104, 0, 1, t}},
        // A bar shorter than 4 pixels has a thumb of its own height.
        {{1, 0, 0, 8, 2, 0, 100}, {4, 0, 4, 2, 104, 0, 1, t}},
    };
    for (const Case& c : cases) {
        const auto quads = overlay({c.bar});
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(quads[0], (Q{c.bar.x, c.bar.y, c.bar.width, c.bar.height, 104, 0, 0, rgba(20, 22, 28, 255)}));
        EXPECT_EQ(quads[1], c.thumb) << c.bar.position << "/" << c.bar.content;
    }
    EXPECT_TRUE(overlay({Overlay::ScrollBar{1, 0, 0, 0, 10, 0, 0}}).empty());
}

TEST(TextLayout, TextFields) {
    // Text starts 3 pixels inside the frame. The cursor stands before character 1, at 13 + 1 * 12
    // = 25, the same x as the "b"; it has the last tie, so it is drawn over that glyph.
    Overlay::TextField field{"ab", 1, 0, 0, 10, 20, 50, 20, true};
    // height 20: scale 2, text 16 high centred at y 22.
    EXPECT_EQ(overlay({field}), (std::vector<Q>{{10, 20, 50, 20, 104, 0, 0, rgba(120, 160, 200, 255)},
                                                {11, 21, 48, 18, 104, 0, 1, rgba(16, 18, 24, 255)},
                                                {13, 22, 12, 16, 65, 1, 2, rgba(230, 230, 230, 255)},
                                                {25, 22, 12, 16, 66, 1, 3, rgba(230, 230, 230, 255)},
                                                {25, 22, 2, 16, 104, 1, 4, rgba(220, 220, 220, 255)}}));
    field.focused = false;
    // A face one pixel inside a frame of height 2 would have no height, so it is dropped. The
    // 8-pixel glyphs start at the field's top edge, y = 20, and are not centred above it.
    field.height = 2;
    const auto flat = overlay({field});
    ASSERT_EQ(flat.size(), 3u);  // frame, no face, two glyphs at scale 1, no cursor
    EXPECT_EQ(flat[0].tint, rgba(61, 74, 83, 255));
    EXPECT_EQ(flat[1], (Q{13, 20, 6, 8, 65, 1, 1, rgba(230, 230, 230, 255)}));
}

TEST(TextLayout, TextBlocksAndRichText) {
    // A width of 24 with an advance of 12 allows two characters per line. The space at the break
    // gives no quad, and the ties run on into the second line.
    EXPECT_EQ(overlay({Overlay::TextBlock{"ab cd", 0, 10, 24, 2, kRed}}),
              (std::vector<Q>{{0, 10, 12, 16, 65, 1, 0, kRed},
                              {12, 10, 12, 16, 66, 1, 1, kRed},
                              {0, 26, 12, 16, 67, 1, 2, kRed},
                              {12, 26, 12, 16, 68, 1, 3, kRed}}));
    // An icon of size 0 makes no quad and takes no tie or room. The 9-pixel icon is white and
    // moves the next run from 11 to 20, by its own size and not by a glyph's width.
    EXPECT_EQ(overlay({Overlay::RichText{{RichSpan::Run{"a", kRed}, RichSpan::Icon{7, 0}, RichSpan::Icon{500, 9},
                                          RichSpan::Run{"b", W}},
                                         5,
                                         6,
                                         0}}),
              (std::vector<Q>{{5, 6, 6, 8, 65, 1, 0, kRed}, {11, 6, 9, 9, 500, 1, 1, W}, {20, 6, 6, 8, 66, 1, 2, W}}));
}

TEST(TextLayout, WrapLines) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* text;
        std::uint32_t width, advance;
        Lines lines;
    };
    // The limit is width / advance: 30 / 6 = 5 just holds "aa bb", and width 0 still allows one
    // character. Spaces at the start of a line are dropped, while a double space inside a line is
    // kept. The last case has 4 characters in 7 bytes and fits a limit of 4.
    const Case cases[] = {
        {"aa bb cc", 30, 6, {"aa bb", "cc"}},
        {"abcdefgh", 12, 6, {"abcdefgh"}},
        {"a\n\nb", 100, 6, {"a", "", "b"}},
        {"", 100, 6, {""}},
        {"ab\n", 100, 6, {"ab", ""}},
        {"  ab", 100, 6, {"ab"}},
        {"a  b", 100, 6, {"a  b"}},
        {"aa bb", 5, 0, {"aa bb"}},  // advance 0 counts as 1: a limit of 5
        {"aa bb", 0, 6, {"aa", "bb"}},
        {"\u00e4\u00e4 \u00f6", 24, 6, {"\u00e4\u00e4 \u00f6"}},  // characters, not bytes
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_lines(c.text, c.width, c.advance), c.lines) << c.text;
}

TEST(TextLayout, IconsAndNineSlices) {
    const std::vector<Overlay> items = {Overlay::Icon{1, 2, 16, 40}, Overlay::Text{"x", 0, 0, 1, W, false},
                                        Overlay::Icon{3, 4, 8, 0}, Overlay::NineSlice{0, 0, 5, 5, 4, 0}};
    std::vector<SpriteQuad> icons;
    // Ties count icons alone: the text between the two takes no number.
    layout_icons(items, icons);
    EXPECT_EQ(brief(icons), (std::vector<Q>{{1, 2, 16, 16, 40, 0, 0, W}, {3, 4, 8, 8, 0, 0, 1, W}}));
    // The icons are not part of the bitmap layout.
    EXPECT_EQ(overlay(items).size(), 1u);

    // A border of 4 does not fit twice into 5 pixels and is cut to 5 / 2 = 2, leaving a middle of
    // 1. The cells run row by row from the first cell, 9 to 17.
    std::vector<SpriteQuad> frames;
    layout_nine_slice(std::vector<Overlay>{Overlay::NineSlice{10, 20, 5, 5, 4, 9}}, frames);
    EXPECT_EQ(brief(frames), (std::vector<Q>{{10, 20, 2, 2, 9, 0, 0, W},
                                             {12, 20, 1, 2, 10, 0, 1, W},
                                             {13, 20, 2, 2, 11, 0, 2, W},
                                             {10, 22, 2, 1, 12, 0, 3, W},
                                             {12, 22, 1, 1, 13, 0, 4, W},
                                             {13, 22, 2, 1, 14, 0, 5, W},
                                             {10, 23, 2, 2, 15, 0, 6, W},
                                             {12, 23, 1, 2, 16, 0, 7, W},
                                             {13, 23, 2, 2, 17, 0, 8, W}}));
    frames.clear();
    // With border 0 the corners and edges vanish and the centre cell, first cell + 4, fills the
    // frame. The second frame is 4 wide with borders of 2, so its middle column is empty: two
    // columns by three rows make 6 quads. Skipped parts use no tie, but the cell number still
    // counts them, hence cell 2 after cell 0.
    const std::vector<Overlay> frame_items = {Overlay::NineSlice{1, 2, 30, 20, 0, 0},
                                              Overlay::NineSlice{0, 0, 4, 9, 2, 0}};
    layout_nine_slice(frame_items, frames);
    ASSERT_EQ(frames.size(), 7u);  // the border-0 frame is one centre cell; the second has no middle column
    EXPECT_EQ(brief(frames)[0], (Q{1, 2, 30, 20, 4, 0, 0, W}));
    EXPECT_EQ(brief(frames)[1], (Q{0, 0, 2, 2, 0, 0, 1, W}));
    EXPECT_EQ(brief(frames)[2], (Q{2, 0, 2, 2, 2, 0, 2, W}));
}

TEST(TextLayout, LayoutAppendsAndRunsKeepTheCallersTie) {
    // Two quads are already in the list and must stay, so the first new glyph is at index 2. The
    // run moves the tie from 7 to 10, and the text block goes on from there: at one character per
    // line, "a" takes 10 and "b" takes 11, one glyph height lower.
    std::vector<SpriteQuad> quads(2);
    std::uint32_t tie = 7;
    push_glyph_run(quads, tie, 0, 6, 8, 0, 0, 1, "abc", W);
    EXPECT_EQ(quads.size(), 5u);
    EXPECT_EQ(tie, 10u);
    EXPECT_EQ(quads[2].key.tie, 7u);
    layout_text_block(quads, tie, 0, 6, 8, 0, 0, 6, 1, "a b", W);
    EXPECT_EQ(quads.back().y, 8);
    EXPECT_EQ(quads.back().key.tie, 11u);
}

}  // namespace
