#pragma once
// The TrueType font sheet: 16 x 7 cells of 12 x 18 pixels (192 x 126), the
// printable ASCII characters, the German umlauts and sharp s, and a replacement
// box, every pixel opaque white or transparent.

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/image.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::font_bake {

inline constexpr std::uint32_t kCellWidth = 12;
inline constexpr std::uint32_t kCellHeight = 18;
inline constexpr std::uint32_t kColumns = 16;
inline constexpr std::uint32_t kRows = 7;
inline constexpr std::uint32_t kSheetWidth = kCellWidth * kColumns;  // 192
inline constexpr std::uint32_t kSheetHeight = kCellHeight * kRows;   // 126
/// Cells 0..94 hold U+0020..U+007E, 95..101 the umlauts and sharp s.
inline constexpr std::uint32_t kGlyphCells = 102;
/// The one-pixel outline shown for characters the sheet lacks.
inline constexpr std::uint32_t kBoxCell = 102;

/// The asset name of the built-in sheet.
inline constexpr std::string_view kBuiltInName = "dejavu-mono.image";

/// Rasterises the sheet from the bytes of a TrueType font file (its first face).
/// INVALID_ARGUMENT "die TTF-Datei laesst sich nicht lesen: InvalidFont" when the
/// bytes are not a usable font.
engine_core::Result<engine_core::image::Rgba8Image> bake_font_sheet(
    std::span<const std::uint8_t> ttf);

/// Writes `value` (red in the low byte) as pixel (x, y) of an RGBA8 buffer `width`
/// pixels wide; a pixel outside the width, at a negative coordinate or past the end
/// of the buffer is not written.
void put_pixel(std::span<std::uint8_t> buffer, std::int32_t width, std::int32_t x, std::int32_t y,
               std::uint32_t value);

// The built-in sheet. Both are defined in the target engine_assets_embedded (the
// build bakes a monospaced TrueType face into it, ENGINE_FONT_TTF); link that target
// to call them.

/// The sealed baked image "dejavu-mono.image" (a 192 x 126 sheet).
std::span<const std::uint8_t> ttf_font_sheet_bytes();

/// The built-in sheet: the baked-image reader over the embedded bytes under the
/// asset name "dejavu-mono.image"; the reader's error passes through.
engine_core::Result<engine_core::image::Rgba8Image> ttf_font_sheet_image();

}  // namespace engine_assets::font_bake
