#pragma once
// The one in-memory picture: 8 bits per channel R, G, B, A, rows from the top
// without gaps. Read from and written to PNG files.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/core/result.hpp"

namespace engine_core::image {

class Rgba8Image {
public:
    /// An empty 0x0 picture.
    Rgba8Image() = default;
    /// Takes `pixels` unchanged; a buffer that does not hold exactly
    /// width * height * 4 bytes is a broken invariant (panic).
    Rgba8Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels);

    /// Reads an 8-bit RGB or RGBA PNG file; RGB comes out fully opaque.
    static Result<Rgba8Image> load(const std::filesystem::path& path);
    /// Decodes the bytes of such a file, read from `path` already: as `load`, with
    /// the same messages, without reading the file again.
    static Result<Rgba8Image> decode(std::span<const std::uint8_t> png,
                                     const std::filesystem::path& path);

    /// Writes the picture as an 8-bit RGBA PNG file. The file appears under its
    /// name only once it is complete: an existing file survives a failed save.
    Result<void> save(const std::filesystem::path& path) const;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

}  // namespace engine_core::image
