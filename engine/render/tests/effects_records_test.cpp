// The records fullscreen passes are handed: uniform sizing and padding, the
// little-endian float image, the lighting and bloom records. No GPU is touched.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/gpu/compositor.hpp"
#include "engine/render/lighting.hpp"
#include "engine/render/postprocess.hpp"

namespace {

using namespace engine_render;

// Assembles each float from its bytes, lowest first, so the result does not depend on the host's
// byte order. Leftover bytes that do not fill a float are dropped by the division.
std::vector<float> floats_of(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(bytes[i * 4 + b]) << (8 * b);
        out[i] = std::bit_cast<float>(bits);
    }
    return out;
}

TEST(FullscreenRecords, UniformSizesRoundUpAndBytesAreCutOrPadded) {
    using engine_gpu::compositor::fitted_uniforms;
    using engine_gpu::compositor::rounded_uniform_size;
    // Sizes go up to the next multiple of 16: 20 becomes 32, exact multiples stay as they are, and
    // 0 stays 0 instead of becoming 16.
    const std::pair<std::uint64_t, std::uint64_t> sizes[] = {{0, 0}, {1, 16}, {16, 16}, {20, 32}, {176, 176}};
    for (const auto& [given, rounded] : sizes) EXPECT_EQ(rounded_uniform_size(given), rounded) << given;

    // Input shorter than the uniform keeps its bytes and gets zeros after them. Longer input, such
    // as the forty bytes below, loses its tail, so the result always has the requested size.
    const std::vector<std::uint8_t> eight(8, 7);
    const auto padded = fitted_uniforms(eight, 32);
    ASSERT_EQ(padded.size(), 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(padded.begin(), padded.begin() + 8), eight);
    EXPECT_EQ(std::vector<std::uint8_t>(padded.begin() + 8, padded.end()), std::vector<std::uint8_t>(24, 0));
    std::vector<std::uint8_t> forty(40);
    for (std::size_t i = 0; i < forty.size(); ++i) forty[i] = static_cast<std::uint8_t>(i);
    const auto cut = fitted_uniforms(forty, 32);
    EXPECT_EQ(cut, std::vector<std::uint8_t>(forty.begin(), forty.begin() + 32));

    // 1.0f is 0x3f800000, stored lowest byte first.
    const float one[] = {1.0f};
    EXPECT_EQ(engine_gpu::compositor::uniform_bytes(one), (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3f}));
}

TEST(LightingRecords, LightRecordsCarryKindParamsColourAndTheFirstEightOccluders) {
    lighting::Lighting scene;
    // Nine occluders are one more than a record holds. The count sent must be 8, and the ninth
    // must leave no trace.
    for (int i = 0; i < 9; ++i) {
        const float f = static_cast<float>(i);
        scene.occluders.push_back({f, f + 1.0f, f + 2.0f, f + 3.0f});
    }
    const lighting::Light point = lighting::PointLight{{10.0f, 20.0f}, 100.0f, 2.0f, {1.0f, 0.5f, 0.25f, 0.5f}};
    const auto p = floats_of(scene.light_uniform(point, {64.0f, 32.0f}));
    // Twelve leading floats plus 8 occluders of 4 floats make 44. The leading ones are the target
    // size, the kind (0 for a point light), the occluder count, the light's position, range and
    // strength, and its colour. Occluder i starts at float 12 + 4 * i, so the eighth starts at 40.
    ASSERT_EQ(p.size(), 44u);  // 176 bytes
    EXPECT_EQ(std::vector<float>(p.begin(), p.begin() + 12),
              (std::vector<float>{64, 32, 0, 8, 10, 20, 100, 2, 1, 0.5f, 0.25f, 0.5f}));
    EXPECT_EQ(std::vector<float>(p.begin() + 40, p.end()), (std::vector<float>{7, 8, 9, 10}));  // eighth

    lighting::Lighting bare;
    const lighting::Light sun = lighting::DirectionalLight{{3.0f, 4.0f}, 50.0f, 9.0f, {1, 1, 1, 1}};
    const auto d = floats_of(bare.light_uniform(sun, {8.0f, 8.0f}));
    // A directional light has kind 1 and puts its direction where a point light has its position.
    EXPECT_EQ(std::vector<float>(d.begin(), d.begin() + 8), (std::vector<float>{8, 8, 1, 0, 3, 4, 50, 9}));
    // The record keeps its full length without occluders, and the 32 unused floats must be zero.
    EXPECT_EQ(std::vector<float>(d.begin() + 12, d.end()), std::vector<float>(32, 0.0f));

    bare.ambient = {0.25f, 0.5f, 0.75f};
    EXPECT_EQ(floats_of(bare.ambient_uniform()), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    bare.lights = {point, sun};
    // The ambient pass comes first with the first material. Both lights then share the second one,
    // whatever their kind, and are told apart by the kind in their uniforms.
    const auto chain = bare.light_chain({4, 5, 6}, {8.0f, 8.0f});
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain.passes()[0].material, 4u);
    EXPECT_EQ(chain.passes()[1].material, 5u);
    EXPECT_EQ(chain.passes()[2].material, 5u);
    EXPECT_EQ(chain.passes()[2].uniforms, bare.light_uniform(sun, {8.0f, 8.0f}));
}

