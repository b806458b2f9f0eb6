#pragma once
// The two built-in demo meshes of the 3D path.

#include <cstdint>
#include <vector>

namespace engine_render::mesh {

struct Vertex {
    float position[3];
    float color[3];
    float uv[2];
};
static_assert(sizeof(Vertex) == 32, "the mesh vertex is 32 bytes on the GPU");

struct Mesh {
    std::vector<Vertex> vertices;  // every three one triangle
    bool textured = false;

    /// 36 vertices, one colour per face, not textured.
    static Mesh cube();
    /// n x n white quads over -2.5..2.5 in x and y at z 0, uv 0..1 (n = 0 counts as 1).
    static Mesh textured_quad_grid(std::uint32_t n);
};

}  // namespace engine_render::mesh
