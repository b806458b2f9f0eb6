/*
 * Turns PNG files or bytes into an RGBA picture in memory and turns such a picture back into a PNG
 * file. Loading and decoding differ only in how they give the decoder its input; both then run the
 * same steps, which check limits, decode, reject unsupported formats and widen RGB to RGBA. Saving
 * encodes the whole file in memory first and then hands the bytes to the shared file writer.
 * Library result codes become EngineError values that carry the displayed path, while a pixel
 * buffer of the wrong size panics.
 */
#include "engine/core/image.hpp"

#include <spng.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/file_write.hpp"
#include "engine/core/inputs_seen.hpp"
#include "engine/core/panic.hpp"
#include "engine/core/text.hpp"
#include "engine/core/write_hint.hpp"

namespace engine_core::image {
namespace {

// The decoder may use at most this much memory for one picture.
constexpr std::size_t kDecoderMemoryLimit = 64u * 1024u * 1024u;

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngPtr = std::unique_ptr<spng_ctx, SpngFree>;

std::string system_text(int err) {
    return std::generic_category().message(err);
}

// width * height * 4 in 64 bits with an overflow check, so that no wrapped
// product can stand for a picture's size.
bool pixel_byte_count(std::uint32_t width, std::uint32_t height, std::uint64_t& out) {
    std::uint64_t area = static_cast<std::uint64_t>(width) * height;  // fits: both < 2^32
    // The area always fits, but the factor 4 may not: 2^31 by 2^31 gives 2^62, and four times that
    // is 2^64, which would wrap to 0 and match an empty buffer.
    return !__builtin_mul_overflow(area, std::uint64_t{4}, &out);
}

// Words for the error message about a depth other than 8. PNG allows 1, 2, 4, 8 and 16, so the
// default stands for 8.
const char* bit_depth_name(unsigned depth) {
    switch (depth) {
        case 1:
            return "One";
        case 2:
            return "Two";
        case 4:
            return "Four";
        case 16:
            return "Sixteen";
        default:
            return "Eight";
    }
}

const char* colour_type_name(unsigned type) {
    switch (type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            return "Grayscale";
        case SPNG_COLOR_TYPE_INDEXED:
            return "Indexed";
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return "GrayscaleAlpha";
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return "Rgb";
        default:
            return "Rgba";
    }
}

EngineError decode_error(const std::string& shown, std::string_view what) {
    return EngineError(ErrorCode::ImageDecodeFailed,
                       fmt::format("cannot decode {}: {}", shown, what));
}

// Shares its error code with create_error, so a caller of save sees IoWriteFailed whether encoding
// or writing went wrong; only the text differs.
EngineError encode_error(const std::string& shown, std::string_view what) {
    return EngineError(ErrorCode::IoWriteFailed, fmt::format("cannot encode {}: {}", shown, what));
}

EngineError create_error(const std::filesystem::path& path, const std::string& shown,
                         const files::WriteFailure& failed) {
    return files::with_write_hint(
        EngineError(ErrorCode::IoWriteFailed,
                    fmt::format("cannot write {}: {}", shown, failed.reason())),
        path, failed.error, files::DirectoryQuestion::TargetExists);
}

// Encodes `image` as an 8-bit RGBA PNG in memory, so that the file is written
// whole through the one file writer.
Result<std::vector<std::uint8_t>> encode_png(const Rgba8Image& image, const std::string& shown) {
    SpngPtr ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return encode_error(shown, "out of memory");
    int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (rc == 0) {
        spng_ihdr ihdr{};
        ihdr.width = image.width;
        ihdr.height = image.height;
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        ihdr.interlace_method = SPNG_INTERLACE_NONE;
        // PNG has no zero dimension, so an empty 0x0 picture is refused here and cannot be saved.
        rc = spng_set_ihdr(ctx.get(), &ihdr);
    }
    if (rc == 0) {
        // SPNG_FMT_PNG means the pixels are already laid out as the header says, four bytes each
        // here. Finalizing writes the end marker, which completes the PNG before its buffer is
        // fetched.
        rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    }
    if (rc != 0) return encode_error(shown, spng_strerror(rc));
    std::size_t length = 0;
    // The buffer passes to the caller and is not released with the context, hence the copy and the
    // free below.
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &rc);
    if (buffer == nullptr) return encode_error(shown, spng_strerror(rc));
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> png(bytes, bytes + length);
    std::free(buffer);
    return png;
}

// Decodes from wherever `ctx` reads; `rc` is the result of giving it its input.
Result<Rgba8Image> decode_png(spng_ctx* ctx, int rc, const std::string& shown) {
    // The first failure stays in `rc` and skips the later steps, so the message names the step
    // that went wrong.
    if (rc == 0) rc = spng_set_chunk_limits(ctx, kDecoderMemoryLimit, kDecoderMemoryLimit);
    spng_ihdr ihdr{};
    if (rc == 0) rc = spng_get_ihdr(ctx, &ihdr);
    if (rc == 0) {
        // Reads every chunk before the image data; a missing palette is no fault here.
        spng_plte plte{};
        rc = spng_get_plte(ctx, &plte);
        if (rc == SPNG_ECHUNKAVAIL) rc = 0;
    }
    std::size_t size = 0;
    if (rc == 0) rc = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size);
    if (rc != 0) return decode_error(shown, spng_strerror(rc));
    // Checked before the buffer is allocated, since the header alone sets the size. It counts
    // bytes in the file's own format: a 4096 by 4096 RGBA picture needs 67108864 bytes, exactly
    // the limit, and passes.
    if (size > kDecoderMemoryLimit) {
        return decode_error(
            shown, fmt::format("the picture needs {} bytes, more than the limit of {} bytes", size,
                               kDecoderMemoryLimit));
    }

