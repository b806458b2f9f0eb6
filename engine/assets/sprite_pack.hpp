#pragma once
// Packs equally sized frames into one sheet laid out as a grid of columns in frame
// order (cell n at column n mod columns, row n / columns), and keeps such a sheet
// up to date while its source files change. Messages are German.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/assets/fingerprint.hpp"
#include "engine/core/image.hpp"
#include "engine/core/result.hpp"

namespace engine_assets::sprite_pack {

/// Largest sheet the packer allocates, in bytes (1 GiB); a larger one is refused
/// before any allocation.
inline constexpr std::uint64_t kMaxSheetBytes = std::uint64_t{1} << 30;

struct SpriteAtlas {
    engine_core::image::Rgba8Image image;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint32_t frames = 0;

    /// Packs the frames in order; INVALID_ARGUMENT with a German message when the
    /// list is empty, a size differs or the sheet would not fit.
    static engine_core::Result<SpriteAtlas> pack(
        std::span<const engine_core::image::Rgba8Image> frames, std::uint32_t columns);

    /// The sheet as sealed baked-image bytes.
    std::vector<std::uint8_t> baked_bytes() const;
};

/// Reads every path as a PNG, in order; the first error wins.
engine_core::Result<std::vector<engine_core::image::Rgba8Image>> load_cells(
    std::span<const std::filesystem::path> paths);

/// load_cells, then SpriteAtlas::pack.
engine_core::Result<SpriteAtlas> pack_sources(std::span<const std::filesystem::path> paths,
                                              std::uint32_t columns);

/// A watcher over a copy of the paths.
engine_core::Result<fingerprint::Watcher> watch_images(
    std::span<const std::filesystem::path> paths);

class SpriteAtlasHandle {
  public:
    static engine_core::Result<SpriteAtlasHandle> open(std::vector<std::filesystem::path> paths,
                                                       std::uint32_t columns);

    /// Repacks when a source changed and returns the changed paths (empty when none).
    /// A failed repack keeps the old atlas and reports the same change next time.
    engine_core::Result<std::vector<std::filesystem::path>> reload_if_changed();

    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    const SpriteAtlas& atlas() const { return atlas_; }
    const fingerprint::Watcher& watcher() const { return watcher_; }
    std::uint32_t columns() const { return columns_; }

  private:
    SpriteAtlasHandle(std::vector<std::filesystem::path> paths, SpriteAtlas atlas,
                      fingerprint::Watcher watcher, std::uint32_t columns)
        : paths_(std::move(paths)),
          atlas_(std::move(atlas)),
          watcher_(std::move(watcher)),
          columns_(columns) {}

    std::vector<std::filesystem::path> paths_;
    SpriteAtlas atlas_;
    fingerprint::Watcher watcher_;
    std::uint32_t columns_;
};

}  // namespace engine_assets::sprite_pack