TEST(LightingRecords, ALightReachesTheBoxAroundItsRangeCutToTheMap) {
    using engine_gpu::compositor::PixelRect;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        lighting::Light light;
        // An empty optional means the light has no bounding box and its pass covers everything. A
        // rectangle of zero size means the opposite: no pixel is reached.
        std::optional<PixelRect> reach;
    };
    const Case cases[] = {
        // Centres within 5 of (10, 10) lie on pixels 5..14; the box rounds
        // outward and adds a pixel on each side.
        {lighting::PointLight{{10.0f, 10.0f}, 5.0f, 1.0f, {1, 1, 1, 1}}, PixelRect{3, 3, 14, 14}},
        {lighting::PointLight{{10.5f, 20.5f}, 2.0f, 1.0f, {1, 1, 1, 1}}, PixelRect{7, 17, 7, 7}},
        {lighting::PointLight{{1.0f, 62.0f}, 6.0f, 1.0f, {1, 1, 1, 1}}, PixelRect{0, 54, 9, 10}},
        {lighting::PointLight{{200.0f, 10.0f}, 6.0f, 1.0f, {1, 1, 1, 1}}, PixelRect{0, 0, 0, 0}},
        {lighting::PointLight{{10.0f, 10.0f}, -1.0f, 1.0f, {1, 1, 1, 1}}, PixelRect{0, 0, 0, 0}},
        {lighting::PointLight{{10.0f, 10.0f}, 1e9f, 1.0f, {1, 1, 1, 1}}, PixelRect{0, 0, 64, 64}},
        {lighting::PointLight{{10.0f, 10.0f}, inf, 1.0f, {1, 1, 1, 1}}, std::nullopt},
        {lighting::PointLight{{nan, 10.0f}, 4.0f, 1.0f, {1, 1, 1, 1}}, std::nullopt},
        {lighting::DirectionalLight{{1.0f, 0.0f}, 20.0f, 0.0f, {1, 1, 1, 1}}, std::nullopt},
    };
    // The third light, at (1, 62) with range 6, is cut at the left and bottom edges: x starts at
    // 0, and 54 + 10 = 64 is the map's end. A huge finite range is cut to the whole map, but an
    // infinite range or a NaN position gives no box at all.
    for (const Case& c : cases) EXPECT_EQ(lighting::light_reach(c.light, 64, 64), c.reach);

    // Only lights that never take light away are added by blending.
    const float nan_f = std::numeric_limits<float>::quiet_NaN();
    // Zero colour components and a fourth component above 1 are accepted; only the sign matters
    // for them.
    EXPECT_TRUE(lighting::adds_by_blending(
        lighting::PointLight{{0, 0}, 5.0f, 2.0f, {1.0f, 0.0f, 0.5f, 2.0f}}));
    EXPECT_TRUE(
        lighting::adds_by_blending(lighting::DirectionalLight{{0, 1}, 5.0f, 0.0f, {1, 1, 1, 0}}));
    EXPECT_FALSE(lighting::adds_by_blending(
        lighting::PointLight{{0, 0}, 5.0f, 1.0f, {1.0f, -0.1f, 0.5f, 1.0f}}));
    EXPECT_FALSE(lighting::adds_by_blending(
        lighting::PointLight{{0, 0}, 5.0f, 1.0f, {1.0f, 1.0f, 1.0f, -1.0f}}));
    // NaN is refused as well, so a check that merely looks for values below zero is not enough.
    EXPECT_FALSE(lighting::adds_by_blending(
        lighting::DirectionalLight{{0, 1}, 5.0f, 0.0f, {nan_f, 1, 1, 1}}));
    EXPECT_FALSE(
        lighting::adds_by_blending(lighting::PointLight{{0, 0}, 5.0f, -1.0f, {1, 1, 1, 1}}));
    // A range of zero is refused although nothing in this light is negative.
    EXPECT_FALSE(
        lighting::adds_by_blending(lighting::PointLight{{0, 0}, 0.0f, 1.0f, {1, 1, 1, 1}}));

    // The blended chain: the ambient pass, then a pass within each light's reach;
    // a light that reaches no pixel gets none.
    lighting::Lighting scene;
    // The indexes pick a bounded light, one off the map and one without bounds, so they depend on
    // the order of the table above. The middle one is dropped, which leaves the ambient pass and
    // two light passes.
    scene.lights = {cases[0].light, cases[3].light, cases[8].light};
    const auto chain = scene.blended_light_chain({4, 5, 6, 7}, 64, 64);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain.passes()[0].material, 4u);
    // Blended lights use the fourth material, not the second one that light_chain uses.
    EXPECT_EQ(chain.passes()[1].material, 7u);
    EXPECT_EQ(chain.passes()[1].area, cases[0].reach);
    EXPECT_EQ(chain.passes()[1].uniforms, scene.light_uniform(cases[0].light, {64.0f, 64.0f}));
    EXPECT_EQ(chain.passes()[2].material, 7u);
    EXPECT_EQ(chain.passes()[2].area, std::nullopt);
}

