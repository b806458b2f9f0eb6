/*
 * Paints one resource tile into a cleared RGBA8 cell: a speckled ground diamond in the bottom
 * rows, then a cluster of crystals over it. The variation comes from integer hashes seeded by
 * level and variant, so equal arguments give equal pixels. Crystals are collected in a list before
 * any is drawn, because they must be sorted by their foot: later pixels overwrite earlier ones and
 * nothing tests depth. Ground and crystals write through the same clipping lambda, so a shape may
 * reach past the cell.
 */
#include "spiele/morvane/look/crystals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/float_cast.hpp"
#include "engine/core/panic.hpp"
#include "spiele/morvane/look/look_hash.hpp"

namespace morvane::look {

namespace {

using engine_core::saturating_cast;

// One crystal in cell pixels, with y growing downwards: (bx, by) is the middle of its foot and the
// body rises to by - height. The colour is the base before lighting.
struct Crystal {
    float bx = 0.0f;
    float by = 0.0f;
    float half_width = 0.0f;
    float height = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// Clamps first and then drops the fraction, so 185.9 becomes 185 and a highlight above 255 stays
// at 255 instead of wrapping.
std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(saturating_cast<std::int32_t>(std::min(std::max(v, 0.0f), 255.0f)), 0, 255));
}

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

void paint_crystals(std::span<std::uint8_t> pixels, std::uint32_t cell_width, std::uint32_t cell_height,
                    std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t level, std::uint32_t variant) {
    const std::uint32_t cw = cell_width;
    const std::uint32_t ch = cell_height;
    // The byte offsets in store come from cw and ch alone, so a buffer of another size is refused
    // before anything is written.
    if (pixels.size() != static_cast<std::size_t>(cw) * ch * 4) {
        engine_core::panic("a crystal tile fills a buffer of exactly its cell's size");
    }
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
    const std::int64_t w = tile_width;
    const std::int64_t h = tile_height;
    const float wf = static_cast<float>(tile_width);
    const float hf = static_cast<float>(tile_height);
    const float lf = static_cast<float>(level);
    const float r0 = static_cast<float>(66 + 16 * level);
    const float g0 = static_cast<float>(150 + 28 * level);
    const float b0 = static_cast<float>(82 + 12 * level);
    const std::uint32_t seed = 16 * level + variant;
    // Top row of the ground: a 64-row cell with a 32-row tile gives 32. It is negative when the
    // tile is taller than the cell, and store then drops the rows above the edge.
    const std::int64_t e = static_cast<std::int64_t>(ch) - h;
    const float ef = static_cast<float>(e);

    auto store = [&](std::int64_t x, std::int64_t y, float r, float g, float b) {
        if (x < 0 || y < 0 || x >= cw || y >= ch) return;
        const std::size_t o = (static_cast<std::size_t>(y) * cw + static_cast<std::size_t>(x)) * 4;
        pixels[o] = channel(r);
        pixels[o + 1] = channel(g);
        pixels[o + 2] = channel(b);
        pixels[o + 3] = 255;
    };

    // Ground: a dark, speckled diamond in the crystal's hue.
    const std::uint32_t k0 = mix(seed ^ 0xfdb29d60u);
    for (std::int64_t r = 0; r < h; ++r) {
        for (std::int64_t c = 0; c < w; ++c) {
            // Tests pixel centres in doubled coordinates, which keeps the diamond exact in
            // integers. With w = 64 and h = 32, row 0 uses 64 * 31 = 1984 of the 2048 allowed, so
            // just columns 31 and 32 pass.
            if (w * std::llabs(2 * r + 1 - h) + h * std::llabs(2 * c + 1 - w) > w * h) continue;
            const std::uint32_t q =
                fin(mix(mix(k0 ^ static_cast<std::uint32_t>(c)) ^ static_cast<std::uint32_t>(r))) % 32u;
            const float k = 0.4f + 0.14f * static_cast<float>(q) / 31.0f;
            store(c, e + r, k * r0, (k + 0.06f) * g0, k * b0);
        }
    }

    // Crystals, placed inside the diamond and drawn from the back to the front.
    const std::uint32_t n = 10 + 4 * level;
    const std::uint32_t k1 = mix(seed ^ 0xfdb29dc5u);
    std::vector<Crystal> crystals;
    crystals.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // One hash feeds the whole crystal: f gives the position, while bits 16 to 27 of a give
        // width, height and tint, four bits each.
        const std::uint32_t a = mix_g(stir(k1 ^ i));
        const std::uint32_t f = fin(a);
        float p = (static_cast<float>(f % 256u) / 255.0f - 0.5f) * 0.84f;
        float q = (static_cast<float>((f >> 8) % 256u) / 255.0f - 0.5f) * 0.84f;
        const float sum = std::fabs(p) + std::fabs(q);
        // Pulls outlying feet inwards so they stay on the diamond. For p = q = 0.42 the sum 0.84
        // shrinks to 0.46, giving 0.23 each: a foot centred across and 0.46 of the half height
        // below the middle.
        if (sum > 0.46f) {
            p = p * (0.46f / sum);
            q = q * (0.46f / sum);
        }
        Crystal c;
        c.bx = wf / 2.0f + (p - q) * wf / 2.0f;
        c.by = ef + hf / 2.0f + (p + q) * hf / 2.0f;
        c.half_width = (0.18f + 0.16f * static_cast<float>((a >> 16) % 16u) / 15.0f) * hf;
        c.height = (0.6f + 1.1f * static_cast<float>((a >> 20) % 16u) / 15.0f) * (0.34f + 0.2f * lf) * hf;
        const float d = static_cast<float>((a >> 24) % 16u) / 15.0f - 0.5f;
        c.r = r0 + 10.0f * d;
        c.g = g0 + 8.0f * d;
        c.b = b0 + 40.0f * d;
        crystals.push_back(c);
    }
    // A smaller by lies further back and must be drawn first. The stable sort keeps ties in
    // creation order, so the picture does not depend on the sort's internals.
    std::stable_sort(crystals.begin(), crystals.end(), [](const Crystal& x, const Crystal& y) { return x.by < y.by; });

