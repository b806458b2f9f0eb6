#pragma once
// Sprite quads and the sorted, culled batches the sprite renderer draws.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/layer.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/sheet.hpp"

namespace engine_render::sprite {

struct SpriteTransform {
    float angle = 0.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    bool flip_x = false;
    bool flip_y = false;

    static SpriteTransform identity() { return {}; }
    bool is_identity() const;
    /// The corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) turned, scaled and
    /// mirrored about the rectangle's centre.
    std::array<std::pair<float, float>, 4> corners(float x0, float y0, float x1, float y1) const;
};

struct SpriteQuad {
    std::optional<std::uint64_t> id;
    SpriteTransform transform;
    iso::SortKey key;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t cell = 0;
    std::array<std::uint8_t, 4> tint{255, 255, 255, 255};
    std::uint8_t sheet = 0;
};

struct SpriteVertex {
    float position[3];
    float tint[4];
    float uv[2];
};
static_assert(sizeof(SpriteVertex) == 36, "the sprite vertex is 36 bytes on the GPU");

struct SpriteRun {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t sheet = 0;
    friend bool operator==(const SpriteRun&, const SpriteRun&) = default;
};

enum class BlendMode : std::uint8_t { Opaque = 0, Alpha = 1, Additive = 2 };

struct SpriteBatch {
    std::vector<SpriteQuad> quads;
    std::vector<SpriteVertex> vertices;
    std::vector<SpriteRun> runs;
    std::size_t drawn = 0;
    std::size_t culled = 0;
    BlendMode blend = BlendMode::Opaque;

    /// Sorts by key, drops quads wholly outside the target (unless `no_cull`),
    /// makes six vertices per quad and one run per stretch of same-sheet quads.
    static SpriteBatch build_multi(std::vector<SpriteQuad> quads, std::span<const sheet::SheetGeometry> sheets,
                                   std::uint32_t target_width, std::uint32_t target_height, bool no_cull);
    static SpriteBatch build_multi(std::vector<SpriteQuad> quads, std::span<const sheet::SpriteSheet> sheets,
                                   std::uint32_t target_width, std::uint32_t target_height, bool no_cull);
    static SpriteBatch build(std::vector<SpriteQuad> quads, const sheet::SpriteSheet& sheet,
                             std::uint32_t target_width, std::uint32_t target_height, bool no_cull);

    /// Gives back the quad list (storage kept) and releases vertices and runs.
    std::vector<SpriteQuad> recycle() &&;
    std::vector<iso::SortKey> keys() const;
    bool keys_are_strictly_total() const;
    bool coordinates_are_sane(std::uint32_t width, std::uint32_t height) const;
};

/// One quad per after-state quad; paired quads (same id) have row, column, x and
/// y blended as round(after * t + before * (1 - t)).
std::vector<SpriteQuad> interpolate_quads(std::span<const SpriteQuad> before, std::span<const SpriteQuad> after,
                                          float t);

}  // namespace engine_render::sprite

namespace engine_render {

/// The sprite layer above the given terrain layers: their count, at most 254.
std::uint8_t sprite_layer_above(std::span<const engine_core::layer::TerrainLayer> layers);

}  // namespace engine_render
