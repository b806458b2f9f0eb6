/*
 * Paints 48 atlas cells pixel by pixel with integer arithmetic and stores them in one sprite
 * sheet. TileAtlas::create derives the cell geometry, then for each cell clears one shared buffer,
 * lets the Painter method for that index range fill it, and copies it into the sheet. Texture
 * comes from hashes keyed by cell number and pixel position, with no generator state, so pixels
 * could be painted in any order. Shapes are tested at pixel centres in doubled coordinates, which
 * keeps half pixels whole. The remaining functions look up cells in the finished sheet or serve
 * the painters and map code.
 */
#include "engine/render/atlas.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/core/panic.hpp"

namespace engine_render::atlas {

using engine_core::grid::GridKind;

namespace {

using u32 = std::uint32_t;
using i64 = std::int64_t;

// Hash primitives, all wrapping on 32 bits.
u32 F(u32 x) { return x * 16777619u; }
u32 G(u32 x) { return (x ^ (x >> 15)) * 625341585u; }
// Folds the high half into the low half, because callers reduce the result with small moduli that
// would otherwise depend mostly on the low bits.
u32 fin(u32 x) { return x ^ (x >> 16); }
u32 S(u32 c, u32 a) { return G(F(c ^ a)); }
// Mixes u in before v, so (1, 2) and (2, 1) hash differently. Callers that need raw upper bits use
// P directly; the others use N.
u32 P(u32 z, u32 u, u32 v) { return G(F(v ^ G(F(u ^ z)))); }
u32 N(u32 z, u32 u, u32 v) { return fin(P(z, u, v)); }
u32 F1(u32 x) { return F(x) ^ (F(x) >> 15); }

u32 U(i64 v) { return static_cast<u32>(v); }
// Remainder in 0 to m - 1 for positive m. The built-in % keeps the sign of a, so -3 % 8 is -3,
// while pmod(-3, 8) is 5 and patterns continue evenly across zero.
i64 pmod(i64 a, i64 m) {
    const i64 r = a % m;
    return r < 0 ? r + m : r;
}
std::uint8_t clamp8(i64 v) { return static_cast<std::uint8_t>(std::clamp<i64>(v, 0, 255)); }

// Channels are wide and signed so that shading sums may pass below 0 or above 255 until clamp8
// narrows them.
struct Rgb {
    i64 r, g, b;
};

// Indexed by n / 4, as is kNoise, while kVariant is indexed by n % 4: seven grounds with four
// variants fill cells 0 to 27.
constexpr Rgb kGround[7] = {{108, 84, 52}, {198, 176, 112}, {126, 124, 118}, {84, 76, 70},
                            {40, 74, 130},  {46, 100, 54},   {58, 58, 64}};
constexpr i64 kNoise[7] = {10, 7, 9, 6, 4, 7, 6};
constexpr i64 kVariant[4] = {-6, 2, 6, -3};
constexpr Rgb kPlayer[4] = {{230, 70, 60}, {70, 130, 230}, {240, 200, 60}, {120, 220, 120}};
// Radii are percentages of the explosion's box size and are compared with doubled distances, so
// 100 reaches half the box size from the centre.
struct Blast {
    i64 inner, outer;
    Rgb colour;
};
constexpr Blast kBlast[3] = {{0, 55, {255, 236, 170}}, {30, 78, {250, 150, 40}}, {58, 100, {150, 66, 34}}};

/// Whether (l, y) lies inside a W x H tile outline of `kind`; y counts from the outline's top.
bool inside(GridKind kind, i64 l, i64 y, i64 W, i64 H) {
    switch (kind) {
        case GridKind::Iso:
            // Diamond test scaled by W * H to avoid division. For W = 4, H = 2, pixel (0, 0) gives
            // 2 * 3 + 4 * 1 = 10 > 8 and is outside; pixel (1, 0) gives 2 * 1 + 4 * 1 = 6 and is
            // inside.
            return H * std::llabs(2 * l + 1 - W) + W * std::llabs(2 * y + 1 - H) <= W * H;
        case GridKind::Ortho:
            // Only y is tested, so the caller must keep l within the width itself.
            return 0 <= y && y < H;
        case GridKind::Hex:
        default: {
            const i64 X = 2 * l + 1;
            const i64 Y = 2 * y + 1;
            // The upper slanted edges are strict and the lower ones inclusive, so a pixel centre
            // lying exactly on an edge shared by two hexes belongs to one of them, not both.
            return H * X + 2 * W * Y > W * H && H * (2 * W - X) + 2 * W * Y > W * H &&
                   H * X + 2 * W * (2 * H - Y) >= W * H && H * (2 * W - X) + 2 * W * (2 * H - Y) >= W * H;
        }
    }
}

// Holds the geometry and the RGBA buffer of the cell being painted. Cliff tops start at row `top`,
// ground `half` rows lower. `top` can be negative when the cell is short, hence the loops start at
// max(top, 0).
struct Painter {
    GridKind kind;
    i64 w, h, half, cell_h, top, c8;
    std::vector<std::uint8_t> buffer;

