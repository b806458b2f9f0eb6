#pragma once
// Fills one cell of a sprite sheet from a baked image file on disk: the service
// behind games that ship prerendered sprite pictures.

#include <cstdint>
#include <filesystem>

#include "engine/core/result.hpp"
#include "engine/render/sheet.hpp"

namespace engine_app::game {

/// Reads the baked image at `path` and paints it into `cell` of `sheet`. On any
/// failure (unreadable file, refused image, wrong size, no such cell) the sheet
/// is left unchanged and the error returned.
engine_core::Result<void> paint_cell_from_baked_image(engine_render::sheet::SpriteSheet& sheet, std::uint32_t cell,
                                                      const std::filesystem::path& path);

}  // namespace engine_app::game
