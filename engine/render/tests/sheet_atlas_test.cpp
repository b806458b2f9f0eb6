/*
 * Several sprite sheets are packed into one atlas so that sprites from different sheets can be
 * drawn together, and these tests check the packing and the vertices that refer to it. pack gives
 * each sheet a place, in input order, or nothing if they do not all fit. place_words squeezes a
 * place and a tint flag into two 32-bit words, and atlas_vertices attaches those words to each
 * vertex of a run. switches_sheets tells whether the runs use more than one sheet.
 */
#include "engine/render/sheet_atlas.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine_render::sheet_atlas::AtlasVertex;
using engine_render::sheet_atlas::kMaxAtlasSide;
using engine_render::sheet_atlas::pack;
using engine_render::sheet_atlas::Place;
using engine_render::sheet_atlas::place_words;
using engine_render::sheet_atlas::switches_sheets;
using engine_render::sprite::SpriteRun;
using engine_render::sprite::SpriteVertex;
using Size = std::pair<std::uint32_t, std::uint32_t>;

// The comparisons are strict, so places that share an edge do not overlap; sheets packed side by
// side without a gap must pass.
bool overlap(const Place& a, const Place& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

TEST(SheetAtlas, PacksSheetsWithoutOverlapInsideTheLimit) {
    struct Case {
        const char* what;
        std::vector<Size> sizes;
        std::uint32_t limit;
        bool fits;
    };
    // The edge cases: two 1024 x 2048 sheets fill 2048 x 2048 to the last pixel, two of 1500 fit
    // neither side by side nor stacked (3000 > 2048), and a single sheet without pixels makes the
    // whole pack fail. Two sheets as wide as kMaxAtlasSide have to be stacked, because a larger
    // limit does not widen the atlas beyond that side.
    const Case cases[] = {
        {"one sheet", {{640, 256}}, 2048, true},
        {"sheets of every shape",
         {{640, 256}, {96, 1024}, {1024, 64}, {33, 17}, {512, 512}, {1, 1}},
         2048,
         true},
        {"exactly the limit", {{1024, 2048}, {1024, 2048}}, 2048, true},
        {"many small sheets", std::vector<Size>(300, {37, 23}), 2048, true},
        {"a sheet wider than the limit", {{2049, 1}}, 2048, false},
        {"more than the limit holds", {{1500, 1500}, {1500, 1500}}, 2048, false},
        {"a sheet of no pixels", {{16, 16}, {0, 16}}, 2048, false},
        {"a limit above what a vertex can name",
         {{kMaxAtlasSide, 4}, {kMaxAtlasSide, 4}},
         65536,
         true},
        {"a side above what a vertex can name", {{kMaxAtlasSide + 1, 4}}, 65536, false},
    };
    for (const Case& c : cases) {
        const auto packed = pack(c.sizes, c.limit);
        ASSERT_EQ(packed.has_value(), c.fits) << c.what;
        if (!packed) continue;
        EXPECT_LE(packed->width, std::min(c.limit, kMaxAtlasSide)) << c.what;
        EXPECT_LE(packed->height, std::min(c.limit, kMaxAtlasSide)) << c.what;
        ASSERT_EQ(packed->places.size(), c.sizes.size()) << c.what;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const Place& p = packed->places[i];
            // places[i] must belong to sizes[i], whatever order the packer works in, and a sheet
            // is not turned to make it fit.
            EXPECT_EQ(std::make_pair(p.width, p.height), c.sizes[i]) << c.what << " " << i;
            EXPECT_LE(p.x + p.width, packed->width) << c.what << " " << i;
            EXPECT_LE(p.y + p.height, packed->height) << c.what << " " << i;
            for (std::size_t k = 0; k < i; ++k)
                EXPECT_FALSE(overlap(p, packed->places[k])) << c.what << " " << i << " " << k;
        }
    }
}

TEST(SheetAtlas, VerticesCarryTheirRunsSheetPlaceAndTintFlag) {
    // The last place sits at the ends of the bit ranges: y fills its 16 bits with 65535, while the
    // height stops at 32767 because bit 31 of the second word holds the tint flag.
    const std::vector<Place> places{
        {0, 0, 640, 256}, {640, 12, 96, 1024}, {32767 - 5, 65535, 5, 32767}};
    EXPECT_EQ(place_words(places[1], false),
              (std::array<std::uint32_t, 2>{640u | (12u << 16), 96u | (1024u << 16)}));
    EXPECT_EQ(
        place_words(places[2], true),
        (std::array<std::uint32_t, 2>{32762u | (65535u << 16), 5u | (32767u << 16) | 0x80000000u}));
    std::vector<SpriteVertex> vertices(9);
    // Each vertex carries its own index in uv[0], so a dropped or reordered vertex shows up below.
    for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i].uv[0] = static_cast<float>(i);
    // Runs are {first, one past last, sheet}. The first and third both use sheet 1 but only the
    // third is flagged, which shows that flags are looked up by run and not by sheet.
    const std::vector<SpriteRun> runs{{0, 3, 1}, {3, 6, 0}, {6, 9, 1}};
    std::vector<AtlasVertex> out;
    engine_render::sheet_atlas::atlas_vertices(vertices, runs, places,
                                               std::vector<std::uint8_t>{0, 0, 1}, out);
    ASSERT_EQ(out.size(), 9u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto& run = runs[i / 3];
        EXPECT_EQ(out[i].vertex.uv[0], static_cast<float>(i));
        EXPECT_EQ(out[i].place, place_words(places[run.sheet], i >= 6)) << i;
    }
    EXPECT_TRUE(switches_sheets(runs));
    // Two runs on the same sheet are no switch, and neither is an empty list.
    EXPECT_FALSE(switches_sheets(std::vector<SpriteRun>{{0, 3, 2}, {3, 6, 2}}));
    EXPECT_FALSE(switches_sheets({}));
}

}  // namespace
