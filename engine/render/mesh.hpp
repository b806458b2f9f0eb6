#pragma once
// The two built-in demo meshes of the 3D path, and the skinned 2D mesh with
// its bending test strip.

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

/// A bind-pose vertex following two bones, blended by two weights.
struct SkinnedVertex {
    float position[2];
    float uv[2];
    std::uint32_t bone_index[2];
    float weight[2];
};
static_assert(sizeof(SkinnedVertex) == 32, "the skinned vertex is 32 bytes on the GPU");

struct SkinnedMesh {
    std::vector<SkinnedVertex> vertices;  // every three one triangle

    /// A strip from (x0, y0) to (x1, y1) of `segments` quads (0 counts as 1),
    /// each vertex bound to the two bones it lies between along y, weights
    /// growing linearly towards the next bone; at or past the last bone it
    /// follows that bone alone. uv runs 0..1 across x and along the strip.
    static SkinnedMesh bending_strip(float x0, float x1, float y0, float y1, std::uint32_t segments,
                                     std::uint32_t bones);
};

}  // namespace engine_render::mesh
