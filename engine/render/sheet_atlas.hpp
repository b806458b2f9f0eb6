#pragma once
// All sheets of a sprite renderer in one texture, so that a batch whose sorted
// runs switch sheets is drawn with one binding and one draw (on a software
// rasteriser every draw after a binding change costs far more than its pixels).
// Each sheet keeps its own rectangle of the atlas; every vertex carries the
// rectangle of its run's sheet, and the shader reads the texel the sheet's own
// texture would give: the same size, offset by the rectangle's corner.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/resources.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::sheet_atlas {

/// A sheet's rectangle in the atlas, in texels.
struct Place {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Place&, const Place&) = default;
};

struct Packing {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// One place per size, in the order of the sizes.
    std::vector<Place> places;
};

/// The largest side a vertex can name: corners in 16 bits, sizes in 15.
inline constexpr std::uint32_t kMaxAtlasSide = 32767;

/// Places rectangles of the given (width, height) without overlap in a picture
/// at most `limit` (and kMaxAtlasSide) wide and tall: shelves, tallest first.
/// Nothing when they do not fit or a size is 0.
std::optional<Packing> pack(std::span<const std::pair<std::uint32_t, std::uint32_t>> sizes,
                            std::uint32_t limit);

/// A sprite vertex with its sheet's place: corner x | y << 16, then
/// width | height << 16, with the top bit set for a run drawn with its tint alone
/// (it reads one opaque white texel).
struct AtlasVertex {
    sprite::SpriteVertex vertex;
    std::array<std::uint32_t, 2> place;
};
static_assert(sizeof(AtlasVertex) == 44, "the atlas vertex is 44 bytes on the GPU");

std::array<std::uint32_t, 2> place_words(const Place& place, bool tint_alone);

/// Whether the runs name more than one sheet.
bool switches_sheets(std::span<const sprite::SpriteRun> runs);

/// The vertices of the runs with their sheets' places; `tint_alone` holds one
/// flag per run (empty: none).
void atlas_vertices(std::span<const sprite::SpriteVertex> vertices,
                    std::span<const sprite::SpriteRun> runs, std::span<const Place> places,
                    std::span<const std::uint8_t> tint_alone, std::vector<AtlasVertex>& out);

/// The atlas on the GPU: its texture, a nearest sampler and the bind group of the
/// sprite shaders' sheet layout (texture, sampler).
class SheetAtlas {
  public:
    /// Nothing when the sheets do not fit one texture of the context's 2D limit.
    static engine_core::Result<std::optional<SheetAtlas>> create(
        const engine_gpu::context::GpuContext& ctx, std::span<const sheet::SpriteSheet> sheets,
        const engine_gpu::resource::BindGroupLayout& layout);

    const std::vector<Place>& places() const { return places_; }
    const engine_gpu::resource::BindGroup& group() const { return group_; }
    std::uint32_t width() const { return texture_.width(); }
    std::uint32_t height() const { return texture_.height(); }

  private:
    SheetAtlas(engine_gpu::resource::Texture texture, engine_gpu::resource::Sampler sampler,
               engine_gpu::resource::BindGroup group, std::vector<Place> places);
    engine_gpu::resource::Texture texture_;
    engine_gpu::resource::Sampler sampler_;
    engine_gpu::resource::BindGroup group_;
    std::vector<Place> places_;
};

}  // namespace engine_render::sheet_atlas
