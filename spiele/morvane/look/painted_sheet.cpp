/*
 * Paints the game's own cells into a block and appends that block to the engine's terrain atlas.
 * The base index that sheet returns must be handed to own_cell, which repeats the block's layout
 * arithmetic to find a picture again. Both sides must therefore change together: 16 cells per
 * player from 0 to 63, the white cell and soft dot, 12 turned vehicle cells per player from 66 to
 * 113, then the soft shadow.
 */
#include "spiele/morvane/look/painted_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/float_cast.hpp"
#include "engine/core/panic.hpp"
#include "engine/render/atlas.hpp"
#include "spiele/morvane/look/painted_sprites.hpp"

namespace morvane::look {

using engine_render::sheet::SpriteSheet;

namespace {

/// Turning vehicles in the order of their extra cells: Panzer, schwerer Panzer, Ernter.
constexpr std::array<std::uint8_t, 3> kTurningKinds{1, 5, 2};
/// The extra directions, in cell order.
constexpr std::array<std::uint32_t, 4> kExtraDirections{1, 3, 4, 7};

/// White pixels with an alpha that depends on the distance d from the centre (1 at the edge).
template <typename Alpha>
void paint_radial(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, Alpha alpha) {
    const std::uint32_t w = std::max(width, 1u);
    const std::uint32_t h = std::max(height, 1u);
    if (pixels.size() != static_cast<std::size_t>(w) * h * 4) {
        engine_core::panic("a gradient cell fills a buffer of exactly its own size");
    }
    for (std::uint32_t j = 0; j < h; ++j) {
        // Takes the pixel centre into the range -1 to 1; four rows give -0.75, -0.25, 0.25 and
        // 0.75. Width and height are normalised separately, so a cell that is not square gets an
        // ellipse.
        const float v = 2.0f * (static_cast<float>(j) + 0.5f) / static_cast<float>(h) - 1.0f;
        for (std::uint32_t i = 0; i < w; ++i) {
            const float u = 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(w) - 1.0f;
            const float d = std::sqrt(u * u + v * v);
            // Corners lie further out than 1, so the distance is capped there; both falloffs used
            // here reach 0 at that point.
            const float a = std::round(255.0f * alpha(std::min(d, 1.0f)));
            const std::size_t o = (static_cast<std::size_t>(j) * w + i) * 4;
            pixels[o] = 255;
            pixels[o + 1] = 255;
            pixels[o + 2] = 255;
            pixels[o + 3] = static_cast<std::uint8_t>(std::clamp(engine_core::saturating_cast<std::int32_t>(a), 0, 255));
        }
    }
}

}  // namespace

bool rotates(std::uint8_t unit_kind) {
    return unit_kind == 1 || unit_kind == 2 || unit_kind == 4 || unit_kind == 5 || unit_kind == 6;
}

void paint_soft_dot(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    paint_radial(pixels, width, height, [](float d) {
        // The squared falloff is steep: halfway out it leaves 0.25, an alpha of 64.
        const float k = 1.0f - d;
        return k * k;
    });
}

void paint_soft_shadow(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    paint_radial(pixels, width, height, [](float d) {
        // Full alpha up to d = 0.3, then a smoothstep down to 0 at the edge, with no visible kink
        // at either end. At d = 0.65, t is 0.5 and about half the alpha remains.
        const float t = std::min(std::max((d - 0.3f) / 0.7f, 0.0f), 1.0f);
        return 1.0f - t * t * (3.0f - 2.0f * t);
    });
}

std::uint32_t own_cell(std::uint32_t base, std::uint8_t owner, Thing thing, std::uint32_t direction) {
    // There are four painted colours, so owner 5 shares the cells of owner 1.
    const std::uint32_t p = owner % 4u;
    const std::uint8_t kind = thing.kind();
    switch (thing.tag()) {
        case Thing::Tag::Field:
            engine_core::panic(kFieldNeverPainted);
        case Thing::Tag::Building:
            return base + 16 * p + 7 + kind;
        case Thing::Tag::Unit:
            break;
    }
    const std::uint32_t d = direction % 8u;
    const bool turning = kind == 1 || kind == 2 || kind == 5;
    // Directions 0 and 6 use the unturned picture, as does any kind other than 1, 2 and 5.
    if (!turning || d == 0 || d == 6) return base + 16 * p + kind;
    // The group number must match the order of kTurningKinds, and e the order of kExtraDirections.
    const std::uint32_t g = kind == 1 ? 0 : kind == 5 ? 1 : 2;
    // Direction 5 falls through to the cell of direction 1, and 2 shares that of 4. Owner 1, kind
    // 5, direction 4 gives 66 + 12 + 4 + 2 = 84 after the base.
    std::uint32_t e = 0;
    if (d == 3) e = 1;
    if (d == 2 || d == 4) e = 2;
    if (d == 7) e = 3;
    return base + kTurningCells + 12 * p + 4 * g + e;
}

engine_core::Result<std::pair<SpriteSheet, std::uint32_t>> sheet(const engine_render::iso::IsoGrid& grid) {
    engine_render::atlas::TileAtlas atlas = engine_render::atlas::TileAtlas::create(grid);
    const std::uint32_t w = grid.cell_width();
    const std::uint32_t h = grid.cell_height();
    ENGINE_TRY_ASSIGN(SpriteSheet block, SpriteSheet::create(w, h, kBlockColumns, kBlockRows));
    // One scratch cell serves all the pictures. Its sides are raised to at least 1 just as the
    // painters do, because paint_radial panics on any other size.
    std::vector<std::uint8_t> work(static_cast<std::size_t>(std::max(w, 1u)) * std::max(h, 1u) * 4);
    for (std::uint32_t p = 0; p < 4; ++p) {
        const std::uint32_t colour = kPlayerColours[p];
        for (std::uint8_t k = 0; k < kUnitKinds; ++k) {
            paint(work, w, h, colour, Thing::unit(k), 0);
            ENGINE_TRY(block.paint_cell(16 * p + k, work));
        }
        // Buildings start seven cells after the player's first unit, so more than 7 unit kinds or
        // 9 building kinds would overwrite neighbouring cells.
        for (std::uint8_t k = 0; k < kBuildingKinds; ++k) {
            paint(work, w, h, colour, Thing::building(k), 0);
            ENGINE_TRY(block.paint_cell(16 * p + 7 + k, work));
        }
        for (std::uint32_t g = 0; g < kTurningKinds.size(); ++g) {
            for (std::uint32_t e = 0; e < kExtraDirections.size(); ++e) {
                paint(work, w, h, colour, Thing::unit(kTurningKinds[g]), kExtraDirections[e]);
                ENGINE_TRY(block.paint_cell(kTurningCells + 12 * p + 4 * g + e, work));
            }
        }
    }
    std::fill(work.begin(), work.end(), std::uint8_t{255});
    ENGINE_TRY(block.paint_cell(kWhiteCell, work));
    paint_soft_dot(work, w, h);
    ENGINE_TRY(block.paint_cell(kSoftDotCell, work));
    paint_soft_shadow(work, w, h);
    ENGINE_TRY(block.paint_cell(kSoftShadowCell, work));
    SpriteSheet combined = std::move(atlas.sheet);
    // The terrain cells come first, and base is where this block begins behind them.
    ENGINE_TRY_ASSIGN(std::uint32_t base, combined.append(block));
    return std::pair<SpriteSheet, std::uint32_t>{std::move(combined), base};
}

}  // namespace morvane::look
