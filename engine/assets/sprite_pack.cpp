/*
 * Checks RGBA frames, copies them into one sheet and turns that sheet into sealed bytes on
 * request. Size, count and overflow checks come before the sheet is allocated and return errors,
 * while a pixel buffer that contradicts its own dimensions panics. The handle keeps the paths,
 * column count, atlas and watcher together, so a reload can repeat the same packing and swap the
 * atlas only once that has succeeded.
 */
#include "engine/assets/sprite_pack.hpp"

#include <cstring>

#include <fmt/format.h>

#include "engine/assets/image_bake.hpp"
#include "engine/core/panic.hpp"

namespace engine_assets::sprite_pack {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;

namespace {
EngineError refused(std::string message) {
    return EngineError(ErrorCode::InvalidArgument, std::move(message));
}
}  // namespace

engine_core::Result<SpriteAtlas> SpriteAtlas::pack(std::span<const Rgba8Image> frames,
                                                   std::uint32_t columns) {
    if (frames.empty()) return refused("ein Sprite-Atlas braucht mindestens ein Einzelbild");
    if (columns == 0) return refused("ein Sprite-Atlas braucht mindestens eine Spalte");
    const std::uint32_t fw = frames[0].width;
    const std::uint32_t fh = frames[0].height;
    // Testing the first frame is enough, because the loop below holds every other frame to the
    // same size.
    if (fw == 0 || fh == 0) {
        return refused(fmt::format("ein Einzelbild von {}x{} hat keine Fläche", fw, fh));
    }
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (frames[k].width != fw || frames[k].height != fh) {
            return refused(fmt::format(
                "Einzelbild {} ist {}x{}, aber die erste Kachel gibt die Zellgröße {}x{} vor; alle "
                "Kacheln müssen gleich groß sein",
                k, frames[k].width, frames[k].height, fw, fh));
        }
    }
    // Guards the narrowing cast below, which would otherwise drop the high bits of the count.
    if (frames.size() > UINT32_MAX) {
        return refused(
            fmt::format("{} Einzelbilder sind zu viele für einen Sprite-Atlas", frames.size()));
    }
    const auto n = static_cast<std::uint32_t>(frames.size());
    // Rounds up without first adding columns - 1, a sum that could wrap. Seven frames in 3 columns
    // give 7 / 3 = 2 full rows plus one for the remainder, so 3.
    const std::uint32_t rows = n / columns + (n % columns != 0 ? 1 : 0);
    std::uint32_t sheet_w = 0;
    std::uint32_t sheet_h = 0;
    if (__builtin_mul_overflow(columns, fw, &sheet_w)) {
        return refused(fmt::format("{} Spalten zu je {} Pixeln überlaufen ein u32", columns, fw));
    }
    if (__builtin_mul_overflow(rows, fh, &sheet_h)) {
        return refused(fmt::format("{} Zeilen zu je {} Pixeln überlaufen ein u32", rows, fh));
    }
    // The product of two 32-bit edges always fits 64 bits, but the factor of 4 bytes per pixel can
    // still push it over.
    std::uint64_t sheet_bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(sheet_w),
                               static_cast<std::uint64_t>(sheet_h), &sheet_bytes) ||
        __builtin_mul_overflow(sheet_bytes, std::uint64_t{4}, &sheet_bytes)) {
        return refused(fmt::format("ein {}x{}-Blatt überläuft eine usize", sheet_w, sheet_h));
    }
    // Checked before allocating: an absurd column count must not exhaust memory.
    if (sheet_bytes > kMaxSheetBytes) {
        return refused(
            fmt::format("ein {}x{}-Blatt braucht {} Bytes, mehr als die Grenze von {} Bytes",
                        sheet_w, sheet_h, sheet_bytes, kMaxSheetBytes));
    }
    // The zero fill leaves cells after the last frame as transparent black; the copy loop never
    // touches them.
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(sheet_bytes), 0);
    const std::size_t row_bytes = static_cast<std::size_t>(fw) * 4;
    const std::size_t sheet_row_bytes = static_cast<std::size_t>(sheet_w) * 4;
    for (std::uint32_t k = 0; k < n; ++k) {
        const Rgba8Image& frame = frames[k];
        // The copy below reads exactly fh rows of row_bytes, so a shorter buffer would be read
        // past its end.
        if (frame.pixels.size() != row_bytes * fh) {
            engine_core::panic("a frame's pixel buffer must hold exactly width * height * 4 bytes");
        }
        const std::size_t c = k % columns;
        const std::size_t r = k / columns;
        for (std::size_t y = 0; y < fh; ++y) {
            // The offset is the cell's left edge plus whole sheet rows. With 16x16 frames in 3
            // columns, frame 4 sits at c = 1, r = 1, and its row y = 2 starts at 64 + (16 + 2) *
            // 192 = 3520.
            std::memcpy(sheet.data() + c * row_bytes + (r * fh + y) * sheet_row_bytes,
                        frame.pixels.data() + y * row_bytes, row_bytes);
        }
    }
    SpriteAtlas atlas;
    atlas.image = Rgba8Image(sheet_w, sheet_h, std::move(sheet));
    atlas.cell_width = fw;
    atlas.cell_height = fh;
    atlas.columns = columns;
    atlas.rows = rows;
    atlas.frames = n;
    return atlas;
}

