#pragma once
// 2D interface items (texts, panels, buttons, sliders, fields, frames ...) and
// their layout into sprite quads over one of the two font sheets: the built-in
// 6 x 8 bitmap font, painted in code, or the baked 12 x 18 TrueType sheet.
//
// Both font sheets number their cells alike, 16 to a row: 0-94 are U+0020 to
// U+007E, 95-101 the German umlauts and sharp s, 102 the replacement box; the
// bitmap sheet adds the bar cell (103) and the white cell (104) that panels and
// rectangles are drawn with.
//
// Every quad made here has no id, the identity transform, sheet 0 and a sort key
// of row 0, column 0, layer 0 (backgrounds) or 1 (glyphs, cursors, rich-text
// icons) and a tie from a counter that starts at 0 for each layout call. So once
// the batch is sorted, all backgrounds of a call draw first and its glyphs above
// them, each in the order made. Layout never fails and never clears the list.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::text {

/// Colours are RGBA8 held as u32, red in the lowest byte.
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
}
inline constexpr std::uint32_t kWhite = rgba(255, 255, 255, 255);

/// Cell numbers shared by both font sheets (relative to the glyph base).
inline constexpr std::uint32_t kBoxGlyph = 102;
inline constexpr std::uint32_t kBarCell = 103;
inline constexpr std::uint32_t kWhiteCell = 104;
inline constexpr std::uint32_t kFontColumns = 16;
inline constexpr std::uint32_t kFontRows = 7;
inline constexpr std::uint32_t kBitmapGlyphWidth = 6;
inline constexpr std::uint32_t kBitmapGlyphHeight = 8;

/// One piece of a rich text: a coloured run of text or an inline icon.
struct RichSpan {
    struct Run {
        std::string text;
        std::uint32_t tint = kWhite;
        bool operator==(const Run&) const = default;
    };
    /// `cell` is a cell of the sheet the batch is drawn with (no glyph base added).
    struct Icon {
        std::uint32_t cell = 0;
        std::uint32_t size = 0;
        bool operator==(const Icon&) const = default;
    };
    using Kind = std::variant<Run, Icon>;

    Kind kind;

    RichSpan() = default;
    template <class T>
        requires std::is_constructible_v<Kind, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, RichSpan>)
    RichSpan(T&& value) : kind(std::forward<T>(value)) {}
    bool operator==(const RichSpan&) const = default;
};

/// One interface item; positions are target pixels with y down.
struct Overlay {
    /// `scale` 0 counts as 1; `ttf` asks for the TrueType sheet.
    struct Text {
        std::string text;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t scale = 1;
        std::uint32_t tint = kWhite;
        bool ttf = false;
        bool operator==(const Text&) const = default;
    };
    /// A dark panel.
    struct Bar {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool operator==(const Bar&) const = default;
    };
    struct Rect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t tint = kWhite;
        bool operator==(const Rect&) const = default;
    };
    struct Button {
        std::string label;
        std::uint32_t id = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool ttf = false;
        bool operator==(const Button&) const = default;
    };
    /// A square of the icon sheet.
    struct Icon {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t size = 0;
        std::uint32_t cell = 0;
        bool operator==(const Icon&) const = default;
    };
    /// RGBA pixels (red in the lowest byte), rows top to bottom, drawn into
    /// (x, y, width, height) as a texture of their own.
    struct Image {
        std::vector<std::uint32_t> pixels;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t image_width = 0;
        std::uint32_t image_height = 0;
        bool operator==(const Image&) const = default;
    };
    /// `max` 0 counts as 1.
    struct Slider {
        std::uint32_t id = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t value = 0;
        std::uint32_t max = 1;
        bool operator==(const Slider&) const = default;
    };
    /// `cursor` counts characters. `id` names the field to the caller's hit
    /// test and `extra` is the caller's own; no layout reads either.
    struct TextField {
        std::string text;
        std::uint32_t cursor = 0;
        std::uint32_t id = 0;
        std::uint32_t extra = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool focused = false;
        bool operator==(const TextField&) const = default;
    };
    /// A vertical bar; `position` and `content` are in the same unit as `height`.
    struct ScrollBar {
        std::uint32_t id = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t position = 0;
        std::uint32_t content = 0;
        bool operator==(const ScrollBar&) const = default;
    };
    /// Text wrapped at `width` pixels.
    struct TextBlock {
        std::string text;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t scale = 1;
        std::uint32_t tint = kWhite;
        bool operator==(const TextBlock&) const = default;
    };
    /// A frame of nine cells of a frame sheet, from `first_cell` on.
    struct NineSlice {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t border = 0;
        std::uint32_t first_cell = 0;
        bool operator==(const NineSlice&) const = default;
    };
    struct RichText {
        std::vector<RichSpan> spans;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t scale = 1;
        bool operator==(const RichText&) const = default;
    };

    using Kind = std::variant<Text, Bar, Rect, Button, Icon, Image, Slider, TextField, ScrollBar, TextBlock,
                              NineSlice, RichText>;

    /// An empty text by default.
    Kind kind;

    Overlay() = default;
    template <class T>
        requires std::is_constructible_v<Kind, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Overlay>)
    Overlay(T&& value) : kind(std::forward<T>(value)) {}

    /// The item as kind T, or null.
    template <class T>
    const T* as() const {
        return std::get_if<T>(&kind);
    }
    bool operator==(const Overlay&) const = default;
};

