/*
 * Checks camera matrices, generated meshes and the lookup of demo names on the CPU. Points go
 * through a matrix with transform, and the perspective results are divided by their fourth
 * component before depth is compared. The render_demo calls all carry a bad argument and stop at
 * validation.
 */
#include <gtest/gtest.h>

#include "engine/render/camera.hpp"
#include "engine/render/headless.hpp"
#include "engine/render/mesh.hpp"

namespace {

using namespace engine_render::camera;
using engine_render::mesh::Mesh;

TEST(PixelSpace, MapsCornersAndCentre) {
    const Mat4 m = pixel_space_matrix(800, 600);
    auto p = transform(m, 0, 0, 0);
    // Pixel y grows downward while clip y grows upward, so the image's top left corner lands on
    // (-1, 1).
    EXPECT_EQ(p[0], -1.0f);
    EXPECT_EQ(p[1], 1.0f);
    p = transform(m, 800, 600, 0);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], -1.0f);
    p = transform(m, 400, 300, 1);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 1.0f);
    // A zero size gives the matrix of a 1x1 image, which avoids a division by zero.
    EXPECT_EQ(pixel_space_matrix(0, 0), pixel_space_matrix(1, 1));
    // The three vectors hold arbitrary values on purpose: a Pixels camera must give the plain
    // pixel matrix whatever they are.
    Camera pixels{Pixels{800, 600}, {1, 2, 3}, {4, 5, 6}, {0, 0, 1}};
    EXPECT_EQ(pixels.view_projection(), m);
}

TEST(Camera, PerspectiveDepthRunsFromNearToFar) {
    Camera c{Perspective{0.7853982f, 1.5f, 0.1f, 100.0f}, {0, 0, 5}, {0, 0, 0}, {0, 1, 0}};
    const Mat4 m = c.view_projection();
    // The camera sits at z = 5 and looks toward the origin, so the near plane is at 4.9 and the
    // far plane at -95. Depth runs from 0 to 1, not from -1 to 1.
    auto near = transform(m, 0, 0, 5.0f - 0.1f);
    EXPECT_NEAR(near[2] / near[3], 0.0f, 1e-5f);
    auto far = transform(m, 0, 0, 5.0f - 100.0f);
    EXPECT_NEAR(far[2] / far[3], 1.0f, 1e-5f);
    Camera o{Orthographic{2.6f, 1.0f, 0.1f, 100.0f}, {0, 0, 5}, {0, 0, 0}, {0, 1, 0}};
    // The first orthographic value is half the visible height: y = 2.6 reaches the top edge at 1.
    auto top = transform(o.view_projection(), 0, 2.6f, 0);
    EXPECT_NEAR(top[1], 1.0f, 1e-6f);
}

TEST(Meshes, CubeAndQuadGrid) {
    const Mesh cube = Mesh::cube();
    EXPECT_EQ(cube.vertices.size(), 36u);
    EXPECT_FALSE(cube.textured);
    int first_colour = 0;
    // Each comparison adds 0 or 1. A face is two triangles, so one face colour must appear on
    // exactly 6 of the 36 vertices.
    for (const auto& v : cube.vertices) first_colour += v.color[0] == 0.85f && v.color[1] == 0.28f;
    EXPECT_EQ(first_colour, 6);
    const Mesh grid = Mesh::textured_quad_grid(64);
    // 64 * 64 quads with 6 vertices each make 24576.
    EXPECT_EQ(grid.vertices.size(), 24576u);
    EXPECT_TRUE(grid.textured);
    EXPECT_EQ(grid.vertices.front().position[0], -2.5f);
    EXPECT_EQ(grid.vertices.front().uv[0], 0.0f);
    const auto& last = grid.vertices[grid.vertices.size() - 4];  // (x1, y1) of the last quad
    EXPECT_EQ(last.position[0], 2.5f);
    EXPECT_EQ(last.uv[1], 1.0f);
    // Zero divisions count as one, so the grid is never empty.
    EXPECT_EQ(Mesh::textured_quad_grid(0).vertices.size(), Mesh::textured_quad_grid(1).vertices.size());
}

TEST(Demos, NamesAndCamerasAreExact) {
    EXPECT_TRUE(engine_render::headless::demo_meshes("cube"));
    EXPECT_FALSE(engine_render::headless::demo_meshes("Cube"));
    EXPECT_TRUE(engine_render::headless::demo_camera("isometric", 4, 3));
    EXPECT_FALSE(engine_render::headless::demo_camera("Perspective", 4, 3));
    // Refused before any GPU work: size first, then the demo, then the camera.
    auto zero = engine_render::headless::render_demo("nope", "nope", 0, 5);
    EXPECT_EQ(zero.error().message(), "width and height must both be at least 1 pixel, got 0x5");
    auto demo = engine_render::headless::render_demo("nope", "nope", 5, 5);
    EXPECT_EQ(demo.error().message(), "unknown demo scene: nope");
    auto cam = engine_render::headless::render_demo("cube", "nope", 5, 5);
    EXPECT_EQ(cam.error().message(), "unknown camera: nope");
    EXPECT_EQ(cam.error().hint(), "known cameras: perspective, isometric");
}

}  // namespace
