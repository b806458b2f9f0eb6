/*
 * Turns a TrueType font into the glyph sheet with FreeType. The baker opens the face, derives one
 * scale and one baseline for all glyphs from the font's own metrics, then loads each character
 * unscaled and draws it into its cell. Drawing scales and flips the outline, renders it to a
 * cell-sized grey bitmap and keeps only pixels at or above a threshold, so the sheet has no soft
 * edges. The replacement box is drawn last, without the font.
 */
#include "engine/assets/font_bake.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include "engine/core/float_cast.hpp"

namespace engine_assets::font_bake {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;

namespace {

constexpr std::uint32_t kWhite = 0xffffffffu;
// The order fixes the cells: entry 0 lands in cell 95, entry 6 in cell 101.
constexpr char32_t kExtraGlyphs[7] = {U'\u00e4', U'\u00f6', U'\u00fc', U'\u00c4',
                                      U'\u00d6', U'\u00dc', U'\u00df'};

EngineError unreadable() {
    return EngineError(ErrorCode::InvalidArgument,
                       "die TTF-Datei laesst sich nicht lesen: InvalidFont");
}

struct LibraryCloser {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
// A face must be closed before its library. The baker declares the library pointer first, so the
// face pointer is destroyed first.
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// 26.6 fixed point of a pixel coordinate.
FT_Pos fixed(float pixels) {
    // 1.5 pixels become 96, as one pixel is 64 units.
    return engine_core::saturating_cast<std::int32_t>(std::round(pixels * 64.0f));
}

// Rasterises the glyph loaded in `face` into one cell. The outline is placed with
// its origin at (pen_x, pen_y) cell pixels, y down; only the cell itself is
// rendered, so whatever reaches beyond it is cut off.
void draw_glyph(FT_Library library, FT_Face face, float scale, float pen_x, float pen_y,
                std::vector<std::uint8_t>& pixels, std::uint32_t x0, std::uint32_t y0) {
    FT_Outline& source = face->glyph->outline;
    // An empty outline, such as that of a space, leaves the cell transparent.
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || source.n_points == 0 ||
        source.n_contours == 0) {
        return;
    }
    FT_Outline outline;
    if (FT_Outline_New(library, static_cast<FT_UInt>(source.n_points), source.n_contours,
                       &outline) != 0) {
        return;
    }
    FT_Outline_Copy(&source, &outline);
    // FreeType's bitmap has y pointing up with row 0 at the top, i.e. at y = cell height.
    for (int i = 0; i < outline.n_points; ++i) {
        // Points are read from the loaded glyph in font units and written to the copy. With pen_y
        // 12, a point 3 pixels above the baseline has y_down 9 and is stored at 18 - 9 = 9.
        const float fx = static_cast<float>(source.points[i].x);
        const float fy = static_cast<float>(source.points[i].y);
        const float x = fx * scale + pen_x;
        const float y_down = pen_y - fy * scale;
        outline.points[i].x = fixed(x);
        outline.points[i].y = fixed(static_cast<float>(kCellHeight) - y_down);
    }
    std::vector<unsigned char> coverage(kCellWidth * kCellHeight, 0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = kCellHeight;
    bitmap.width = kCellWidth;
    bitmap.pitch = static_cast<int>(kCellWidth);
    bitmap.buffer = coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    const FT_Error rendered = FT_Outline_Get_Bitmap(library, &outline, &bitmap);
    FT_Outline_Done(library, &outline);
    // The outline copy is released before this test, so a failed render does not leak it.
    if (rendered != 0) return;
    for (std::uint32_t y = 0; y < kCellHeight; ++y) {
        for (std::uint32_t x = 0; x < kCellWidth; ++x) {
            // Coverage 128 of 255 or more is at least half the pixel.
            if (coverage[y * kCellWidth + x] >= 128) {
                put_pixel(pixels, static_cast<std::int32_t>(kSheetWidth),
                          static_cast<std::int32_t>(x0 + x), static_cast<std::int32_t>(y0 + y),
                          kWhite);
            }
        }
    }
}

void draw_box(std::vector<std::uint8_t>& pixels) {
    // Cell 102 is column 6, row 6, so the box starts at pixel (72, 108).
    const std::int32_t x0 = static_cast<std::int32_t>((kBoxCell % kColumns) * kCellWidth);
    const std::int32_t y0 = static_cast<std::int32_t>((kBoxCell / kColumns) * kCellHeight);
    const std::int32_t w = static_cast<std::int32_t>(kSheetWidth);
    const std::int32_t cw = static_cast<std::int32_t>(kCellWidth);
    const std::int32_t ch = static_cast<std::int32_t>(kCellHeight);
    for (std::int32_t x = 0; x < cw; ++x) {
        put_pixel(pixels, w, x0 + x, y0, kWhite);
        put_pixel(pixels, w, x0 + x, y0 + ch - 1, kWhite);
    }
    // The rows above already hold the corners, so the sides run from 1 to 16.
    for (std::int32_t y = 1; y < ch - 1; ++y) {
        put_pixel(pixels, w, x0, y0 + y, kWhite);
        put_pixel(pixels, w, x0 + cw - 1, y0 + y, kWhite);
    }
}

}  // namespace

void put_pixel(std::span<std::uint8_t> buffer, std::int32_t width, std::int32_t x, std::int32_t y,
               std::uint32_t value) {
    // Without the width test, an x past the right edge would land in the next row.
    if (x < 0 || y < 0 || x >= width) return;
    // The product is taken in 64 bits so that it cannot wrap. In a sheet 192 wide, pixel (5, 2)
    // starts at (384 + 5) * 4 = 1556.
    const std::uint64_t offset =
        (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(y) +
         static_cast<std::uint64_t>(x)) *
        4;
    if (offset + 4 > buffer.size()) return;
    for (std::size_t i = 0; i < 4; ++i)
        buffer[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

engine_core::Result<Rgba8Image> bake_font_sheet(std::span<const std::uint8_t> ttf) {
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0) return unreadable();
    LibraryPtr library(raw_library);
    FT_Face raw_face = nullptr;
    // FreeType reads from the caller's bytes without copying them, so they must stay alive as long
    // as the face.
    if (ttf.empty() || FT_New_Memory_Face(library.get(), ttf.data(),
                                          static_cast<FT_Long>(ttf.size()), 0, &raw_face) != 0) {
        return unreadable();
    }
    FacePtr face(raw_face);
    // A bitmap-only font has no outlines to scale, and a height of zero or less would spoil the
    // division below.
    if (!FT_IS_SCALABLE(face.get()) || face->ascender - face->descender <= 0) return unreadable();

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSheetWidth) * kSheetHeight * 4, 0);
    const float ascender = static_cast<float>(face->ascender);
    const float descender = static_cast<float>(face->descender);
    // Ascender to descender spans 15 of the 18 rows. With 1500 and -500 the scale is 0.0075, the
    // ascender 11.25 pixels and the baseline row 11 + 1 = 12.
    const float scale = 15.0f / (ascender - descender);
    const float baseline = std::floor(ascender * scale) + 1.0f;

