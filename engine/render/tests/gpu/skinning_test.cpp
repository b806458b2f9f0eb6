// The skinned mesh renderer on lavapipe: a strip bent by a bone against the
// same strip in its bind pose, and the meshes the renderer refuses.

#include <gtest/gtest.h>

#include <optional>

#include "engine/gpu/target.hpp"
#include "engine/render/skinning.hpp"
#include "gpu_test_support.hpp"

namespace {

using engine_gpu::context::GpuContext;
using engine_gpu::target::RenderTarget;
using engine_render::camera::Mat4;
using engine_render::mesh::SkinnedMesh;
using engine_render::skinning::SkinnedRenderer;

constexpr std::uint32_t kSide = 64;
constexpr std::array<float, 3> kClear{1.0f, 0.0f, 1.0f};

class Skinning : public engine_gpu::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        auto c = GpuContext::new_headless();
        ASSERT_TRUE(c.ok()) << c.error().to_text();
        ctx.emplace(std::move(c).value());
        auto r = SkinnedRenderer::create(*ctx);
        ASSERT_TRUE(r.ok()) << r.error().to_text();
        renderer.emplace(std::move(r).value());
        auto t = RenderTarget::create(*ctx, kSide, kSide);
        ASSERT_TRUE(t.ok()) << t.error().to_text();
        target.emplace(std::move(t).value());
    }
    void TearDown() override {
        target.reset();
        renderer.reset();
        ctx.reset();
        GpuTest::TearDown();
    }
    /// Draws the mesh in target pixels and tells which pixels are covered.
    std::vector<bool> covered(std::span<const Mat4> bones, const SkinnedMesh& mesh) {
        auto drawn = renderer->draw(*ctx, *target, engine_render::camera::pixel_space_matrix(kSide, kSide), bones,
                                    mesh, kClear);
        EXPECT_TRUE(drawn.ok()) << drawn.error().to_text();
        const auto px = target->read_rgba8(*ctx);
        std::vector<bool> out(kSide * kSide);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = !(px[i * 4] == 255 && px[i * 4 + 1] == 0 && px[i * 4 + 2] == 255 && px[i * 4 + 3] == 255);
        }
        return out;
    }
    static bool at(const std::vector<bool>& c, std::uint32_t x, std::uint32_t y) { return c[y * kSide + x]; }

    std::optional<GpuContext> ctx;
    std::optional<SkinnedRenderer> renderer;
    std::optional<RenderTarget> target;
};

Mat4 shifted_x(float dx) {
    Mat4 m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[12] = dx;
    return m;
}

TEST_F(Skinning, ABoneBendsTheStripAwayFromItsBindPose) {
    // A vertical strip x 24..40 over the whole height; bone 1 at the bottom end.
    const SkinnedMesh strip = SkinnedMesh::bending_strip(24.0f, 40.0f, 0.0f, 64.0f, 8, 2);

    const auto straight = covered({}, strip);
    EXPECT_TRUE(at(straight, 32, 4));
    EXPECT_TRUE(at(straight, 32, 60));
    EXPECT_FALSE(at(straight, 50, 60));
    EXPECT_FALSE(at(straight, 10, 32));

    // Identity for bone 0, a shift of 20 pixels for bone 1: the strip leans
    // further right the nearer it is to its bottom end.
    const std::vector<Mat4> bones{shifted_x(0.0f), shifted_x(20.0f)};
    const auto bent = covered(bones, strip);
    EXPECT_TRUE(at(bent, 32, 4));
    EXPECT_FALSE(at(bent, 32, 60));
    EXPECT_TRUE(at(bent, 50, 60));
    EXPECT_TRUE(at(bent, 40, 32));
    EXPECT_FALSE(at(bent, 28, 32));
}

TEST_F(Skinning, EmptyMeshesAndBonesPastThePaletteAreRefused) {
    const Mat4 vp = engine_render::camera::pixel_space_matrix(kSide, kSide);
    auto empty = renderer->draw(*ctx, *target, vp, {}, SkinnedMesh{}, kClear);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().code(), engine_core::error::ErrorCode::InvalidArgument);

    SkinnedMesh wild = SkinnedMesh::bending_strip(0.0f, 8.0f, 0.0f, 8.0f, 1, 1);
    wild.vertices[4].bone_index[1] = 64;
    auto refused = renderer->draw(*ctx, *target, vp, {}, wild, kClear);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "vertex 4 of the skinned mesh uses bone 64; bones are 0 to 63");
}

}  // namespace