    std::vector<std::uint8_t> decoded(size, 0);
    rc = spng_decode_image(ctx, decoded.data(), decoded.size(), SPNG_FMT_PNG, 0);
    if (rc != 0) {
        return EngineError(ErrorCode::ImageDecodeFailed,
                           fmt::format("cannot read pixels of {}: {}", shown, spng_strerror(rc)));
    }

    // The format is judged after decoding, so a damaged picture of an unsupported format reports
    // the damage first.
    if (ihdr.bit_depth != 8) {
        return EngineError(ErrorCode::ImageDecodeFailed,
                           fmt::format("unsupported bit depth {} in {}",
                                       bit_depth_name(ihdr.bit_depth), shown))
            .with_hint("reference images must be 8 bits per channel");
    }
    if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) {
        return Rgba8Image(ihdr.width, ihdr.height, std::move(decoded));
    }
    if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR) {
        // Three bytes become four: a 2 by 1 picture decodes to 6 bytes and gets 6 / 3 * 4 = 8,
        // filled by passes at i = 0 and i = 3. The result meets the size the constructor demands.
        std::vector<std::uint8_t> rgba(decoded.size() / 3 * 4);
        std::uint8_t* out = rgba.data();
        for (std::size_t i = 0; i + 2 < decoded.size(); i += 3) {
            out[0] = decoded[i];
            out[1] = decoded[i + 1];
            out[2] = decoded[i + 2];
            out[3] = 255;
            out += 4;
        }
        return Rgba8Image(ihdr.width, ihdr.height, std::move(rgba));
    }
    // Left over at 8 bits are grayscale, with or without alpha, and indexed pictures.
    return EngineError(ErrorCode::ImageDecodeFailed,
                       fmt::format("unsupported colour type {} in {}",
                                   colour_type_name(ihdr.color_type), shown))
        .with_hint("reference images must be RGB or RGBA");
}

}  // namespace

Rgba8Image::Rgba8Image(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> px)
    : width(w), height(h), pixels(std::move(px)) {
    std::uint64_t expected = 0;
    // Measures the member, because `px` has been moved from by now. A 0x0 picture with an empty
    // buffer passes.
    if (!pixel_byte_count(w, h, expected) || expected != pixels.size()) {
        panic("pixel buffer must hold exactly width * height * 4 bytes");
    }
}

Result<Rgba8Image> Rgba8Image::load(const std::filesystem::path& path) {
    const std::string shown = text::display_path(path);
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return EngineError(ErrorCode::IoReadFailed,
                           fmt::format("cannot open {}: {}", shown, system_text(errno)));
    }
    // Noted through the open descriptor, so the entry describes the file being read even if the
    // name is changed meanwhile.
    files::note_input(::fileno(file.get()), path);

    // Declared after `file`, so the context is destroyed before the stream it reads from is
    // closed.
    SpngPtr ctx(spng_ctx_new(0));
    if (!ctx) return decode_error(shown, "out of memory");
    return decode_png(ctx.get(), spng_set_png_file(ctx.get(), file.get()), shown);
}

// `path` only labels messages here; nothing is opened or noted as an input. The bytes must stay
// valid until the call returns.
Result<Rgba8Image> Rgba8Image::decode(std::span<const std::uint8_t> png,
                                      const std::filesystem::path& path) {
    const std::string shown = text::display_path(path);
    SpngPtr ctx(spng_ctx_new(0));
    if (!ctx) return decode_error(shown, "out of memory");
    return decode_png(ctx.get(), spng_set_png_buffer(ctx.get(), png.data(), png.size()), shown);
}

Result<void> Rgba8Image::save(const std::filesystem::path& path) const {
    const std::string shown = text::display_path(path);
    ENGINE_TRY_ASSIGN(std::vector<std::uint8_t> png, encode_png(*this, shown));
    // A view into `png`, which must outlive the write below.
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (auto failed = files::write_file(path, bytes)) return create_error(path, shown, *failed);
    return {};
}

}  // namespace engine_core::image
