// Whole pictures drawn on lavapipe and compared with the committed references.

#include <gtest/gtest.h>

#include "engine/render/headless.hpp"
#include "golden_support.hpp"
#include "gpu_test_support.hpp"

namespace {

using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_core::grid::GridKind;
using engine_core::layer::TerrainLayer;
using engine_render::testing::expect_matches_golden;
using engine_render::testing::pixel;

class Pictures : public engine_gpu::testing::GpuTest {};

TEST_F(Pictures, CubeDemoHasTheClearColourInItsCorners) {
    auto img = engine_render::headless::render_demo("cube", "perspective", 960, 540);
    ASSERT_TRUE(img.ok()) << img.error().to_text();
    EXPECT_EQ(img->width, 960u);
    EXPECT_EQ(img->height, 540u);
    // The corners must equal this colour exactly, although the reference comparison below allows 3
    // steps per channel.
    const std::array<std::uint8_t, 4> clear{18, 20, 26, 255};
    for (auto [x, y] : {std::pair{0u, 0u}, {959u, 0u}, {0u, 539u}, {959u, 539u}}) EXPECT_EQ(pixel(*img, x, y), clear);
    // The centre must differ from the background, so a picture that was merely cleared fails here
    // even while the references are being renewed.
    EXPECT_NE(pixel(*img, 480, 270), clear);
    // A share of 0.002 of 960 x 540 = 518,400 pixels lets at most 1,036 of them differ by more
    // than 3.
    expect_matches_golden(*img, "cube", 3, 0.002);
}

TEST_F(Pictures, TexturedDemo) {
    auto img = engine_render::headless::render_demo("textured", "perspective", 960, 540);
    ASSERT_TRUE(img.ok()) << img.error().to_text();
    expect_matches_golden(*img, "textured", 3, 0.002);
}

// Has no reference picture: it only checks that the centre of the 320 x 180 image is not the clear
// colour.
TEST_F(Pictures, IsometricCameraSeesTheCubeToo) {
    auto img = engine_render::headless::render_demo("cube", "isometric", 320, 180);
    ASSERT_TRUE(img.ok()) << img.error().to_text();
    EXPECT_NE(pixel(*img, 160, 90), (std::array<std::uint8_t, 4>{18, 20, 26, 255}));
}

TEST_F(Pictures, DemoSizesAboveTheLimitAreRefused) {
    // One pixel above the limit in width alone; the height is acceptable, yet the message must
    // report both numbers.
    auto img = engine_render::headless::render_demo("cube", "perspective", 2049, 540);
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().code(), engine_core::error::ErrorCode::InvalidDimensions);
    EXPECT_EQ(img.error().message(),
              "width and height must not exceed 2048 pixels, the limit this engine currently requests from the "
              "graphics device (not necessarily the device's own maximum); got 2049x540");
}

/// A 24 x 24 map with every ground kind, cliff blocks, resource fields and four starts.
Terrain golden_map() {
    const std::uint32_t n = 24;
    std::vector<Ground> ground(n * n);
    std::vector<std::uint8_t> amounts(n * n, 0);
    for (std::uint32_t r = 0; r < n; ++r) {
        for (std::uint32_t c = 0; c < n; ++c) {
            // Bands are 4 columns wide and 5 rows high and wrap after 7: column 12, row 20 gives 3
            // + 4 = 7, so ground 0 again.
            const std::uint32_t band = (c / 4 + r / 5) % 7;
            Ground g = static_cast<Ground>(band);
            // Cliffs from the band pattern become earth, which leaves only those placed by hand
            // below: a 3 x 3 block, a single tile and a strip along row 18 to the right edge.
            if (g == Ground::Cliff) g = Ground::Earth;
            if ((c >= 6 && c < 9 && r >= 10 && r < 13) || (c == 15 && r == 4) || (c >= 17 && r == 18)) {
                g = Ground::Cliff;
            }
            ground[r * n + c] = g;
            // The field spans columns 10 to 13 and rows 2 to 7. Amounts wrap at 13, so column 10,
            // row 2 holds 12 while its right neighbour holds 0.
            if (c >= 10 && c < 14 && r >= 2 && r < 8) amounts[r * n + c] = static_cast<std::uint8_t>((c + r) % 13);
        }
    }
    // Tiles are numbered row * n + column: the four starts sit two tiles in from each corner, and
    // 5 * n + 11 is row 5, column 11, inside the resource field.
    auto t = Terrain::from_parts(n, n, 4, 7, ground, amounts, {2 * n + 2, 2 * n + 21, 21 * n + 2, 21 * n + 21},
                                 {5 * n + 11});
    // A fatal ASSERT cannot be used here, since it needs a function returning void.
    EXPECT_TRUE(t.ok()) << t.error().to_text();
    return std::move(t).value();
}

// Only the grid kind and tile size vary between callers; picture size, layers and background stay
// the same, centred on tile (12, 12) of the 24 x 24 map.
engine_scene::format::TerrainViewSpec view(GridKind kind, std::uint32_t w, std::uint32_t h) {
    engine_scene::format::TerrainViewSpec spec;
    spec.terrain = "golden.map";
    spec.grid_kind = kind;
    spec.tile_size = {w, h};
    spec.center_tile = {12, 12};
    spec.size = {480, 320};
    spec.layers = {TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Morvane, TerrainLayer::StartMarkers};
    spec.background = {30, 40, 50};
    return spec;
}

TEST_F(Pictures, TerrainOfEachGridKindIsExact) {
    const Terrain map = golden_map();
    struct Case {
        GridKind kind;
        std::uint32_t w, h;
        const char* name;
    };
    for (const Case& c : {Case{GridKind::Iso, 64, 32, "terrain-iso"}, Case{GridKind::Ortho, 32, 32, "terrain-ortho"},
                          Case{GridKind::Hex, 32, 28, "terrain-hex"}}) {
        auto img = engine_render::headless::render_terrain(map, view(c.kind, c.w, c.h), 1, false);
        ASSERT_TRUE(img.ok()) << img.error().to_text();
        EXPECT_EQ(img->width, 480u);
        // Tolerance and share are both zero, so a single channel one step off in one pixel fails
        // the case.
        expect_matches_golden(*img, c.name, 0, 0.0);
    }
}

TEST_F(Pictures, TerrainZoomAndLimits) {
    const Terrain map = golden_map();
    auto zoomed = engine_render::headless::render_terrain(map, view(GridKind::Ortho, 32, 32), 2, false);
    ASSERT_TRUE(zoomed.ok());
    // Zoom 2 leaves the output at the 480 pixels the view asks for.
    EXPECT_EQ(zoomed->width, 480u);
    auto zero = engine_render::headless::render_terrain(map, view(GridKind::Ortho, 32, 32), 0, false);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error().code(), engine_core::error::ErrorCode::InvalidArgument);
    auto wide = view(GridKind::Ortho, 32, 32);
    // Replaces only the size of an otherwise valid view, so the refusal comes from the width of
    // 2049.
    wide.size = {2049, 100};
    auto refused = engine_render::headless::render_terrain(map, wide, 1, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "the scene asks for 2049x100, above the 2048 pixel limit this engine requests from the graphics device");
}

}  // namespace