using sprite::SpriteQuad;

// ---- Fonts ---------------------------------------------------------------------------

/// The glyph of a character: code - 32 for printable ASCII, 95-101 for
/// ä ö ü Ä Ö Ü ß, the replacement box for everything else.
std::uint32_t glyph_for(char32_t c);

/// The eight row bytes of a bitmap-font glyph (0-102); bit 5 is the leftmost pixel.
std::span<const std::uint8_t, 8> glyph_rows(std::uint32_t glyph);

/// Fills a 6 x 8 RGBA8 cell: a set bit is opaque white, a clear bit transparent.
void paint_bitmap(std::span<std::uint8_t, 192> cell, std::span<const std::uint8_t, 8> rows);

/// The bitmap font sheet: 16 x 7 cells of 6 x 8 pixels (96 x 56).
sheet::SpriteSheet font_sheet();

/// A 3 x 3 sheet of frame cells of max(cell_size, 1) pixels square: gold corners,
/// darker edges, a dark centre. The cell size must be small enough for the sheet
/// to fit MAX_SHEET_BYTES (at most 2730); a larger one stops the program.
sheet::SpriteSheet nine_slice_sheet(std::uint32_t cell_size);

// ---- Layout --------------------------------------------------------------------------

/// layout_overlay_hovered with no button under the pointer.
void layout_overlay(std::span<const Overlay> items, std::uint32_t glyph_base, std::vector<SpriteQuad>& out);

/// The bitmap-font quads of every item except icons, images, nine-slice frames
/// and TrueType texts; the button whose id equals `hovered` is lit.
void layout_overlay_hovered(std::span<const Overlay> items, std::uint32_t glyph_base,
                            std::optional<std::uint32_t> hovered, std::vector<SpriteQuad>& out);

/// The TrueType-flagged texts, then the TrueType-flagged button labels, in
/// glyphs of glyph_width x glyph_height.
void layout_overlay_ttf(std::span<const Overlay> items, std::uint32_t glyph_width, std::uint32_t glyph_height,
                        std::uint32_t glyph_base, std::vector<SpriteQuad>& out);

/// One quad per icon item, showing the item's own cell.
void layout_icons(std::span<const Overlay> items, std::vector<SpriteQuad>& out);

/// The quads of every nine-slice frame.
void layout_nine_slice(std::span<const Overlay> items, std::vector<SpriteQuad>& out);

/// One glyph per character from (x, y) rightwards, max(scale, 1) times the glyph
/// size; `tie` is advanced once per quad. No kerning, line breaks or clipping.
void push_glyph_run(std::vector<SpriteQuad>& out, std::uint32_t& tie, std::uint32_t glyph_base,
                    std::uint32_t glyph_width, std::uint32_t glyph_height, std::int32_t x, std::int32_t y,
                    std::uint32_t scale, std::string_view text, std::uint32_t tint);

/// One glyph run with its own tie counter from 0.
void layout_line(std::uint32_t glyph_width, std::uint32_t glyph_height, std::uint32_t glyph_base, std::int32_t x,
                 std::int32_t y, std::uint32_t scale, std::string_view text, std::uint32_t tint,
                 std::vector<SpriteQuad>& out);

/// Breaks a text into lines of at most width / advance characters (at least one;
/// advance 0 counts as 1) at single spaces; every line feed starts a new line and
/// a word longer than the limit stands alone, unsplit.
std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t width, std::uint32_t advance);

/// The wrapped lines of a text one under the other, sharing the caller's ties.
void layout_text_block(std::vector<SpriteQuad>& out, std::uint32_t& tie, std::uint32_t glyph_base,
                       std::uint32_t glyph_width, std::uint32_t glyph_height, std::int32_t x, std::int32_t y,
                       std::uint32_t wrap_width, std::uint32_t scale, std::string_view text, std::uint32_t tint);

/// Number of characters as the layout counts them: scalar values, each byte of
/// an invalid UTF-8 sequence counting as one (shown as the replacement box).
std::size_t char_count(std::string_view text);

}  // namespace engine_render::text