    for (std::uint32_t i = 0; i < kGlyphCells; ++i) {
        // 'A' is cell 33, which is column 1, row 2, so its corner is (12, 36).
        const char32_t ch = i < 95 ? static_cast<char32_t>(0x20 + i) : kExtraGlyphs[i - 95];
        const std::uint32_t x0 = (i % kColumns) * kCellWidth;
        const std::uint32_t y0 = (i / kColumns) * kCellHeight;
        const FT_UInt glyph = FT_Get_Char_Index(face.get(), ch);  // 0: the missing-glyph shape
        // Unscaled loading keeps coordinates in font units, which the scale above expects. A glyph
        // that fails to load leaves its cell empty and the bake goes on.
        if (FT_Load_Glyph(face.get(), glyph,
                          FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
            continue;
        }
        const float advance = static_cast<float>(face->glyph->metrics.horiAdvance) * scale;
        // An advance of 9 pixels gives 1.5, rounded to 2. A glyph wider than the cell starts at 0
        // and loses its right side.
        const float centred = std::round((static_cast<float>(kCellWidth) - advance) * 0.5f);
        const float dx = centred > 0.0f ? centred : 0.0f;
        draw_glyph(library.get(), face.get(), scale, dx, baseline, pixels, x0, y0);
    }
    draw_box(pixels);
    return Rgba8Image(kSheetWidth, kSheetHeight, std::move(pixels));
}

}  // namespace engine_assets::font_bake
