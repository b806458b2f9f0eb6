/*
 * Carries a picture from disk into a sheet cell in three stages: read, decode, paint. Each stage
 * runs only if the one before it succeeded, and the sheet is first touched in the last.
 */
#include "engine/app/cell_paint.hpp"

#include <fmt/format.h>

#include "engine/assets/image_bake.hpp"
#include "engine/assets/whole_file.hpp"
#include "engine/core/text.hpp"

namespace engine_app::game {

engine_core::Result<void> paint_cell_from_baked_image(engine_render::sheet::SpriteSheet& sheet, std::uint32_t cell,
                                                      const std::filesystem::path& path) {
    const std::string shown = engine_core::text::display_path(path);
    // The lambda gives read and decode failures one shared exit below.
    engine_core::Result<engine_core::image::Rgba8Image> image = [&]() -> engine_core::Result<engine_core::image::Rgba8Image> {
        engine_assets::whole_file::ReadOutcome file = engine_assets::whole_file::read(path);
        if (!file.ok()) {
            return engine_core::EngineError(engine_core::ErrorCode::IoReadFailed,
                                            fmt::format("cannot read baked image {}: {}", shown, file.error_text()));
        }
        // The span only borrows the file's buffer, which is gone once the lambda returns.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.bytes.data());
        return engine_assets::image_bake::read_baked_image(std::span(bytes, file.bytes.size()), shown);
    }();
    if (!image.ok()) return std::move(image).error();
    return sheet.paint_cell_from_image(cell, image.value());
}

}  // namespace engine_app::game