    // Does no bounds check: l must be in 0 to w - 1 and k in 0 to cell_h - 1. Pixels that are
    // never put keep the alpha of 0 left by the clearing in create.
    void put(i64 l, i64 k, i64 r, i64 g, i64 b) {
        const std::size_t at = static_cast<std::size_t>((k * w + l) * 4);
        buffer[at] = clamp8(r);
        buffer[at + 1] = clamp8(g);
        buffer[at + 2] = clamp8(b);
        buffer[at + 3] = 255;
    }

    struct Segment {
        i64 ax, ay, bx, by;
    };

    // Builds three bent lines of two joined segments each, with all points inside the w x h
    // rectangle. The key is q rather than the cell number, so the four variants of a ground share
    // their cracks.
    std::array<Segment, 6> cracks(u32 q) const {
        const u32 f = F(q ^ 0x10199d02u);
        const u32 s0 = f ^ (f >> 15);
        const u32 t0 = s0 * 625341585u;
        // The multiplier is 625341585 * 16777619 wrapped to 32 bits, so y equals F(t0) and
        // starts[0] equals F1(t0 ^ 0), matching the other two. b1 below uses the same shortcut;
        // changing either hash multiplier means changing this product too.
        const u32 y = s0 * 1042284611u;
        const u32 starts[3] = {y ^ (y >> 15), F1(t0 ^ 1u), F1(t0 ^ 2u)};
        std::array<Segment, 6> out{};
        for (int i = 0; i < 3; ++i) {
            const u32 Z = starts[i];
            const u32 u = Z * 625341585u;
            const u32 b1 = G(Z * 1042284611u);
            const u32 b2 = G(F(u ^ 1u));
            const u32 b3 = G(F(u ^ 2u));
            const auto pt = [&](u32 b) { return std::pair<i64, i64>{fin(b) % U(w), (b >> 16) % U(h)}; };
            auto p1 = pt(b1), p2 = pt(b2), p3 = pt(b3);
            out[2 * i] = {p1.first, p1.second, p2.first, p2.second};
            out[2 * i + 1] = {p2.first, p2.second, p3.first, p3.second};
        }
        return out;
    }

