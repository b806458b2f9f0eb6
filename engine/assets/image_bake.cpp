/*
 * Converts PNG files to sealed baked images and reads those back. Baking decodes the source, puts
 * width and height before the raw pixels and seals the result; preparing does all of this in
 * memory, and only the last step hands the bytes on for writing. Reading opens the seal first,
 * then tests version, header and size in that order, so the pixels are copied out only when their
 * count fits the stated dimensions.
 */
#include "engine/assets/image_bake.hpp"

#include <fmt/format.h>

#include "engine/assets/cipher.hpp"
#include "engine/assets/le_bytes.hpp"
#include "engine/assets/seal_key.hpp"

namespace engine_assets::image_bake {

using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;

namespace {
constexpr cipher::Magic kMagic = cipher::magic_of("IMG0");
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeader = 8;
}  // namespace

// Nothing here compares the pixels with the dimensions; an image whose pixels are not width *
// height * 4 bytes would be written and then refused by the reader.
std::vector<std::uint8_t> write_baked_image(const Rgba8Image& image) {
    std::vector<std::uint8_t> payload;
    payload.reserve(kHeader + image.pixels.size());
    le::put_u32(payload, image.width);
    le::put_u32(payload, image.height);
    payload.insert(payload.end(), image.pixels.begin(), image.pixels.end());
    return cipher::write_sealed(kMagic, kVersion, payload);
}

engine_core::Result<Rgba8Image> read_baked_image(std::span<const std::uint8_t> bytes,
                                                 std::string_view asset) {
    // A wrong magic comes back as ImageDecryptFailed, while a short file or a bad checksum is
    // reported as corrupt.
    ENGINE_TRY_ASSIGN(auto opened,
                      cipher::read_sealed(bytes, seal::kImagePieceA, seal::kImagePieceB, kMagic,
                                          ErrorCode::ImageDecryptFailed, asset));
    // The opener passes the version through untested, so it has to be tested before the layout is
    // relied on.
    if (opened.version != kVersion) {
        return cipher::corrupt(asset,
                               fmt::format("this file is baked image format version {}, this "
                                           "engine reads {}",
                                           opened.version, kVersion));
    }
    const std::vector<std::uint8_t>& payload = opened.payload;
    // An intact checksum does not prove that the payload holds 8 bytes; without this test the two
    // reads below could run past its end.
    if (payload.size() < kHeader) {
        return cipher::corrupt(asset,
                               fmt::format("a baked image body is at least {} bytes, this one "
                                           "is {}",
                                           kHeader, payload.size()));
    }
    const std::uint32_t width = le::get_u32(payload, 0);
    const std::uint32_t height = le::get_u32(payload, 4);
    std::uint64_t pixel_bytes = 0;
    std::uint64_t expected = 0;
    // Width and height come from the file, so a wrapped product could match a small payload by
    // chance. Two 32-bit values multiplied fit in 64 bits, but the factor 4 can overflow:
    // 4294967295 x 4294967295 is refused here.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(width),
                               static_cast<std::uint64_t>(height), &pixel_bytes) ||
        __builtin_mul_overflow(pixel_bytes, std::uint64_t{4}, &pixel_bytes) ||
        __builtin_add_overflow(pixel_bytes, std::uint64_t{kHeader}, &expected)) {
        return cipher::corrupt(asset,
                               fmt::format("a {}x{} image overflows a usize", width, height));
    }
    // The size must match exactly, so trailing bytes are refused too. A 2x1 image needs 2 * 1 * 4
    // + 8 = 16 bytes.
    if (expected != payload.size()) {
        return cipher::corrupt(asset,
                               fmt::format("a {}x{} image body is {} bytes, this file's body "
                                           "is {}",
                                           width, height, expected, payload.size()));
    }
    std::vector<std::uint8_t> pixels(payload.begin() + kHeader, payload.end());
    return Rgba8Image(width, height, std::move(pixels));
}

std::string baked_image_relative_name(std::string_view relative) {
    return bake::replace_extension(relative, "image");
}

engine_core::Result<bake::BakedBytes> prepare_image(const std::filesystem::path& source,
                                                    std::string_view relative) {
    ENGINE_TRY_ASSIGN(const std::string png, bake::read_bytes(source));
    ENGINE_TRY_ASSIGN(
        Rgba8Image image,
        Rgba8Image::decode(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()),
                           source));
    // The checksum and the size at the end are those of the PNG source, not of the sealed bytes.
    return bake::BakedBytes{baked_image_relative_name(relative), bake::BakedKind::Image,
                            write_baked_image(image), bake::bytes_checksum(png), png.size()};
}

engine_core::Result<bake::BakeResult> bake_image(const std::filesystem::path& source,
                                                 std::string_view relative,
                                                 const std::filesystem::path& out_dir) {
    // A read or decode error returns here, before anything is passed on for writing.
    ENGINE_TRY_ASSIGN(bake::BakedBytes baked, prepare_image(source, relative));
    return bake::write_baked(relative, baked, out_dir);
}

}  // namespace engine_assets::image_bake