    for (const Crystal& c : crystals) {
        const std::int64_t first_row = std::max<std::int64_t>(saturating_cast<std::int64_t>(std::floor(std::max(c.by - c.height, 0.0f))), 0);
        const std::int64_t last_row = std::min<std::int64_t>(saturating_cast<std::int64_t>(std::ceil(c.by)), static_cast<std::int64_t>(ch) - 1);
        for (std::int64_t y = first_row; y <= last_row; ++y) {
            const float yf = static_cast<float>(y);
            if (!(yf <= c.by)) continue;
            const float t = clampf((c.by - yf) / c.height, 0.0f, 1.0f);
            // t is 0 at the foot and 1 at the tip. The width grows from 0.62 to its full value at
            // t = 0.32, where both branches meet at 1, then tapers to 0.05.
            const float profile = t < 0.32f ? 0.62f + 0.38f * t / 0.32f : 1.0f - 0.95f * (t - 0.32f) / 0.68f;
            const float hw = std::max(profile * c.half_width, 0.0f);
            if (hw < 0.5f) continue;
            const std::int64_t first_col = std::max<std::int64_t>(saturating_cast<std::int64_t>(std::floor(c.bx - hw)), 0);
            const std::int64_t last_col = std::min<std::int64_t>(saturating_cast<std::int64_t>(std::ceil(c.bx + hw)), static_cast<std::int64_t>(cw) - 1);
            for (std::int64_t x = first_col; x <= last_col; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - c.bx;
                if (!(std::fabs(dx) <= hw)) continue;
                // Three vertical facets: a lit left one, the brightest in the middle and a dark
                // right one.
                const float side = dx < -0.15f * hw ? 1.06f : dx > 0.15f * hw ? 0.58f : 1.26f;
                const float rim = hw > 1.0f && hw - std::fabs(dx) <= 1.0f ? 0.66f : 1.0f;
                // With a middle facet at t = 0.5 this is 1.26 * 0.98 = 1.235, so a green of 150
                // becomes 185.
                const float light = rim * side * (0.8f + 0.36f * t);
                const float streak = t > 0.62f && std::fabs(dx) < 0.3f * hw ? 150.0f * (t - 0.62f) / 0.38f : 0.0f;
                store(x, y, c.r * light + 0.85f * streak, c.g * light + streak, c.b * light + streak);
            }
        }
    }
}

}  // namespace morvane::look