    void ground(u32 n) {
        const u32 q = n / 4;
        const u32 v = n % 4;
        // Only KF depends on the full cell number, so fine grain differs between variants while
        // coarse patches and ground features stay the same.
        const u32 KF = S(n, 0x1f2be47cu), KC = S(q, 0x10199dc5u), KR = S(q, 0x1019caccu), KT = S(q, 0x1019ec2au);
        const u32 KE = G(q * 16777619u + 0xe8e0b7b0u);
        const i64 A = kNoise[q];
        const Rgb base = kGround[q];
        const auto crack_segments = cracks(q);
        const i64 crack_r = std::max<i64>(w / 48, 1);
        for (i64 k = std::max<i64>(top, 0); k < cell_h; ++k) {
            const i64 d = k - top;
            // The outline's last row is top + half + h - 1, which equals cell_h - 1, so the ground
            // rests on the bottom of the cell.
            if (d < half) continue;
            const i64 t = d - half;
            for (i64 l = 0; l < w; ++l) {
                if (!inside(kind, l, t, w, h)) continue;
                // X is a brightness offset added to all three channels: coarse blocks of c8 pixels
                // give -2A to 2A and single pixels -3 to 3. For ground 0 with A = 10 that is -23
                // to 23.
                i64 X = A * (static_cast<i64>(N(KC, U(l / c8), U(t / c8)) % 5) - 2) +
                        3 * static_cast<i64>(N(KF, U(l), U(t)) % 3) - 3;
                i64 er = 0, eg = 0, eb = 0;
                switch (q) {
                    case 0: {
                        for (const auto& s : crack_segments) {
                            if (seg_dist2(static_cast<std::int32_t>(l), static_cast<std::int32_t>(t),
                                          static_cast<std::int32_t>(s.ax), static_cast<std::int32_t>(s.ay),
                                          static_cast<std::int32_t>(s.bx), static_cast<std::int32_t>(s.by)) <=
                                crack_r * crack_r) {
                                X -= 20;
                                // Stopping at the first hit keeps crossing cracks from darkening a
                                // pixel twice.
                                break;
                            }
                        }
                        if (N(KE, U(l), U(t)) % 53 < 2) {
                            er += 4;
                            eg += 22;
                        }
                        break;
                    }
                    case 1: {
                        const i64 b9 = std::max<i64>(w / 5, 3);
                        const i64 p = 2 * std::max<i64>(h / 3, 3);
                        // |a| rises and falls across 2 * b9 columns, which bends the stripes into
                        // a zigzag; 2 * t makes them descend one row per two columns. As r1 grows
                        // with t, the dark band near p - 2 lies directly above the light one.
                        const i64 a = pmod(l, 2 * b9) - b9;
                        const i64 r1 = pmod(std::llabs(a) + 2 * t - b9 / 2, p);
                        if (r1 < 2) X += 7;
                        else if (r1 >= p - 2) X -= 6;
                        break;
                    }
                    case 2: {
                        const i64 b8 = std::max<i64>(w / 6, 3);
                        const i64 bx = l / b8, by = t / b8;
                        const u32 u = P(KR, U(bx), U(by));
                        const u32 f = fin(u);
                        // Two of three hash remainders place a spot in the block. A pixel tests
                        // only its own block's spot, so spots are cut off at block borders. The
                        // factor 4 on dy makes them twice as wide as high.
                        if (f % 3 != 0) {
                            const i64 cx = bx * b8 + static_cast<i64>(f % U(b8));
                            const i64 cy = by * b8 + static_cast<i64>((f >> 8) % U(b8));
                            const i64 rho = b8 / 2 + static_cast<i64>((u >> 16) & 1u);
                            const i64 dx = l - cx, dy = t - cy;
                            if (dx * dx + 4 * dy * dy <= rho * rho) X += dy < 0 ? 16 : -14;
                        }
                        break;
                    }
                    case 3: {
                        // With h = 32 the bands repeat every 8 rows: two dark, one light, five
                        // unchanged.
                        const i64 r3 = pmod(t, std::max<i64>(h / 4, 3));
                        if (r3 < 2) X -= 12;
                        else if (r3 == 2) X += 8;
                        break;
                    }
                    case 4: {
                        const i64 b6 = std::max<i64>(w / 4, 3);
                        const i64 p = 2 * std::max<i64>(h / 3, 3);
                        const bool crest = pmod(std::llabs(pmod(l, 2 * b6) - b6) + 2 * t - b6 / 2, p) < 2;
                        const i64 ty = t - 2 * h / 5, lx = l - 2 * w / 5;
                        // An ellipse reaching w / 2 sideways and w / 4 up and down, centred above
                        // and left of the middle. Crests inside it get the strongest lift.
                        const bool highlight = 16 * ty * ty + 4 * lx * lx < w * w;
                        if (crest && highlight) er = 46, eg = 56, eb = 60;
                        else if (highlight) er = 28, eg = 32, eb = 32;
                        else if (crest) er = 18, eg = 24, eb = 28;
                        break;
                    }
                    case 5: {
                        const u32 z = P(KT, U(l), U(t));
                        if (fin(z) % 9 < 3) {
                            eg += 13 + 4 * static_cast<i64>((fin(z) >> 8) % 3);
                            er += 3;
                        }
                        break;
                    }
                    case 6: {
                        const i64 rut = std::max<i64>(h / 16, 1);
                        if (std::llabs(t - 2 * h / 5) <= rut || std::llabs(t - 3 * h / 5) <= rut) X -= 14;
                        // Independent of the rut test above, so both can apply: with h = 32, row
                        // 17 touches the lower rut and the centre line and a dash there nets -14 +
                        // 18 = 4.
                        if (std::llabs(t - h / 2) <= std::max<i64>(h / 24, 1) &&
                            pmod(l, std::max<i64>(w / 8, 3)) < std::max<i64>(w / 16, 2)) {
                            X += 18;
                        }
                        break;
                    }
                    default:
                        break;
                }
                // The left side measures how far the pixel lies above the lower edges of the
                // inscribed diamond. For Iso this darkens a thin rim; for other kinds it is
                // negative beyond the diamond, so the lower corners darken as well.
                const i64 R = (2 * t >= h && w * (2 * h - 2 * t - 1) - h * std::llabs(2 * l + 1 - w) < (w * h) / 12)
                                  ? -10
                                  : 0;
                // Percentage that falls from top to bottom: with h = 32, row 0 gets 106 and row 31
                // gets 106 - 16 * 96 / 100 = 91.
                const i64 shade = 106 - (16 * (100 * t / h)) / 100;
                const i64 V = kVariant[v];
                put(l, k, base.r * shade / 100 + er + X + R + V, base.g * shade / 100 + eg + X + R + V,
                    base.b * shade / 100 + eb + X + R + V);
            }
        }
    }

