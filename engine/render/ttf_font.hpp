#pragma once
// The pre-baked TrueType font sheet: 16 x 7 cells of 12 x 18 pixels, numbered
// like the bitmap font's cells (engine/render/text.hpp), read from the sealed
// image the executable carries.

#include "engine/core/result.hpp"
#include "engine/render/sheet.hpp"

namespace engine_render::ttf_font {

inline constexpr std::uint32_t kGlyphWidth = 12;
inline constexpr std::uint32_t kGlyphHeight = 18;

/// The sheet, or the baked-image reader's error for a damaged embedded image, or
/// the sheet's error when the image is not 192 x 126 pixels.
engine_core::Result<sheet::SpriteSheet> ttf_font_sheet();

}  // namespace engine_render::ttf_font
