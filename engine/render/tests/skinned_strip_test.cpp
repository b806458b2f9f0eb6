// The skinned test strip and the bone palette (no GPU).

#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/mesh.hpp"
#include "engine/render/skinning.hpp"

namespace {

using engine_render::camera::Mat4;
using engine_render::mesh::SkinnedMesh;
using engine_render::mesh::SkinnedVertex;

// The strip runs from y 0 to 4 in 4 segments of 6 vertices each. Its 3 bones are spread evenly
// over the height, at y 0, 2 and 4, and a vertex is blended between the bone at or below it and
// the next one up.
TEST(BendingStrip, VerticesAreBoundToTheBonesTheyLieBetween) {
    const SkinnedMesh m = SkinnedMesh::bending_strip(-1.0f, 1.0f, 0.0f, 4.0f, 4, 3);
    ASSERT_EQ(m.vertices.size(), 24u);
    // At y 1 the vertex is halfway from bone 0 to bone 1, hence 0.5 each. At y 2 it sits on bone 1
    // and belongs to the pair (1, 2), not (0, 1). At y 4 there is no next bone, so the second
    // index is held at 2 with weight 0 and stays inside the palette.
    const struct {
        float y;
        std::uint32_t a, b;
        float wa, wb;
    } cases[] = {{0.0f, 0, 1, 1.0f, 0.0f}, {1.0f, 0, 1, 0.5f, 0.5f}, {2.0f, 1, 2, 1.0f, 0.0f},
                 {3.0f, 1, 2, 0.5f, 0.5f}, {4.0f, 2, 2, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        // Without this count a height that no vertex has would pass unchecked.
        int seen = 0;
        for (const SkinnedVertex& v : m.vertices) {
            if (v.position[1] != c.y) continue;
            ++seen;
            // Exact comparison works because these heights, halves and quarters have exact float
            // values.
            EXPECT_EQ(v.bone_index[0], c.a) << "y " << c.y;
            EXPECT_EQ(v.bone_index[1], c.b) << "y " << c.y;
            EXPECT_EQ(v.weight[0], c.wa) << "y " << c.y;
            EXPECT_EQ(v.weight[1], c.wb) << "y " << c.y;
            EXPECT_EQ(v.uv[1], c.y / 4.0f);
            EXPECT_EQ(v.uv[0], v.position[0] == 1.0f ? 1.0f : 0.0f);
        }
        EXPECT_GT(seen, 0) << "y " << c.y;
    }
    // The first quad: two triangles over (x0, t0), (x1, t0), (x1, t1) and (x0, t0), (x1, t1), (x0, t1).
    const float corners[6][2] = {{-1, 0}, {1, 0}, {1, 1}, {-1, 0}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.vertices[i].position[0], corners[i][0]) << i;
        EXPECT_EQ(m.vertices[i].position[1], corners[i][1]) << i;
    }
}

TEST(BendingStrip, FewBonesOrNoSegments) {
    // With one bone the spacing would divide by bones - 1 = 0, and with none that unsigned
    // difference would wrap. Both cases bind every vertex fully to bone 0.
    for (std::uint32_t bones : {0u, 1u}) {
        for (const SkinnedVertex& v : SkinnedMesh::bending_strip(0.0f, 1.0f, 0.0f, 1.0f, 3, bones).vertices) {
            EXPECT_EQ(v.bone_index[0], 0u);
            EXPECT_EQ(v.bone_index[1], 0u);
            EXPECT_EQ(v.weight[0], 1.0f);
            EXPECT_EQ(v.weight[1], 0.0f);
        }
    }
    // Zero segments act as one, so the strip still has a quad to draw, byte for byte the same.
    const SkinnedMesh none = SkinnedMesh::bending_strip(0.0f, 1.0f, 0.0f, 1.0f, 0, 2);
    const SkinnedMesh one = SkinnedMesh::bending_strip(0.0f, 1.0f, 0.0f, 1.0f, 1, 2);
    ASSERT_EQ(none.vertices.size(), 6u);
    EXPECT_EQ(std::memcmp(none.vertices.data(), one.vertices.data(), 6 * sizeof(SkinnedVertex)), 0);
}

TEST(BonePalette, TakesTheFirst64AndFillsWithIdentity) {
    const Mat4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Element 12 is the x translation in column-major order; it marks each matrix with its index.
    const auto shifted = [](float x) {
        Mat4 m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m[12] = x;
        return m;
    };
    // The palette has a fixed length, and 63 is its last slot. Unfilled slots hold the identity,
    // so a vertex bound to one stays where it is instead of collapsing as it would under a zero
    // matrix.
    EXPECT_EQ(engine_render::skinning::bone_palette({})[63], identity);

    std::vector<Mat4> many;
    // 70 matrices are six too many; the surplus is dropped without an error.
    for (int i = 0; i < 70; ++i) many.push_back(shifted(static_cast<float>(i)));
    const auto all = engine_render::skinning::bone_palette(many);
    EXPECT_EQ(all[0], shifted(0.0f));
    EXPECT_EQ(all[63], shifted(63.0f));

    const auto two = engine_render::skinning::bone_palette(std::span(many).first(2));
    // Slot 1 is the telling one, as shifted(0) in slot 0 equals the identity filler.
    EXPECT_EQ(two[1], shifted(1.0f));
    EXPECT_EQ(two[2], identity);
}

}  // namespace