    // Fills a lattice of ao-sized blocks with small faceted diamonds, denser and brighter as c
    // goes from 0 to 3.
    void crystal(u32 c) {
        const i64 ao = w < 48 ? 2 : w / 16;
        const u32 KP = S(c, 0x811c9dc5u);
        const u32 KB = G(c * 16777619u + 0x2ba1151cu);
        const i64 ci = c;
        for (i64 k = std::max<i64>(top, 0); k < cell_h; ++k) {
            const i64 d = k - top;
            if (d < half) continue;
            const i64 t = d - half;
            for (i64 l = 0; l < w; ++l) {
                if (!inside(kind, l, t, w, h)) continue;
                const i64 bx = l / ao, by = t / ao;
                // The key does not contain c, so a block filled at one level stays filled at the
                // next. Level 0 keeps hash values 0 and 1 of 8, level 3 keeps all eight.
                if (static_cast<i64>(N(0xd91a9849u, U(bx), U(by)) & 7u) >= 2 * ci + 2) continue;
                const i64 cx = pmod(l, ao), cy = pmod(t, ao);
                const i64 a = std::llabs(2 * cx + 1 - ao), b = std::llabs(2 * cy + 1 - ao);
                if (a + b > ao) continue;
                const i64 sigma = (2 * cx + 1 - ao) + (2 * cy + 1 - ao);
                // The two diagonals split each diamond into four facets, lit from the upper left:
                // left 30, top 18, bottom -12, right -24.
                const i64 f = sigma < 0 ? (cx < cy ? 30 : 18) : (cx > cy ? -24 : -12);
                i64 edge = 0;
                if (2 * cy + 1 < ao && std::llabs(sigma) < 2) edge = 44;
                else if (2 * cy + 1 >= ao && sigma == 0) edge = 18;
                const i64 D = 16 * (ao - a + b >= 2 ? 1 : 0) + 6 * static_cast<i64>(N(KP, U(l), U(t)) % 5) + edge;
                const i64 tau = static_cast<i64>(N(KB, U(bx), U(by)) % 7);
                const i64 half_f = f >= 0 ? f / 2 : -((-f + 1) / 2);  // floor(f / 2)
                put(l, k, 22 * ci + f + D - tau + 51, std::min<i64>(26 * ci + 134 + D + half_f, 255),
                    12 * ci + f + D + tau + 51);
            }
        }
    }

    // The bits of s select the look: 1 draws the right face, 2 the left face, and 4 darkens the
    // top. For example, s = 6 is a dark top with only a left face.
    void cliff(u32 s) {
        const u32 KS = S(s, 0x40039dc5u), KFACE = S(s, 0x7b729dc5u);
        for (i64 k = std::max<i64>(top, 0); k < cell_h; ++k) {
            const i64 d = k - top;
            for (i64 l = 0; l < w; ++l) {
                if (d < h && inside(kind, l, d, w, h)) {
                    const i64 u = 9 * static_cast<i64>(N(KS, U(l / c8), U(d / c8)) % 5) - 18 +
                                  (d < std::max<i64>(h / 6, 1) ? 16 : 0) + ((s & 4u) == 0 ? 13 : -19) + 5 * (3 * d / h);
                    put(l, k, u + 84, u + 76, u + 70);
                    continue;
                }
                i64 found = 0;
                // Searches upward from the bottom for the outline's lowest row in this column, h -
                // i, because the face hangs from that edge.
                for (i64 i = 1; i <= h; ++i) {
                    if (inside(kind, l, h - i, w, h)) {
                        found = i;
                        break;
                    }
                }
                if (found == 0) continue;
                const i64 i = found;
                // The face covers the `half` rows below the edge. With an edge at row 20 and half
                // = 16 that is rows 21 to 36; where half is 0 no row qualifies, so only Iso cliffs
                // get faces.
                if (!(h - i < d && d <= h + half - i)) continue;
                const i64 delta = d - (h - i);
                const bool left = l < w / 2;
                if (left && (s & 2u) == 0) continue;
                if (!left && (s & 1u) == 0) continue;
                // Rows 1, 5, 9 and so on below the edge are darkened by 12, but row 1 also gains
                // 16, leaving a slightly lit lip of +4.
                const i64 u = 9 * static_cast<i64>(N(KS, U(l / c8), U(d / c8)) % 5) +
                              6 * static_cast<i64>(N(KFACE, U(l), U(d / 2)) % 3) - 18 + (delta == 1 ? 16 : 0) -
                              (pmod(delta, 4) == 1 ? 12 : 0) + (left ? -48 : -30);
                put(l, k, u + 84, u + 76, u + 70);
            }
        }
    }