TEST(BloomRecords, KneeIsAtLeastTheMinimumAndTexelsNeverDivideByZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero, negative or NaN knee is replaced by 0.0001, and a larger one passes through
    // unchanged. NaN compares false with everything, so the order of operands in that clamp
    // matters.
    const std::pair<float, float> knees[] = {{0.0f, 0.0001f}, {-1.0f, 0.0001f}, {nan, 0.0001f}, {0.12f, 0.12f}};
    for (const auto& [given, sent] : knees) {
        postprocess::BloomParams params{0.62f, given, 0.82f, 3};
        EXPECT_EQ(floats_of(postprocess::threshold_uniform(params)), (std::vector<float>{0.62f, sent, 0, 0}))
            << given;
    }
    // The first two floats are the blur direction, the last two the size of a texel. A zero
    // dimension counts as 1, so width 0 gives 1 and height 4 gives 0.25.
    EXPECT_EQ(floats_of(postprocess::blur_uniform(true, 0, 4)), (std::vector<float>{1, 0, 1, 0.25f}));
    EXPECT_EQ(floats_of(postprocess::blur_uniform(false, 8, 0)), (std::vector<float>{0, 1, 0.125f, 1}));
    EXPECT_EQ(floats_of(postprocess::combine_uniform({0.6f, 0.1f, 0.82f, 3})), (std::vector<float>{0.82f, 0, 0, 0}));
    // A zero follows the first three values so that the colour triple starts on the next group of
    // four floats.
    EXPECT_EQ(floats_of(postprocess::grade_uniform({2.0f, 3.0f, 4.0f, {0.5f, 0.25f, 0.125f}})),
              (std::vector<float>{2, 3, 4, 0, 0.5f, 0.25f, 0.125f, 0}));
}

}  // namespace
