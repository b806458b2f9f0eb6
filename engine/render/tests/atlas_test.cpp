/*
 * Builds tile atlases from grids and reads their pixels back on the CPU. Hashes pin the whole
 * pixel buffer for each grid kind, while the other atlas tests check the shape, coverage or
 * texture coordinates of chosen cells. They rely on fixed cell numbers: ground from 0, crystal
 * levels from 28, cliffs from 32, a start marker at 40, the explosion at 44 to 46 and an empty
 * cell at 47. The last tests call the helper functions directly, without an atlas.
 */
#include "engine/render/atlas.hpp"

#include <gtest/gtest.h>

#include "engine/core/checksum.hpp"

namespace {

using engine_core::grid::GridKind;
using engine_render::atlas::TileAtlas;
using engine_render::iso::IsoGrid;

// Hashes the pixel bytes alone. Cell size, columns and rows are not part of it, so the layout
// needs its own checks.
std::string sheet_hash(const TileAtlas& atlas) {
    engine_core::checksum::ChecksumHasher h;
    h.write_bytes(atlas.sheet.pixels);
    return engine_core::checksum::to_hex64(h.finish());
}

// The packed colour keeps alpha in its top eight bits, so the shift leaves just that byte.
std::uint8_t alpha(const TileAtlas& a, std::uint32_t cell, std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>(a.cell_pixel_rgba(cell, x, y) >> 24);
}

TEST(TileAtlas, PinnedBytesPerGridKind) {
    struct Case {
        GridKind kind;
        std::uint32_t w, h;
        const char* hash;
    };
    // The hashes cover every pixel, so any change to how a cell is drawn, even by one colour step,
    // needs new values here.
    const Case cases[] = {
        {GridKind::Iso, 64, 32, "0xb6c3944dbb98f462"},
        {GridKind::Ortho, 32, 32, "0x1e580af617e8215e"},
        {GridKind::Hex, 32, 28, "0x851ef96f0b541c07"},
    };
    for (const Case& c : cases) {
        const auto atlas = TileAtlas::create(IsoGrid::with_kind(c.kind, c.w, c.h));
        EXPECT_EQ(sheet_hash(atlas), c.hash) << engine_core::grid::grid_kind_name(c.kind);
        // A second atlas from an equal grid must hash the same, so drawing may not depend on
        // random numbers or on state left by an earlier build.
        EXPECT_EQ(sheet_hash(TileAtlas::create(IsoGrid::with_kind(c.kind, c.w, c.h))), sheet_hash(atlas));
        // Cell 47 is fully transparent, every other pixel fully opaque or transparent.
        for (std::uint32_t y = 0; y < atlas.sheet.cell_height; ++y)
            for (std::uint32_t x = 0; x < atlas.sheet.cell_width; ++x) EXPECT_EQ(alpha(atlas, 47, x, y), 0);
        // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 visits only
        // alpha bytes.
        for (std::size_t i = 3; i < atlas.sheet.pixels.size(); i += 4) {
            const auto a = atlas.sheet.pixels[i];
            ASSERT_TRUE(a == 0 || a == 255);
        }
    }
}

TEST(TileAtlas, IsoCellsHaveARaiseBandAndADiamond) {
    const auto atlas = TileAtlas::create(IsoGrid::create(64, 32));
    EXPECT_EQ(atlas.sheet.cell_width, 64u);
    EXPECT_EQ(atlas.sheet.cell_height, 48u);
    EXPECT_EQ(atlas.sheet.columns, 8u);
    EXPECT_EQ(atlas.sheet.rows, 6u);
    for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            // A 64x32 tile gets a 48-row cell. The top 16 rows are the raise band, where t is
            // negative, and the diamond fills the 32 rows below.
            const long t = static_cast<long>(y) - 16;
            // Tests the pixel's centre against |dx| / 64 + |dy| / 32 <= 1, with offsets doubled
            // and both sides multiplied by 64 * 32 to stay in whole numbers. In the first diamond
            // row the vertical part is 64 * 31 = 1984, which leaves 64 for the horizontal part, so
            // just x = 31 and x = 32 are inside.
            const bool diamond = t >= 0 && 32 * std::labs(2 * static_cast<long>(x) + 1 - 64) +
                                                   64 * std::labs(2 * t + 1 - 32) <=
                                               64 * 32;
            EXPECT_EQ(alpha(atlas, 0, x, y), diamond ? 255 : 0) << x << "," << y;
        }
    }
    IsoGrid tall = IsoGrid::create(64, 32);
    tall.tall_cells = true;
    const auto tall_atlas = TileAtlas::create(tall);
    // Tall cells double the 48 rows to 96, and the loops below require the upper half to stay
    // empty in every cell before the blank one.
    EXPECT_EQ(tall_atlas.sheet.cell_height, 96u);
    for (std::uint32_t cell = 0; cell < 47; ++cell)
        for (std::uint32_t y = 0; y < 48; ++y)
            for (std::uint32_t x = 0; x < 64; ++x) ASSERT_EQ(alpha(tall_atlas, cell, x, y), 0) << cell;
}

