/*
 * Builds triangle lists on the CPU without an index buffer, so corners shared by two triangles are
 * stored twice. Each quad becomes six vertices in the corner order 0, 1, 2, 0, 2, 3, which gives
 * both of its triangles the same winding. The builders keep no state and reserve their exact
 * vertex count before pushing.
 */
#include "engine/render/mesh.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"

namespace engine_render::mesh {

Mesh Mesh::cube() {
    struct Face {
        float c[4][3];
        float colour[3];
    };
    // The corners of each face run counter-clockwise seen from outside the cube, in right-handed
    // axes. A new or reordered face must keep this, or it turns the other way from the rest under
    // back-face culling.
    static const Face faces[6] = {
        {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {0.85f, 0.28f, 0.28f}},
        {{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}, {0.28f, 0.52f, 0.85f}},
        {{{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}, {0.35f, 0.75f, 0.40f}},
        {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, {0.90f, 0.72f, 0.25f}},
        {{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}, {0.80f, 0.80f, 0.85f}},
        {{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, {0.30f, 0.30f, 0.38f}},
    };
    Mesh m;
    m.vertices.reserve(36);
    for (const Face& f : faces) {
        for (int idx : {0, 1, 2, 0, 2, 3}) {
            m.vertices.push_back({{f.c[idx][0], f.c[idx][1], f.c[idx][2]},
                                  {f.colour[0], f.colour[1], f.colour[2]},
                                  {0.0f, 0.0f}});
        }
    }
    return m;
}

Mesh Mesh::textured_quad_grid(std::uint32_t n) {
    // Keeps the divisions by `nf` below finite when `n` is 0.
    n = std::max<std::uint32_t>(n, 1);
    const float nf = static_cast<float>(n);
    // Edge of one quad: n = 2 gives 2.5, so the columns span -2.5 to 0 and 0 to 2.5.
    const float e = 5.0f / nf;
    Mesh m;
    m.textured = true;
    // Widened before multiplying, because n * n * 6 can pass 32 bits.
    m.vertices.reserve(static_cast<std::size_t>(n) * n * 6);
    const auto v = [&](float x, float y, float u, float w) {
        m.vertices.push_back({{x, y, 0.0f}, {1.0f, 1.0f, 1.0f}, {u, w}});
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        const float y0 = e * static_cast<float>(i) - 2.5f;
        const float y1 = y0 + e;
        for (std::uint32_t j = 0; j < n; ++j) {
            const float x0 = e * static_cast<float>(j) - 2.5f;
            const float x1 = x0 + e;
            const float u0 = static_cast<float>(j) / nf, u1 = static_cast<float>(j + 1) / nf;
            const float v0 = static_cast<float>(i) / nf, v1 = static_cast<float>(i + 1) / nf;
            v(x0, y0, u0, v0);
            v(x1, y0, u1, v0);
            v(x1, y1, u1, v1);
            v(x0, y0, u0, v0);
            v(x1, y1, u1, v1);
            v(x0, y1, u0, v1);
        }
    }
    return m;
}

SkinnedMesh SkinnedMesh::bending_strip(float x0, float x1, float y0, float y1, std::uint32_t segments,
                                       std::uint32_t bones) {
    const std::uint32_t n = std::max<std::uint32_t>(segments, 1);
    const float nf = static_cast<float>(n);
    // Index of the last bone. The test for 0 stops the unsigned subtraction from wrapping, so 0
    // bones and 1 bone both bind every vertex to bone 0.
    const float last = static_cast<float>(bones == 0 ? 0 : bones - 1);
    struct Binding {
        float y;
        std::uint32_t bone[2];
        float weight[2];
    };
    // Maps t in 0..1 to a position along the bones. With 3 bones, `last` is 2 and t = 0.75 gives
    // 1.5: bones 1 and 2, each weighing 0.5. At t = 1, `u` is 2 and `next` is held at 2, so bone 2
    // takes the full weight.
    const auto bind = [&](float t) {
        Binding b{};
        b.y = y0 + (y1 - y0) * t;
        const float u = std::floor(t * last);
        const float next = std::min(u + 1.0f, last);
        b.bone[0] = engine_core::saturating_cast<std::uint32_t>(u);
        b.bone[1] = engine_core::saturating_cast<std::uint32_t>(next);
        if (b.bone[0] == b.bone[1]) {
            b.weight[0] = 1.0f;
            b.weight[1] = 0.0f;
        } else {
            const float h = t * last - u;
            b.weight[0] = 1.0f - h;
            b.weight[1] = h;
        }
        return b;
    };
    SkinnedMesh m;
    m.vertices.reserve(static_cast<std::size_t>(n) * 6);
    const auto v = [&](float x, float u, float t, const Binding& b) {
        m.vertices.push_back({{x, b.y}, {u, t}, {b.bone[0], b.bone[1]}, {b.weight[0], b.weight[1]}});
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        const float t0 = static_cast<float>(i) / nf;
        const float t1 = static_cast<float>(i + 1) / nf;
        // The t1 of one segment and the t0 of the next come from the same division, so both sides
        // of a joint get identical positions and weights and the strip stays closed when it bends.
        const Binding b0 = bind(t0);
        const Binding b1 = bind(t1);
        v(x0, 0.0f, t0, b0);
        v(x1, 1.0f, t0, b0);
        v(x1, 1.0f, t1, b1);
        v(x0, 0.0f, t0, b0);
        v(x1, 1.0f, t1, b1);
        v(x0, 0.0f, t1, b1);
    }
    return m;
}

}  // namespace engine_render::mesh
