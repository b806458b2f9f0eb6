/*
 * Reads the baked font image and cuts it into a sheet by cell size and grid counts, passing either
 * step's error to the caller.
 */
#include "engine/render/ttf_font.hpp"

#include "engine/assets/font_bake.hpp"
#include "engine/render/text.hpp"

namespace engine_render::ttf_font {

engine_core::Result<sheet::SpriteSheet> ttf_font_sheet() {
    ENGINE_TRY_ASSIGN(engine_core::image::Rgba8Image image, engine_assets::font_bake::ttf_font_sheet_image());
    return sheet::SpriteSheet::from_full_image(kGlyphWidth, kGlyphHeight, text::kFontColumns, text::kFontRows,
                                               image);
}

}  // namespace engine_render::ttf_font