TEST(TileAtlas, OrthoCellsAreWholeTilesWithoutFaces) {
    const auto atlas = TileAtlas::create(IsoGrid::with_kind(GridKind::Ortho, 32, 32));
    // Cells 28 to 31 hold the crystal levels, which have a test of their own, so both loops skip
    // them.
    for (std::uint32_t cell = 0; cell < 28; ++cell)
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 32; ++x) ASSERT_EQ(alpha(atlas, cell, x, y), 255);
    // Every cliff shape fills the tile (plateau only, no faces).
    for (std::uint32_t cell = 32; cell < 40; ++cell)
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 32; ++x) ASSERT_EQ(alpha(atlas, cell, x, y), 255);
    // A start marker is a square ring: IW = 20 at (6, 6).
    EXPECT_EQ(alpha(atlas, 40, 0, 0), 255);
    // The hole covers 6 to 6 + 20 - 1 = 25 on both axes. The two checked corners are its first and
    // last pixels, and x = 26 is already back on the ring.
    EXPECT_EQ(alpha(atlas, 40, 6, 6), 0);
    EXPECT_EQ(alpha(atlas, 40, 25, 25), 0);
    EXPECT_EQ(alpha(atlas, 40, 26, 16), 255);
}

TEST(TileAtlas, CrystalLevelsKeepTheCrystalsBelowThem) {
    const auto atlas = TileAtlas::create(IsoGrid::with_kind(GridKind::Ortho, 32, 32));
    // Each level is compared with the next one up, cell 28 + level against 29 + level, so the loop
    // stops at 2. Opaque pixels may only be added as the level rises; colours are not compared.
    for (std::uint32_t level = 0; level < 3; ++level)
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 32; ++x)
                if (alpha(atlas, 28 + level, x, y)) { ASSERT_EQ(alpha(atlas, 29 + level, x, y), 255); }
    // Level 3 has a crystal in every block: the centre of each 2x2 block's diamond.
    for (std::uint32_t y = 0; y < 32; y += 2)
        for (std::uint32_t x = 0; x < 32; x += 2) EXPECT_EQ(alpha(atlas, 31, x, y), 255);
}

TEST(TileAtlas, GroundVariantsShareCracksAndDiffer) {
    const auto atlas = TileAtlas::create(IsoGrid::with_kind(GridKind::Ortho, 32, 32));
    bool differs = false;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) differs |= atlas.cell_pixel_rgba(0, x, y) != atlas.cell_pixel_rgba(1, x, y);
    EXPECT_TRUE(differs);
    // With 8 columns and 6 rows, cell 9 sits in column 1 of row 1, so u runs from 1/8 to 2/8 and v
    // from 1/6 to 2/6.
    const auto uv = atlas.cell_uv(9);
    EXPECT_EQ(uv, (std::array<float, 4>{0.125f, 1.0f / 6.0f, 0.25f, 2.0f / 6.0f}));
}

TEST(AtlasHelpers, SegmentDistancesAndVariants) {
    using engine_render::atlas::seg_dist2;
    // The result is the squared distance from the first point to the segment between the other
    // two. A segment of no length acts as a point, giving 2 * 2 = 4 here. The last case lies
    // beyond the segment's end, so the nearest endpoint (1, 1) decides: 1 + 1 = 2.
    EXPECT_EQ(seg_dist2(0, 0, 2, 0, 2, 0), 4);
    EXPECT_EQ(seg_dist2(0, 0, -1, 3, 1, 3), 9);
    EXPECT_EQ(seg_dist2(0, 0, 3, -4, 3, 4), 9);
    EXPECT_EQ(seg_dist2(0, 0, 1, 1, 2, 2), 2);
    int seen[4] = {};
    for (std::uint32_t r = 0; r < 8; ++r)
        for (std::uint32_t c = 0; c < 8; ++c) {
            const auto v = engine_render::atlas::variant_of(c, r);
            ASSERT_LT(v, 4u);
            EXPECT_EQ(v, engine_render::atlas::variant_of(c, r));
            ++seen[v];
        }
    // 64 tiles over 4 variants average 16 each. The low bound of more than 4 rejects a badly
    // lopsided spread without demanding an even one.
    for (int count : seen) EXPECT_GT(count, 4);
}

TEST(AtlasHelpers, ExplosionClip) {
    auto clip = engine_render::atlas::explosion_clip(5);
    ASSERT_TRUE(clip.ok());
    EXPECT_EQ(clip->cells, (std::vector<std::uint32_t>{44, 45, 46}));
    EXPECT_EQ(clip->duration_ticks(), 15u);
    // These arguments break both rules, so the message shows that the cell count is checked before
    // the tick count.
    EXPECT_EQ(engine_render::anim::Clip::create({}, 0).error().message(), "a clip needs at least one cell");
    EXPECT_EQ(engine_render::anim::Clip::create({1}, 0).error().message(),
              "a clip frame is shown for at least one tick");
}

}  // namespace