    void marker(u32 m) {
        const u32 KM1 = S(m, 0xd65b9dc5u), KM2 = S(m, 0xf0bb9dc5u);
        // The ring is the tile outline minus the same outline at five eighths of the size,
        // centred. For 64 x 32 the hole is 40 x 20 at offset (12, 6).
        const i64 IW = 5 * w / 8, IH = 5 * h / 8;
        const i64 ox = (w - IW) / 2, oy = (h - IH) / 2;
        const Rgb pc = kPlayer[m];
        for (i64 k = std::max<i64>(top, 0); k < cell_h; ++k) {
            const i64 d = k - top;
            if (d < half) continue;
            const i64 t = d - half;
            for (i64 l = 0; l < w; ++l) {
                if (!inside(kind, l, t, w, h)) continue;
                const i64 il = l - ox, it = t - oy;
                // Ortho is bounded here on both axes because inside() ignores the column for it
                // and the hole would span the full width.
                const bool hole = kind == GridKind::Ortho ? (0 <= il && il < IW && 0 <= it && it < IH)
                                                          : inside(kind, il, it, IW, IH);
                if (hole) continue;
                const i64 z = 12 * static_cast<i64>(N(KM1, U(l / 2), U(t / 2)) % 3) - 12;
                const i64 a = static_cast<i64>(N(KM2, U(l), U(t / 2)) % 3);
                put(l, k, pc.r + z, pc.g + z + 9 * a, pc.b + z - 9 * a);
            }
        }
    }

