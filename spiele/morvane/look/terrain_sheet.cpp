/*
 * Paints the terrain sprite sheet and picks, for a map tile, the cell of that sheet to draw. The
 * sheet holds a repeating 8 by 8 block of ground tiles per kind, then blended edge cells, then
 * crystal cells. Colours come from noise and waves that repeat after 8 tiles, so neighbouring
 * ground cells join without a seam. The painting loops and the lookup functions share one cell
 * numbering, so a change on one side needs the same change on the other. MorvaneTerrainCells
 * combines the lookup with the sheet index, which depends on whether baked sheets are available.
 */
#include "spiele/morvane/look/terrain_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "engine/core/float_cast.hpp"
#include "spiele/morvane/look/baked_sheets.hpp"
#include "spiele/morvane/look/crystals.hpp"
#include "spiele/morvane/look/look_hash.hpp"

namespace morvane::look {

using engine_core::saturating_cast;
using engine_render::sheet::SpriteSheet;

namespace {

// The 6 in edge_cell is this number less one, and kGround needs one row per kind, so they change
// together.
constexpr std::uint8_t kKinds = 7;
constexpr std::uint32_t kMaxSheetEdge = 2048;

// The colour of a kind before noise, how far noise shifts it, and its rank: the higher-ranked of
// two adjoining kinds reaches into the other's tile.
struct GroundLook {
    std::array<float, 3> base;
    float amplitude;
    std::uint8_t priority;
};

// Indexed by ground kind. The priorities are all distinct; two kinds with equal rank would get no
// blended edge between them.
constexpr std::array<GroundLook, kKinds> kGround{{
    {{108.0f, 90.0f, 62.0f}, 9.0f, 0},
    {{202.0f, 182.0f, 126.0f}, 7.0f, 3},
    {{128.0f, 126.0f, 120.0f}, 9.0f, 1},
    {{94.0f, 86.0f, 78.0f}, 8.0f, 5},
    {{40.0f, 78.0f, 134.0f}, 6.0f, 6},
    {{64.0f, 112.0f, 66.0f}, 9.0f, 2},
    {{62.0f, 62.0f, 68.0f}, 5.0f, 4},
}};

// Holds 0 to 15 once each, so a blend weight turns into an even share of pixels in each 4 by 4
// block.
constexpr std::array<std::array<std::uint8_t, 4>, 4> kDither{{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

/// x mod 8 for floats, a negative remainder taken plus 8.
float wrap8(float x) {
    // fmod keeps the sign of its input: -0.5 stays -0.5 and becomes 7.5 below.
    float f = std::fmod(x, 8.0f);
    if (f < 0.0f) f = f + 8.0f;
    return f;
}

// Needs a period above zero. The % operator follows the sign of i, so wrap(-1, 16) corrects -1 to
// 15.
std::int64_t wrap(std::int64_t i, std::int64_t period) {
    const std::int64_t r = i % period;
    return r < 0 ? r + period : r;
}

// Does no bounds check; callers make sure that the tile lies on the map.
std::uint8_t ground_at(const Terrain& map, std::uint32_t column, std::uint32_t row) {
    return static_cast<std::uint8_t>(map.ground()[static_cast<std::size_t>(row) * map.width() + column]);
}

// Unknown kinds rank 0, the lowest, so they never win as a neighbour.
std::uint8_t priority(std::uint8_t kind) { return kind < kKinds ? kGround[kind].priority : 0; }

/// The edge cell of own kind `c` towards neighbour kind `n` on side `s`.
std::uint32_t edge_cell(std::uint32_t c, std::uint32_t n, std::uint32_t s) {
    // Skips the own kind, leaving six slots per kind: c = 2, n = 5 gives m = 4, and side 1 lands
    // at offset 4 * 16 + 1 = 65. n must differ from c, otherwise the slot of another pair is hit.
    const std::uint32_t m = n < c ? n : n - 1;
    return kFirstEdgeCell + 4 * (6 * c + m) + s;
}

// Painted pixels become opaque; those never stored keep the zero alpha of the cleared buffer.
void store(std::vector<std::uint8_t>& buffer, std::size_t pixel, const std::array<float, 3>& rgb) {
    for (std::size_t ch = 0; ch < 3; ++ch) {
        buffer[pixel * 4 + ch] =
            static_cast<std::uint8_t>(std::clamp(saturating_cast<std::int32_t>(clampf(rgb[ch], 0.0f, 255.0f)), 0, 255));
    }
    buffer[pixel * 4 + 3] = 255;
}

/// Calls `paint(x, y, u, v)` for every pixel of the cell's ground diamond.
template <typename Paint>
void for_diamond(std::uint32_t w, std::uint32_t h, std::uint32_t ch, Paint paint) {
    if (w == 0 || h == 0) return;
    // The diamond fills the bottom h rows of the cell, so ch must be at least h.
    const std::uint32_t e = ch - h;
    const float half_w = static_cast<float>(w) / 2.0f;
    const float half_h = static_cast<float>(h) / 2.0f;
    const std::int64_t wi = w, hi = h;
    for (std::uint32_t y = e; y < ch; ++y) {
        const std::int64_t dy = y - e;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::int64_t xi = x;
            // Tests the pixel centre in doubled integer coordinates, which avoids rounding at the
            // rim; 64 bits keep the products from overflowing.
            if (std::llabs(2 * xi + 1 - wi) * hi + std::llabs(2 * dy + 1 - hi) * wi > wi * hi) continue;
            const float px = (static_cast<float>(x) + 0.5f - half_w) / half_w;
            const float py = (static_cast<float>(dy) + 0.5f - half_h) / half_h;
            // Turns screen offsets into tile offsets from the tile centre, each within -0.5 to
            // 0.5. The right corner is near (0.5, -0.5), the bottom corner near (0.5, 0.5).
            paint(x, y, (py + px) / 2.0f, (py - px) / 2.0f);
        }
    }
}

}  // namespace

// Blends hashed values at the four surrounding lattice corners, giving 0 to 1. The lattice has
// `scale` steps per tile and wraps after 8 tiles: at scale 2, a = -0.25 lies halfway between
// corners 15 and 0 of 16.
float periodic_noise(float a, float b, std::int32_t scale, std::uint32_t seed) {
    const float s = static_cast<float>(scale);
    const std::int32_t ia = saturating_cast<std::int32_t>(std::floor(s * a));
    const std::int32_t ib = saturating_cast<std::int32_t>(std::floor(s * b));
    // The clamp keeps the fraction usable even when the cast above has saturated.
    const float fa = clampf(s * a - static_cast<float>(ia), 0.0f, 1.0f);
    const float fb = clampf(s * b - static_cast<float>(ib), 0.0f, 1.0f);
    const float ua = fa * fa * (3.0f - 2.0f * fa);
    const float ub = fb * fb * (3.0f - 2.0f * fb);
    const std::uint32_t hs = mix(seed ^ 0x811C9DC5u);
    // A scale below one has no lattice to repeat on; one step then stands for the period.
    const std::int64_t period = std::max<std::int64_t>(8 * static_cast<std::int64_t>(scale), 1);
    const auto a0 = static_cast<std::uint32_t>(wrap(ia, period));
    // Widened before adding one, so the largest 32-bit index cannot overflow.
    const auto a1 = static_cast<std::uint32_t>(wrap(static_cast<std::int64_t>(ia) + 1, period));
    const auto b0 = static_cast<std::uint32_t>(wrap(ib, period));
    const auto b1 = static_cast<std::uint32_t>(wrap(static_cast<std::int64_t>(ib) + 1, period));
    auto corner = [hs](std::uint32_t ai, std::uint32_t bj) {
        const std::uint32_t h = mix(mix(ai ^ hs) ^ bj);
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
    };
    const float c00 = corner(a0, b0);
    const float c10 = corner(a1, b0);
    const float c01 = corner(a0, b1);
    const float c11 = corner(a1, b1);
    const float r0 = c00 + ua * (c10 - c00);
    const float r1 = c01 + ua * (c11 - c01);
    return r0 + ub * (r1 - r0);
}

std::array<float, 3> ground_rgb(std::uint8_t kind, float a, float b) {
    const GroundLook& look = kGround[kind < kKinds ? kind : 0];
    const std::uint32_t k32 = kind;
    // The weights add up to 1, so the sum stays a 0 to 1 value; the different seeds keep the
    // layers from echoing each other.
    float n = 0.72f * periodic_noise(a, b, 1, k32 + 0x7E550000u) + 0.23f * periodic_noise(a, b, 2, k32 ^ 0xE06279B9u) +
              0.05f * periodic_noise(a, b, 4, k32 ^ 0xFBBECA6Bu);
    n = clampf(n, 0.0f, 1.0f);
    // Smoothing pushes values away from the middle, and the result spans -1.12 to 1.12. With
    // amplitude 9 a channel moves by about 10 at most.
    const float k = 2.24f * (n * n * (3.0f - 2.0f * n) - 0.5f);
    std::array<float, 3> c{look.base[0] + look.amplitude * k, look.base[1] + look.amplitude * k,
                           look.base[2] + look.amplitude * k};
    if (kind == 1) {
        const float f = wrap8(a + 2.0f * b);
        // Two whole waves fit into 8 units, so the stripes meet where the pattern repeats; the
        // three waves of kind 4 do likewise.
        const float w = std::sin(f * 6.2831855f * 2.0f * 0.125f);
        c[0] = c[0] + 5.0f * w;
        c[1] = c[1] + 5.0f * w;
        c[2] = c[2] + 3.0f * w;
    } else if (kind == 4) {
        const float f = wrap8(a + b);
        const float w = std::sin(f * 6.2831855f * 3.0f * 0.125f);
        // Only the crests are lightened, fading in from zero at 0.6 to the full amount at 1.
        if (w > 0.6f) {
            const float x = (w - 0.6f) / 0.4f;
            c[0] = c[0] + 16.0f * x;
            c[1] = c[1] + 22.0f * x;
            c[2] = c[2] + 26.0f * x;
        }
    } else if (kind == 0 || kind == 5) {
        // The higher threshold gives kind 0 fewer and smaller patches than kind 5, and its green
        // is weaker.
        const float t = kind == 0 ? 0.82f : 0.6f;
        const float green = kind == 0 ? 13.0f : 28.0f;
        const float q = periodic_noise(a, b, 5, k32 | 0x6C615678u);
        if (q > t) {
            const float d = (q - t) / (1.0f - t);
            c[0] = c[0] + 2.0f * d;
            c[1] = c[1] + green * d;
            c[2] = c[2] + 4.0f * d;
        }
    }
    return c;
}

engine_core::Result<SpriteSheet> terrain_sheet(const engine_render::iso::IsoGrid& grid) {
    const std::uint32_t w = grid.tile_width;
    const std::uint32_t h = grid.tile_height;
    const std::uint32_t ch = grid.cell_height();
    // Multiplied in 64 bits so that a huge tile size cannot wrap round and pass the check.
    if (static_cast<std::uint64_t>(kTerrainColumns) * w > kMaxSheetEdge ||
        static_cast<std::uint64_t>(kTerrainRows) * ch > kMaxSheetEdge) {
        return engine_core::EngineError(engine_core::ErrorCode::InvalidDimensions,
                                        fmt::format("a terrain sheet of {}x{} cells of {}x{} passes the {} pixel edge",
                                                    kTerrainColumns, kTerrainRows, w, ch, kMaxSheetEdge))
            .with_hint("choose a smaller tile size");
    }
    ENGINE_TRY_ASSIGN(SpriteSheet sheet, SpriteSheet::create(w, ch, kTerrainColumns, kTerrainRows));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(w) * ch * 4);
    auto flush = [&](std::uint32_t cell) -> engine_core::Result<void> {
        ENGINE_TRY(sheet.paint_cell(cell, buffer));
        // for_diamond leaves pixels outside the diamond untouched, so without this the previous
        // cell would show through.
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        return {};
    };
    for (std::uint8_t k = 0; k < kKinds; ++k) {
        for (std::uint32_t vy = 0; vy < 8; ++vy) {
            for (std::uint32_t vx = 0; vx < 8; ++vx) {
                for_diamond(w, h, ch, [&](std::uint32_t x, std::uint32_t y, float u, float v) {
                    // The offset by vx and vy makes each cell a different part of the 8 by 8
                    // pattern, continuing its neighbour's.
                    store(buffer, static_cast<std::size_t>(y) * w + x,
                          ground_rgb(k, u + static_cast<float>(vx), v + static_cast<float>(vy)));
                });
                ENGINE_TRY(flush(static_cast<std::uint32_t>(k) * 64 + vy * 8 + vx));
            }
        }
    }
    for (std::uint8_t c = 0; c < kKinds; ++c) {
        for (std::uint8_t n = 0; n < kKinds; ++n) {
            if (n == c) continue;
            for (std::uint32_t s = 0; s < 4; ++s) {
                for_diamond(w, h, ch, [&](std::uint32_t x, std::uint32_t y, float u, float v) {
                    // r runs from 0 at the far side to 1 at side s. The side order must match
                    // `sides` in dominant_neighbour.
                    const float r = s == 0 ? u + 0.5f : s == 1 ? v + 0.5f : s == 2 ? 0.5f - u : 0.5f - v;
                    const float t = clampf(2.0f * (r - 0.5f), 0.0f, 1.0f);
                    const float weight = t * t * (3.0f - 2.0f * t);
                    // Thresholds run from 0.03125 to 0.96875, so weight 0 never shows the
                    // neighbour and weight 1 always does. At r = 0.75 the weight is 0.5, and 8 of
                    // 16 pixels take the neighbour's colour.
                    const float threshold = (static_cast<float>(kDither[y % 4][x % 4]) + 0.5f) * 0.0625f;
                    store(buffer, static_cast<std::size_t>(y) * w + x, ground_rgb(weight > threshold ? n : c, u, v));
                });
                ENGINE_TRY(flush(edge_cell(c, n, s)));
            }
        }
    }
    for (std::uint32_t l = 0; l < 4; ++l) {
        for (std::uint32_t v = 0; v < 3; ++v) {
            paint_crystals(buffer, w, ch, w, h, l, v);
            ENGINE_TRY(flush(kFirstCrystalCell + 3 * l + v));
        }
    }
    return sheet;
}

// Returns the highest-ranked adjoining kind that outranks `kind`, with its side, or nothing. Only
// the lower-ranked tile of a pair thus gets the edge, and a tile shows one edge even if several
// neighbours outrank it.
std::optional<std::pair<std::uint8_t, std::uint8_t>> dominant_neighbour(const Terrain& map, std::uint32_t column,
                                                                        std::uint32_t row, std::uint8_t kind) {
    const std::int64_t x = column, y = row;
    const std::array<std::pair<std::int64_t, std::int64_t>, 4> sides{{{x + 1, y}, {x, y + 1}, {x - 1, y}, {x, y - 1}}};
    std::optional<std::pair<std::uint8_t, std::uint8_t>> best;
    for (std::uint8_t s = 0; s < 4; ++s) {
        const auto [nx, ny] = sides[s];
        if (nx < 0 || ny < 0 || nx >= map.width() || ny >= map.height()) continue;
        const std::uint8_t n = ground_at(map, static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny));
        if (priority(n) <= priority(kind)) continue;
        // Strictly greater, so among equal neighbours the first side in the list wins.
        if (!best || priority(n) > priority(best->first)) best = std::pair<std::uint8_t, std::uint8_t>{n, s};
    }
    return best;
}

