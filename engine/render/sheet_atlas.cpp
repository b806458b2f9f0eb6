/*
 * Packs sheets into one picture and tags sprite vertices with the rectangle of their sheet.
 * Creating the atlas computes the layout, assembles the pixels in main memory and uploads them
 * once; the places it keeps are in the form the vertex step takes. Place i belongs to sheet i
 * throughout, although packing visits the sizes in another order. An empty optional means these
 * sheets get no atlas, while an error comes from making or writing the texture.
 */
#include "engine/render/sheet_atlas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace engine_render::sheet_atlas {

using engine_core::Result;
namespace res = engine_gpu::resource;

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

/// Shelves no wider than `bound`, in the given order; nothing when taller than `limit`.
std::optional<Packing> shelves(std::span<const Size> sizes, std::span<const std::size_t> order,
                               std::uint64_t bound, std::uint64_t limit) {
    Packing out;
    out.places.resize(sizes.size());
    // x and y are the next free corner, shelf is the height of the current shelf, and used is the
    // widest shelf so far.
    std::uint64_t x = 0, y = 0, shelf = 0, used = 0;
    for (std::size_t i : order) {
        const auto [w, h] = sizes[i];
        // Each width must be at most bound, or a rectangle would stick out even on a new shelf;
        // pack ensures this by starting at the widest size or above.
        if (x + w > bound) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        if (y + h > limit) return std::nullopt;
        out.places[i] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), w, h};
        x += w;
        shelf = std::max<std::uint64_t>(shelf, h);
        used = std::max(used, x);
    }
    out.width = static_cast<std::uint32_t>(used);
    // The last shelf has not been added to y yet.
    out.height = static_cast<std::uint32_t>(y + shelf);
    return out;
}

}  // namespace

std::optional<Packing> pack(std::span<const Size> sizes, std::uint32_t limit) {
    // Keeps corners and sizes within the bits place_words gives them.
    limit = std::min(limit, kMaxAtlasSide);
    std::uint64_t area = 0;
    std::uint32_t widest = 0;
    for (const auto& [w, h] : sizes) {
        if (w == 0 || h == 0 || w > limit || h > limit) return std::nullopt;
        area += static_cast<std::uint64_t>(w) * h;
        widest = std::max(widest, w);
    }
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Tallest first puts similar heights on one shelf, which wastes less space. Ties keep their
    // input order, so equal input gives an equal layout.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sizes[a].second != sizes[b].second ? sizes[a].second > sizes[b].second
                                                  : sizes[a].first > sizes[b].first;
    });
    // Start near a square and widen the shelves until the rectangles fit.
    const auto square = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(area))));
    // For 40x30, 30x20 and 30x10 the area is 2100, so square is 46 and bound starts at 46. No two
    // fit side by side, and the result is 40 wide and 60 tall.
    std::uint64_t bound = std::min<std::uint64_t>(std::max<std::uint64_t>(widest, square), limit);
    for (;;) {
        if (auto packed = shelves(sizes, order, bound, limit)) return packed;
        // The last attempt is made at the limit itself: from 46 with a limit of 100 the bounds are
        // 46, 92 and 100. Any non-empty input has a bound of at least 1, so doubling always
        // advances.
        if (bound >= limit) return std::nullopt;
        bound = std::min<std::uint64_t>(bound * 2, limit);
    }
}

std::array<std::uint32_t, 2> place_words(const Place& place, bool tint_alone) {
    // A height of at most 32767 ends at bit 30, leaving bit 31 for the flag. A 32x8 sheet at (64,
    // 16) gives 0x00100040 and 0x00080020, or 0x80080020 with the flag.
    return {place.x | (place.y << 16),
            place.width | (place.height << 16) | (tint_alone ? 0x80000000u : 0u)};
}

bool switches_sheets(std::span<const sprite::SpriteRun> runs) {
    // Comparing with the first run is enough to find a switch. With no runs the lambda is not
    // called, so runs[0] is not read.
    return std::any_of(runs.begin(), runs.end(),
                       [&](const sprite::SpriteRun& r) { return r.sheet != runs[0].sheet; });
}

void atlas_vertices(std::span<const sprite::SpriteVertex> vertices,
                    std::span<const sprite::SpriteRun> runs, std::span<const Place> places,
                    std::span<const std::uint8_t> tint_alone, std::vector<AtlasVertex>& out) {
    // Vertices keep their index, so the run ranges also apply to the output. Vertices outside the
    // runs are not written and may hold what out held before. Each run needs a sheet index within
    // places and an end within vertices.
    out.resize(vertices.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto& run = runs[r];
        // Runs beyond the end of tint_alone count as not set.
        const auto words =
            place_words(places[run.sheet], r < tint_alone.size() && tint_alone[r] != 0);
        for (std::uint32_t v = run.start; v < run.end; ++v) out[v] = {vertices[v], words};
    }
}

SheetAtlas::SheetAtlas(res::Texture texture, res::Sampler sampler, res::BindGroup group,
                       std::vector<Place> places)
    : texture_(std::move(texture)),
      sampler_(std::move(sampler)),
      group_(std::move(group)),
      places_(std::move(places)) {}

Result<std::optional<SheetAtlas>> SheetAtlas::create(const engine_gpu::context::GpuContext& ctx,
                                                     std::span<const sheet::SpriteSheet> sheets,
                                                     const res::BindGroupLayout& layout) {
    std::vector<Size> sizes;
    for (const auto& s : sheets) sizes.emplace_back(s.pixel_width(), s.pixel_height());
    auto packing = pack(sizes, ctx.max_texture_dimension_2d());
    // A width of 0 means there were no sheets, and a texture needs at least one texel.
    if (!packing || packing->width == 0) return std::optional<SheetAtlas>();
    const std::size_t row_bytes = static_cast<std::size_t>(packing->width) * 4;
    // Texels that no sheet covers stay transparent black.
    std::vector<std::uint8_t> pixels(row_bytes * packing->height, 0);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Place& p = packing->places[i];
        const std::size_t sheet_row = static_cast<std::size_t>(p.width) * 4;
        // The copy below reads exactly this many bytes, so a sheet whose buffer disagrees with its
        // dimensions gives no atlas.
        if (sheets[i].pixels.size() != sheet_row * p.height) return std::optional<SheetAtlas>();
        // Copied row by row because an atlas row can be longer than a sheet row.
        for (std::uint32_t y = 0; y < p.height; ++y) {
            std::memcpy(pixels.data() + (p.y + y) * row_bytes + static_cast<std::size_t>(p.x) * 4,
                        sheets[i].pixels.data() + y * sheet_row, sheet_row);
        }
    }
    ENGINE_TRY_ASSIGN(auto texture,
                      res::Texture::create(ctx, "sheet atlas", packing->width, packing->height,
                                           res::TextureFormat::Rgba8Unorm));
    ENGINE_TRY(texture.write(pixels));
    // Rectangles touch without a gap, so linear filtering would mix in texels of neighbouring
    // sheets at the edges.
    auto sampler = res::Sampler::create(ctx, "sheet atlas sampler", res::Filter::Nearest);
    auto group = res::BindGroup::create(
        ctx, "sheet atlas", layout, {{nullptr, &texture, nullptr}, {nullptr, nullptr, &sampler}});
    return std::optional<SheetAtlas>(SheetAtlas(std::move(texture), std::move(sampler),
                                                std::move(group), std::move(packing->places)));
}

}  // namespace engine_render::sheet_atlas