    void explosion(u32 e) {
        const u32 KX = S(e, 0x651d9dc5u);
        const Blast& bl = kBlast[e];
        const i64 B = std::min(h + half, w);
        // With w = 64, h = 32 and half = 16, B is 48, so blast 1 has inner 14 and outer 37 in
        // doubled units: a ring from 7 to 18.5 pixels. It is not clipped to the tile outline.
        const i64 inner = bl.inner * B / 100, outer = bl.outer * B / 100;
        for (i64 k = std::max<i64>(top, 0); k < cell_h; ++k) {
            const i64 d = k - top;
            for (i64 l = 0; l < w; ++l) {
                const i64 zx = 2 * l + 1 - w, zy = 2 * d + 1 - (h + half);
                const i64 Z = zx * zx + zy * zy;
                if (Z < inner * inner || Z >= outer * outer) continue;
                const i64 sigma = 9 * static_cast<i64>(N(KX, U(l / c8), U(d / c8)) % 5) -
                                  (20 * Z) / std::max<i64>(outer * outer, 1);
                put(l, k, bl.colour.r + sigma - 8, bl.colour.g + sigma - 8, bl.colour.b + sigma - 8);
            }
        }
    }
};

}  // namespace

// Depends on the position alone, so a tile keeps its variant without storing it. The range matches
// the n % 4 used by ground.
std::uint32_t variant_of(std::uint32_t column, std::uint32_t row) { return N(0xf4803dcau, column, row) % 4; }

std::int64_t seg_dist2(std::int32_t px, std::int32_t py, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                       std::int32_t by) {
    using i128 = __int128;
    const i128 dx = static_cast<i128>(bx) - ax, dy = static_cast<i128>(by) - ay;
    const i128 L = dx * dx + dy * dy;
    // Both ends coincide, which random crack points can produce; the general path would divide by
    // zero.
    if (L == 0) {
        const i128 ex = static_cast<i128>(px) - ax, ey = static_cast<i128>(py) - ay;
        return static_cast<std::int64_t>(ex * ex + ey * ey);
    }
    i128 q = (static_cast<i128>(px) - ax) * dx + (static_cast<i128>(py) - ay) * dy;
    // q / L is the position along the segment; the clamp makes points beyond an end measure to
    // that end.
    q = std::clamp<i128>(q, 0, L);
    // Offsets stay multiplied by L so that the only rounding is the final division by L * L. For
    // point (0, 1) and segment (0, 0) to (1, 1), L = 2 and q = 1 give (1 + 1) / 4 = 0, the true
    // 0.5 rounded down.
    const i128 ex = static_cast<i128>(px) * L - (static_cast<i128>(ax) * L + dx * q);
    const i128 ey = static_cast<i128>(py) * L - (static_cast<i128>(ay) * L + dy * q);
    return static_cast<std::int64_t>((ex * ex + ey * ey) / (L * L));
}

TileAtlas TileAtlas::create(const iso::IsoGrid& grid) {
    const std::uint32_t cell_h = grid.cell_height();
    auto sheet = sheet::SpriteSheet::create(grid.tile_width, cell_h, kAtlasColumns, kAtlasRows);
    if (!sheet.ok()) engine_core::panic("the atlas grid is bounded by MAX_TILE_HEIGHT and fits MAX_SHEET_BYTES");
    TileAtlas atlas{std::move(sheet).value()};
    Painter p;
    p.kind = grid.kind;
    p.w = grid.tile_width;
    p.h = grid.tile_height;
    p.half = grid.kind == GridKind::Iso ? p.h / 2 : 0;
    p.cell_h = cell_h;
    const i64 extra = p.cell_h - p.h;
    // For Iso with h = 32 and cell_h = 64, extra is 32 and top 16: cliff tops take rows 16 to 47
    // and ground rows 32 to 63.
    p.top = extra - p.half;
    p.c8 = std::max<i64>(p.w / 8, 1);
    p.buffer.assign(static_cast<std::size_t>(p.w * p.cell_h * 4), 0);
    for (u32 n = 0; n < ATLAS_CELLS; ++n) {
        // Painters write only the pixels they cover, so without this the previous cell would show
        // through. Cell 47 has no painter and stays transparent.
        std::fill(p.buffer.begin(), p.buffer.end(), 0);
        if (n < 28) p.ground(n);
        else if (n < 32) p.crystal(n - 28);
        else if (n < 40) p.cliff(n - 32);
        else if (n < 44) p.marker(n - 40);
        else if (n < 47) p.explosion(n - 44);
        if (!atlas.sheet.paint_cell(n, p.buffer).ok()) {
            engine_core::panic("every cell of the atlas is one cell of its own sheet");
        }
    }
    return atlas;
}

std::array<float, 4> TileAtlas::cell_uv(std::uint32_t cell) const {
    if (sheet.columns == 0) engine_core::panic("an atlas sheet has columns");
    const std::uint32_t col = cell % sheet.columns, row = cell / sheet.columns;
    const float sw = static_cast<float>(sheet.pixel_width()), sh = static_cast<float>(sheet.pixel_height());
    const float cw = static_cast<float>(sheet.cell_width), ch = static_cast<float>(sheet.cell_height);
    // Adding 1ull widens the sum to 64 bits, so the right and bottom edges cannot wrap to 0.
    return {static_cast<float>(col) * cw / sw, static_cast<float>(row) * ch / sh,
            static_cast<float>(col + 1ull) * cw / sw, static_cast<float>(row + 1ull) * ch / sh};
}

std::uint32_t TileAtlas::cell_pixel_rgba(std::uint32_t cell, std::uint32_t x, std::uint32_t y) const {
    const std::uint64_t col = cell % sheet.columns, row = cell / sheet.columns;
    const std::uint64_t px = col * sheet.cell_width + x, py = row * sheet.cell_height + y;
    // x and y are checked against the cell first, since an x past its width would otherwise read
    // the neighbouring cell; px and py catch cell numbers beyond the sheet.
    if (x >= sheet.cell_width || y >= sheet.cell_height || px >= sheet.pixel_width() || py >= sheet.pixel_height()) {
        engine_core::panic("an atlas pixel lies inside its sheet");
    }
    const std::size_t at = static_cast<std::size_t>((py * sheet.pixel_width() + px) * 4);
    return static_cast<std::uint32_t>(sheet.pixels[at]) | (static_cast<std::uint32_t>(sheet.pixels[at + 1]) << 8) |
           (static_cast<std::uint32_t>(sheet.pixels[at + 2]) << 16) |
           (static_cast<std::uint32_t>(sheet.pixels[at + 3]) << 24);
}

}  // namespace engine_render::atlas