std::uint32_t terrain_ground_cell(const Terrain& map, std::uint32_t column, std::uint32_t row, std::uint8_t kind) {
    const auto neighbour = dominant_neighbour(map, column, row, kind);
    // Without an edge the position modulo 8 picks the cell: kind 2 at column 13, row 10 gives 128
    // + 16 + 5 = 149. Unknown kinds also end here, folded into range, because edge_cell has no
    // slots for them.
    if (!neighbour || kind >= kKinds) return static_cast<std::uint32_t>(kind % kKinds) * 64 + (row % 8) * 8 + column % 8;
    return edge_cell(kind, neighbour->first, neighbour->second);
}

// The sheet has crystal cells for levels 0 to 3 with three variants each, so a higher level would
// point past them.
std::uint32_t terrain_morvane_cell(std::uint32_t column, std::uint32_t row, std::uint8_t level) {
    return kFirstCrystalCell + 3u * level + field_variant(column, row);
}

std::uint8_t terrain_sheet_index() { return baked_available() ? 9 : 1; }

std::pair<std::uint32_t, std::uint8_t> MorvaneTerrainCells::ground_cell(const Terrain& terrain, std::uint32_t column,
                                                                        std::uint32_t row, std::uint8_t ground) const {
    return {terrain_ground_cell(terrain, column, row, ground), terrain_sheet_index()};
}

std::pair<std::uint32_t, std::uint8_t> MorvaneTerrainCells::morvane_cell(const Terrain& terrain, std::uint32_t column,
                                                                         std::uint32_t row, std::uint8_t level) const {
    // With baked sheets the tile shows just its ground and `level` plays no part, as the field is
    // drawn as separate quads. Off the map, kind 0 stands in so that ground_at is not read out of
    // range.
    if (baked_available()) {
        const bool on_map = column < terrain.width() && row < terrain.height();
        const std::uint8_t g = on_map ? ground_at(terrain, column, row) : 0;
        return {terrain_ground_cell(terrain, column, row, g), terrain_sheet_index()};
    }
    return {terrain_morvane_cell(column, row, level), terrain_sheet_index()};
}

}  // namespace morvane::look
