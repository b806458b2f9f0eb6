#pragma once
// Baked images: the decoded RGBA8 pixels with their size in the sealed container
// ("IMG0"), so that loading needs no PNG decoding.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/bake_common.hpp"
#include "engine/core/image.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::image_bake {

/// The sealed bytes of an image. Cannot fail.
std::vector<std::uint8_t> write_baked_image(const engine_core::image::Rgba8Image& image);

/// Opens sealed baked-image bytes.
engine_core::Result<engine_core::image::Rgba8Image> read_baked_image(
    std::span<const std::uint8_t> bytes, std::string_view asset);

/// The baked name with the extension "image" (a.png gives a.image).
std::string baked_image_relative_name(std::string_view relative);

/// The baked bytes of one PNG source, not yet written.
engine_core::Result<bake::BakedBytes> prepare_image(const std::filesystem::path& source,
                                                    std::string_view relative);

/// Bakes one PNG source into `out_dir`.
engine_core::Result<bake::BakeResult> bake_image(const std::filesystem::path& source,
                                                 std::string_view relative,
                                                 const std::filesystem::path& out_dir);

}  // namespace engine_assets::image_bake