std::vector<std::uint8_t> SpriteAtlas::baked_bytes() const {
    return image_bake::write_baked_image(image);
}

engine_core::Result<std::vector<Rgba8Image>> load_cells(
    std::span<const std::filesystem::path> paths) {
    std::vector<Rgba8Image> images;
    images.reserve(paths.size());
    for (const auto& path : paths) {
        ENGINE_TRY_ASSIGN(Rgba8Image image, Rgba8Image::load(path));
        images.push_back(std::move(image));
    }
    return images;
}

engine_core::Result<SpriteAtlas> pack_sources(std::span<const std::filesystem::path> paths,
                                              std::uint32_t columns) {
    ENGINE_TRY_ASSIGN(auto images, load_cells(paths));
    return SpriteAtlas::pack(images, columns);
}

engine_core::Result<fingerprint::Watcher> watch_images(
    std::span<const std::filesystem::path> paths) {
    return fingerprint::Watcher::create(
        std::vector<std::filesystem::path>(paths.begin(), paths.end()));
}

engine_core::Result<SpriteAtlasHandle> SpriteAtlasHandle::open(
    std::vector<std::filesystem::path> paths, std::uint32_t columns) {
    // Both calls read `paths`, so it is moved into the handle only after they have succeeded.
    ENGINE_TRY_ASSIGN(SpriteAtlas atlas, pack_sources(paths, columns));
    ENGINE_TRY_ASSIGN(fingerprint::Watcher watcher, watch_images(paths));
    return SpriteAtlasHandle(std::move(paths), std::move(atlas), std::move(watcher), columns);
}

engine_core::Result<std::vector<std::filesystem::path>> SpriteAtlasHandle::reload_if_changed() {
    // Taken before changed() is asked, so a failed repack can put the watcher back to this state
    // and the next call finds the same change again.
    fingerprint::Fingerprint before = watcher_.fingerprint();
    ENGINE_TRY_ASSIGN(auto changed, watcher_.changed());
    if (changed.empty()) return changed;
    auto repacked = pack_sources(paths_, columns_);
    if (!repacked.ok()) {
        watcher_.restore(std::move(before));
        return std::move(repacked).error();
    }
    // Assigned in place: a reference from atlas() stays valid and shows the new sheet, but
    // pointers into the old pixels must not be kept across a reload.
    atlas_ = std::move(repacked).value();
    return changed;
}

}  // namespace engine_assets::sprite_pack
