// Fullscreen passes on lavapipe: the compositor's ping-pong and presenting, the
// light map (ambient, point and directional lights, occluder shadows), the
// lighting apply pass, bloom and the colour grade. Pictures are tiny; values
// are checked with a small tolerance for 8-bit rounding between passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/gpu/compositor.hpp"
#include "engine/gpu/profiler_passes.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/lighting.hpp"
#include "engine/render/postprocess.hpp"
#include "gpu_test_support.hpp"

namespace {

using engine_gpu::compositor::Compositor;
using engine_gpu::compositor::MaterialRegistry;
using engine_gpu::compositor::PassChain;
using engine_gpu::context::GpuContext;
using engine_gpu::target::RenderTarget;
using namespace engine_render;

using Pixel = std::array<int, 4>;

class Effects : public engine_gpu::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // With timestamps, for the pass timer; nothing else depends on them.
        auto c = GpuContext::new_headless_profiling(true);
        ASSERT_TRUE(c.ok()) << c.error().to_text();
        ctx.emplace(std::move(c).value());
        registry.emplace(MaterialRegistry::create(*ctx));
        light_ids = lighting::LightingMaterials::register_materials(*ctx, *registry);
        bloom_ids = postprocess::Bloom::register_materials(*ctx, *registry);
        grade = postprocess::ColorGrade::register_material(*ctx, *registry);
    }
    void TearDown() override {
        registry.reset();
        ctx.reset();
        GpuTest::TearDown();
    }
    Compositor compositor(std::uint32_t w, std::uint32_t h) {
        auto c = Compositor::create(*ctx, w, h);
        if (!c.ok()) ADD_FAILURE() << c.error().to_text();
        return std::move(c).value();
    }
    /// Writes a picture into the compositor's current target, as a scene drawn there.
    void paint(const Compositor& c, const std::vector<std::uint8_t>& rgba) {
        ASSERT_TRUE(c.current_target().color().write(rgba).ok());
    }
    static Pixel at(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
    static void near(Pixel got, Pixel want, int tolerance, const char* what) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_LE(std::abs(got[i] - want[i]), tolerance)
                << what << ": channel " << i << " is " << got[i] << ", expected " << want[i];
        }
    }

    std::optional<GpuContext> ctx;
    std::optional<MaterialRegistry> registry;
    lighting::LightingMaterials light_ids;
    postprocess::Bloom bloom_ids;
    postprocess::ColorGrade grade;
};

TEST_F(Effects, CompositorRunsPassesInTurnAndPresentsStretched) {
    Compositor c = compositor(4, 4);
    c.run(*ctx, *registry, PassChain{});
    EXPECT_EQ(c.current(), 0u);

    // Without lights the light map is the ambient colour, in target 1.
    lighting::Lighting ambient_only;
    ambient_only.ambient = {0.2f, 0.4f, 0.6f};
    ambient_only.accumulate(*ctx, *registry, light_ids, c);
    EXPECT_EQ(c.current(), 1u);
    near(at(c.read_final(*ctx), 4, 3, 3), {51, 102, 153, 255}, 1, "ambient light map");

    // Three passes on a fresh compositor end in target 1; read_final reads it.
    Compositor fresh = compositor(4, 4);
    PassChain three;
    for (int i = 0; i < 3; ++i) three.add_fullscreen_pass(light_ids.ambient, ambient_only.ambient_uniform());
    fresh.run(*ctx, *registry, three);
    EXPECT_EQ(fresh.current(), 1u);

    // Presenting stretches onto a larger destination; one pipeline per format.
    auto big = RenderTarget::create(*ctx, 8, 6);
    auto other = RenderTarget::create(*ctx, 2, 2);
    ASSERT_TRUE(big.ok() && other.ok());
    c.present(*ctx, *big);
    c.present(*ctx, *other);
    EXPECT_EQ(c.present_pipeline_count(), 1u);
    near(at(big->read_rgba8(*ctx), 8, 7, 5), {51, 102, 153, 255}, 1, "presented picture");
}

TEST_F(Effects, LightsFadeWithRangeAndOccludersCastShadows) {
    constexpr std::uint32_t W = 64;
    Compositor map = compositor(W, 4);
    auto row0 = [&](const lighting::Lighting& l) {
        l.accumulate(*ctx, *registry, light_ids, map);
        return map.read_final(*ctx);
    };
    lighting::Lighting l;
    l.ambient = {0.0f, 0.0f, 0.0f};
    // Centre on the middle of pixel (0, 0): pixel (x, 0) lies x pixels away.
    l.lights = {lighting::PointLight{{0.5f, 0.5f}, 50.0f, 1.0f, {1.0f, 1.0f, 1.0f, 0.5f}}};
    auto px = row0(l);
    EXPECT_EQ(map.current(), 0u);  // one light: an odd chain
    near(at(px, W, 25, 0), {64, 64, 64, 255}, 1, "half the range away");
    near(at(px, W, 50, 0), {0, 0, 0, 255}, 0, "at the range");
    near(at(px, W, 60, 0), {0, 0, 0, 255}, 0, "beyond the range");

    // An occluder across x 10..12 shadows pixel 25 but not pixel 5.
    l.occluders = {{10.0f, 0.0f, 12.0f, 8.0f}};
    px = row0(l);
    near(at(px, W, 25, 0), {0, 0, 0, 255}, 0, "behind the occluder");
    near(at(px, W, 5, 0), {115, 115, 115, 255}, 1, "in front of the occluder");

    // Only the first eight occluders take part: the same wall ninth casts nothing.
    l.occluders.assign(8, lighting::Occluder{1000.0f, 1000.0f, 1001.0f, 1001.0f});
    l.occluders.push_back({10.0f, 0.0f, 12.0f, 8.0f});
    px = row0(l);
    near(at(px, W, 25, 0), {64, 64, 64, 255}, 1, "ninth occluder");

    // Light from the left, tested 20 pixels back: a wall at x 30..31 shadows
    // pixels 31..49 and no others. Two lights add up (and end in target 1).
    l.lights = {lighting::DirectionalLight{{1.0f, 0.0f}, 20.0f, 0.0f, {1.0f, 0.5f, 0.0f, 1.0f}},
                lighting::DirectionalLight{{2.0f, 0.0f}, 20.0f, 123.0f, {0.0f, 0.5f, 0.0f, 1.0f}}};
    l.occluders = {{30.0f, 0.0f, 31.0f, 8.0f}};
    px = row0(l);
    EXPECT_EQ(map.current(), 1u);
    near(at(px, W, 10, 2), {255, 255, 0, 255}, 0, "open ground");
    near(at(px, W, 40, 2), {0, 0, 0, 255}, 0, "in the wall's shadow");
    near(at(px, W, 55, 2), {255, 255, 0, 255}, 0, "past the shadow's reach");
}

TEST_F(Effects, ApplyBloomAndGradeChangeTheScene) {
    constexpr std::uint32_t W = 16;
    // Scene: black with one white pixel at (8, 8) and a grey one at (2, 2) of alpha 200.
    std::vector<std::uint8_t> picture(W * W * 4, 0);
    for (std::size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    auto set = [&](std::uint32_t x, std::uint32_t y, Pixel p) {
        for (int k = 0; k < 4; ++k) picture[(y * W + x) * 4 + k] = static_cast<std::uint8_t>(p[k]);
    };
    set(8, 8, {255, 255, 255, 255});
    set(2, 2, {128, 128, 128, 200});

    // Apply: the scene times the light map, its alpha kept.
    Compositor scene = compositor(W, W);
    Compositor light = compositor(W, W);
    lighting::Lighting l;
    l.ambient = {0.5f, 1.0f, 0.25f};
    l.accumulate(*ctx, *registry, light_ids, light);
    paint(scene, picture);
    PassChain apply;
    light_ids.add_apply_pass(apply, light.current_target());
    scene.run(*ctx, *registry, apply);
    auto px = scene.read_final(*ctx);
    near(at(px, W, 8, 8), {128, 255, 64, 255}, 1, "lit white");
    near(at(px, W, 2, 2), {64, 128, 32, 200}, 1, "lit grey keeps its alpha");

    // Bloom with one blur pair: the white pixel's halo reaches its neighbours,
    // nothing 5 pixels away, and the grey pixel stays below the threshold.
    Compositor source = compositor(W, W);
    paint(source, picture);
    scene.set_current(0);
    paint(scene, picture);
    PassChain bloom;
    bloom_ids.append_passes(bloom, {0.5f, 0.5f, 1.0f, 1}, W, W, source.current_target());
    ASSERT_EQ(bloom.size(), 4u);
    EXPECT_EQ(bloom.passes()[0].material, bloom_ids.threshold);
    EXPECT_EQ(bloom.passes()[3].material, bloom_ids.combine);
    EXPECT_EQ(bloom.passes()[3].aux, &source.current_target());
    scene.run(*ctx, *registry, bloom);
    px = scene.read_final(*ctx);
    near(at(px, W, 8, 8), {255, 255, 255, 255}, 0, "the bright pixel");
    near(at(px, W, 9, 8), {6, 6, 6, 255}, 2, "next to the bright pixel");
    near(at(px, W, 8, 12), {0, 0, 0, 255}, 1, "four pixels below");
    near(at(px, W, 13, 8), {0, 0, 0, 255}, 0, "five pixels away");
    near(at(px, W, 2, 2), {128, 128, 128, 200}, 1, "grey below the threshold");

    // The threshold pass alone: white at threshold 0.5, knee 0.5 gives half.
    scene.set_current(0);
    paint(scene, picture);
    PassChain threshold;
    threshold.add_fullscreen_pass(bloom_ids.threshold, postprocess::threshold_uniform({0.5f, 0.5f, 1.0f, 0}));
    scene.run(*ctx, *registry, threshold);
    near(at(scene.read_final(*ctx), W, 8, 8), {128, 128, 128, 255}, 1, "threshold of white");

    // The neutral grade leaves the picture as it was.
    scene.set_current(0);
    paint(scene, picture);
    PassChain neutral;
    grade.append_pass(neutral, {});
    scene.run(*ctx, *registry, neutral);
    px = scene.read_final(*ctx);
    near(at(px, W, 2, 2), {128, 128, 128, 200}, 1, "neutral grade");
    near(at(px, W, 8, 8), {255, 255, 255, 255}, 1, "neutral grade");
}

TEST_F(Effects, BloomOverTheLitPictureInPlaceEqualsBloomOverASecondDrawing) {
    constexpr std::uint32_t W = 24, H = 16;
    // Every channel varies, alpha too, with bright spots for the bloom to catch.
    std::vector<std::uint8_t> picture(W * H * 4);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>((i * 97 + i / 7) % 256);
    Compositor light = compositor(W, H);
    lighting::Lighting l;
    l.ambient = {0.3f, 0.6f, 0.9f};
    l.lights = {lighting::PointLight{{12.5f, 8.5f}, 6.0f, 1.5f, {1, 0.8f, 0.5f, 1}}};
    l.accumulate(*ctx, *registry, light_ids, light);
    struct Case {
        const char* what;
        postprocess::BloomParams params;
        /// The highlights are blended back (else the copied scene runs the whole chain).
        bool blended;
        /// Largest difference per channel: an intensity whose products can fall
        /// on a half may round the other way when the blend adds them.
        int tolerance;
    };
    const Case cases[] = {
        {"two blur pairs", {0.3f, 0.2f, 0.8f, 2}, true, 0},
        {"the game's settings", {0.62f, 0.12f, 0.82f, 3}, true, 1},
        {"an intensity above 1", {0.2f, 0.1f, 2.5f, 1}, true, 1},
        {"a negative intensity", {0.3f, 0.2f, -0.5f, 1}, false, 0},
        {"no blur pass", {0.3f, 0.2f, 1.0f, 0}, false, 0},
    };
    for (const Case& c : cases) {
        const auto& params = c.params;
        for (const bool lit : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (lit ? ", lit" : ", unlit"));
            // Drawn twice: once for the frame, once more (and lit again) as the bloom's source.
            Compositor scene = compositor(W, H), source = compositor(W, H);
            paint(source, picture);
            if (lit) {
                PassChain apply;
                light_ids.add_apply_pass(apply, light.current_target());
                source.run(*ctx, *registry, apply);
            }
            paint(scene, picture);
            PassChain twice;
            if (lit) light_ids.add_apply_pass(twice, light.current_target());
            bloom_ids.append_passes(twice, params, W, H, source.current_target());
            scene.run(*ctx, *registry, twice);

            // Drawn once, the highlights made beside it.
            Compositor once = compositor(W, H), copy = compositor(W, H);
            paint(once, picture);
            PassChain chain;
            if (lit) light_ids.add_apply_pass(chain, light.current_target());
            bloom_ids.continue_with_passes(*ctx, *registry, once, chain, copy, params);
            EXPECT_EQ(postprocess::adds_by_blending(params), c.blended);
            EXPECT_EQ(chain.size(), c.blended ? 1u : 2u + 2u * params.blur_passes);
            once.run(*ctx, *registry, chain);
            const auto got = once.read_final(*ctx);
            const auto want = scene.read_final(*ctx);
            ASSERT_EQ(got.size(), want.size());
            int worst = 0;
            for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
            EXPECT_LE(worst, c.tolerance);
            if (c.tolerance == 0) EXPECT_EQ(got, want);
        }
    }
}

TEST_F(Effects, ApplyMultipliesEverySceneValueByEveryLightValueWithinOneStep) {
    // Scene value x along the rows, light value y down the columns, every pair:
    // x * y / 255 rounded (never a tie for whole x and y), the scene's alpha kept.
    // The blend's 8-bit product is one step low for a few pairs (24 of 65,536
    // on lavapipe); no value is further off.
    constexpr std::uint32_t N = 256;
    std::vector<std::uint8_t> scene_px(N * N * 4), light_px(N * N * 4);
    for (std::uint32_t y = 0; y < N; ++y) {
        for (std::uint32_t x = 0; x < N; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * N + x) * 4;
            const auto xv = static_cast<std::uint8_t>(x), yv = static_cast<std::uint8_t>(y);
            scene_px[i] = xv, scene_px[i + 1] = static_cast<std::uint8_t>(255 - x), scene_px[i + 2] = xv;
            scene_px[i + 3] = static_cast<std::uint8_t>(x ^ y);
            light_px[i] = yv, light_px[i + 1] = yv, light_px[i + 2] = static_cast<std::uint8_t>(255 - y);
            light_px[i + 3] = 255;
        }
    }
    Compositor scene = compositor(N, N), light = compositor(N, N);
    paint(scene, scene_px);
    paint(light, light_px);
    PassChain apply;
    light_ids.add_apply_pass(apply, light.current_target());
    scene.run(*ctx, *registry, apply);
    EXPECT_EQ(scene.current(), 0u) << "the apply draws in place";
    const auto got = scene.read_final(*ctx);
    int off_by_one = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int want = i % 4 == 3 ? scene_px[i] : (scene_px[i] * light_px[i] * 2 + 255) / 510;
        if (i % 4 == 3 || std::abs(got[i] - want) > 1) {
            ASSERT_EQ(int{got[i]}, want) << "byte " << i;
        } else if (got[i] != want) {
            ++off_by_one;
        }
    }
    EXPECT_LE(off_by_one, static_cast<int>(N * N * 3 / 1000)) << "values one step off";
}

TEST_F(Effects, AFillPassGivesThePictureOfTheAmbientPass) {
    // Channels on and between the 8-bit steps, halves included, and out of range.
    std::vector<std::array<float, 3>> colours = {{0.97f, 0.97f, 1.0f}, {0.0f, 0.5f, 1.0f}, {-0.25f, 1.5f, 0.1f}};
    for (int k = 0; k < 255; k += 7) {
        const float v = static_cast<float>(k);
        colours.push_back({v / 255.0f, (v + 0.5f) / 255.0f, (v + 0.25f) / 255.0f});
    }
    Compositor filled = compositor(8, 4), drawn = compositor(8, 4);
    for (const auto& rgb : colours) {
        SCOPED_TRACE(testing::Message() << rgb[0] << " " << rgb[1] << " " << rgb[2]);
        lighting::Lighting l;
        l.ambient = rgb;
        PassChain fill, pass;
        fill.add_fill_pass(light_ids.ambient, {rgb[0], rgb[1], rgb[2], 1.0f});
        pass.add_fullscreen_pass(light_ids.ambient, l.ambient_uniform());
        filled.set_current(0);
        drawn.set_current(0);
        filled.run(*ctx, *registry, fill);
        drawn.run(*ctx, *registry, pass);
        EXPECT_EQ(filled.current(), 1u);
        EXPECT_EQ(filled.read_final(*ctx), drawn.read_final(*ctx));
    }
}

TEST_F(Effects, BlendedLightsGiveTheMapOfWholePicturePasses) {
    // Each light map is built both ways on compositors that are reused from case
    // to case (their uniform buffers too): blended over the light's reach by
    // `accumulate`, and with one whole-picture pass per light as the chain says.
    constexpr std::uint32_t W = 48, H = 32;
    Compositor blended = compositor(W, H);
    Compositor whole = compositor(W, H);
    using lighting::DirectionalLight;
    using lighting::PointLight;
    struct Case {
        const char* what;
        lighting::Lighting lighting;
    };
    const PointLight middle{{24.0f, 16.0f}, 10.0f, 1.0f, {1.0f, 0.8f, 0.6f, 0.9f}};
    const Case cases[] = {
        {"one light in the middle", {{middle}, {}, {0.1f, 0.1f, 0.1f}}},
        {"a fractional centre and falloff",
         {{PointLight{{10.3f, 7.7f}, 6.5f, 2.5f, {0.2f, 1.0f, 0.5f, 1.3f}}},
          {},
          {0.0f, 0.0f, 0.0f}}},
        {"half outside the top left corner",
         {{PointLight{{-3.0f, 2.0f}, 12.0f, 1.0f, {1, 1, 1, 1}}}, {}, {0.3f, 0.2f, 0.1f}}},
        {"past the bottom right corner",
         {{PointLight{{50.5f, 33.5f}, 4.0f, 1.0f, {1, 1, 1, 1}}}, {}, {0.0f, 0.0f, 0.0f}}},
        {"wholly outside",
         {{PointLight{{200.0f, 200.0f}, 5.0f, 1.0f, {1, 1, 1, 1}}}, {}, {0.5f, 0.5f, 0.5f}}},
        {"overlapping lights saturate",
         {{middle, PointLight{{28.0f, 18.0f}, 9.0f, 0.5f, {1.0f, 1.0f, 1.0f, 3.0f}}, middle},
          {},
          {0.2f, 0.2f, 0.2f}}},
        {"an occluder's shadow", {{middle}, {{27.0f, 10.0f, 28.0f, 30.0f}}, {0.0f, 0.0f, 0.0f}}},
        {"a directional light beside a point light",
         {{DirectionalLight{{1.0f, 0.5f}, 12.0f, 0.0f, {0.3f, 0.3f, 0.6f, 1.0f}}, middle},
          {{20.0f, 4.0f, 22.0f, 12.0f}},
          {0.05f, 0.05f, 0.05f}}},
        {"a range of zero",
         {{PointLight{{5.5f, 5.5f}, 0.0f, 1.0f, {1, 1, 1, 1}}}, {}, {0.0f, 0.0f, 0.0f}}},
        {"a light that takes light away",
         {{PointLight{{24.0f, 16.0f}, 12.0f, 1.0f, {-1.0f, -0.5f, 0.0f, 0.5f}}},
          {},
          {0.6f, 0.6f, 0.6f}}},
    };
    for (const Case& c : cases) {
        c.lighting.accumulate(*ctx, *registry, light_ids, blended);
        EXPECT_EQ(blended.current(), c.lighting.lights.size() % 2 == 1 ? 0u : 1u) << c.what;
        whole.set_current(0);
        whole.run(
            *ctx, *registry,
            c.lighting.light_chain(light_ids, {static_cast<float>(W), static_cast<float>(H)}));
        const auto got = blended.read_final(*ctx);
        const auto want = whole.read_final(*ctx);
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - want[i]));
        EXPECT_LE(worst, 1) << c.what;
    }
    // The light that takes light away really darkens the middle.
    const auto& away = cases[9].lighting;
    away.accumulate(*ctx, *registry, light_ids, blended);
    near(at(blended.read_final(*ctx), W, 24, 16), {33, 93, 153, 255}, 1,
         "a light that takes light away");
}

/// A picture in which every channel varies from pixel to pixel, alpha too.
std::vector<std::uint8_t> varied_picture(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>((i * 89 + i / 5) % 256);
    return picture;
}

/// The blur pass worked out on the CPU: nine taps along one axis, the edge
/// pixel repeated beyond the picture, alpha 1.
std::vector<std::uint8_t> blurred(const std::vector<std::uint8_t>& in, std::uint32_t w,
                                  std::uint32_t h, bool horizontal) {
    const float weights[5] = {0.227027f, 0.1945946f, 0.1216216f, 0.0540540f, 0.0162162f};
    std::vector<std::uint8_t> out(in.size());
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = -4; k <= 4; ++k) {
                    const auto along = [&](std::uint32_t at, std::uint32_t side) {
                        return static_cast<std::uint32_t>(
                            std::clamp<std::int64_t>(std::int64_t{at} + k, 0, side - 1));
                    };
                    const std::uint32_t tx = horizontal ? along(x, w) : x;
                    const std::uint32_t ty = horizontal ? y : along(y, h);
                    sum += static_cast<float>(in[(ty * w + tx) * 4 + c]) / 255.0f *
                           weights[std::abs(k)];
                }
                const float value = c == 3 ? 1.0f : std::min(sum, 1.0f);
                out[(y * w + x) * 4 + c] = static_cast<std::uint8_t>(std::lround(value * 255.0f));
            }
        }
    }
    return out;
}

TEST_F(Effects, PassesReadTheirPicturesAsFilteringAtPixelCentresWould) {
    // Sizes odd and even, wide and tall, one of a single row.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{13, 7}, {16, 16}, {5, 11}, {9, 1}};
    for (const auto& [W, H] : sizes) {
        SCOPED_TRACE(testing::Message() << W << "x" << H);
        const auto picture = varied_picture(W, H);
        // Each tap of a blur reads the texel a whole number of pixels away.
        for (const bool horizontal : {true, false}) {
            Compositor c = compositor(W, H);
            paint(c, picture);
            PassChain blur;
            blur.add_fullscreen_pass(bloom_ids.blur, postprocess::blur_uniform(horizontal, W, H));
            c.run(*ctx, *registry, blur);
            const auto got = c.read_final(*ctx);
            const auto want = blurred(picture, W, H, horizontal);
            int worst = 0;
            for (std::size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(got[i] - want[i]));
            EXPECT_LE(worst, 1) << (horizontal ? "horizontal" : "vertical");
            // The blur of the same axis fixed in its shader gives the same picture.
            Compositor fixed = compositor(W, H);
            paint(fixed, picture);
            PassChain axis;
            axis.add_fullscreen_pass(horizontal ? bloom_ids.blur_horizontal : bloom_ids.blur_vertical, {});
            fixed.run(*ctx, *registry, axis);
            EXPECT_EQ(fixed.read_final(*ctx), got) << (horizontal ? "horizontal" : "vertical");
        }
        // Presenting onto a picture of the same size and copying give the picture itself.
        Compositor c = compositor(W, H);
        paint(c, picture);
        auto presented = RenderTarget::create(*ctx, W, H);
        ASSERT_TRUE(presented.ok());
        c.present(*ctx, *presented);
        EXPECT_EQ(presented->read_rgba8(*ctx), picture) << "present";
        Compositor copy = compositor(W, H);
        c.copy_current_to(*ctx, copy.current_target());
        EXPECT_EQ(copy.read_final(*ctx), picture) << "copy";
    }
}

TEST_F(Effects, ALightMapOfAnotherSizeIsStillSampledOverTheScene) {
    constexpr std::uint32_t W = 12, H = 8;
    Compositor small = compositor(3, 2);
    lighting::Lighting l;
    l.ambient = {0.5f, 1.0f, 0.25f};
    l.accumulate(*ctx, *registry, light_ids, small);
    Compositor scene = compositor(W, H);
    paint(scene, std::vector<std::uint8_t>(W * H * 4, 200));
    PassChain apply;
    light_ids.add_apply_pass(apply, small.current_target());
    scene.run(*ctx, *registry, apply);
    const auto px = scene.read_final(*ctx);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {11u, 7u}, {6u, 3u}})
        near(at(px, W, x, y), {100, 200, 50, 200}, 1, "lit through a smaller map");
}

TEST_F(Effects, APassTimerNamesEachRenderPassOfTheFrame) {
    constexpr std::uint32_t W = 20, H = 10;
    auto made = engine_gpu::profiler::PassTimer::create(*ctx, 8);
    if (!made) GTEST_SKIP() << "this device offers no timestamp queries";
    auto& timer = *made;
    Compositor light = compositor(W, H), scene = compositor(W, H), copy = compositor(W, H);
    for (Compositor* c : {&light, &scene, &copy}) c->time_passes_with(&timer);
    // The ambient pass, then two lights blended in one render pass (a third
    // lies wholly outside and draws nothing).
    lighting::Lighting l;
    l.lights = {lighting::PointLight{{5.0f, 5.0f}, 3.0f, 1.0f, {1, 1, 1, 1}},
                lighting::PointLight{{500.0f, 5.0f}, 3.0f, 1.0f, {1, 1, 1, 1}},
                lighting::PointLight{{15.0f, 5.0f}, 3.0f, 1.0f, {1, 1, 1, 1}}};
    l.accumulate(*ctx, *registry, light_ids, light);
    paint(scene, varied_picture(W, H));
    PassChain chain;
    light_ids.add_apply_pass(chain, light.current_target());
    bloom_ids.continue_with_passes(*ctx, *registry, scene, chain, copy, {0.5f, 0.1f, 1.0f, 2});
    scene.run(*ctx, *registry, chain);
    auto frame = RenderTarget::create(*ctx, W, H);
    ASSERT_TRUE(frame.ok());
    scene.present(*ctx, *frame);
    ctx->wait_idle();

    const std::vector<std::string> expected = {
        "lighting ambient", "lighting add blended", "lighting apply", "bloom threshold",
        "bloom blur",       "bloom blur",           "bloom blur",     "bloom blur"};
    const auto passes = timer.read(*ctx);
    ASSERT_EQ(passes.size(), expected.size()) << "a timer of 8 passes keeps the first 8";
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].name, expected[i]);
        ASSERT_TRUE(passes[i].milliseconds.has_value()) << passes[i].name;
        EXPECT_GE(*passes[i].milliseconds, 0.0) << passes[i].name;
    }
    // A new frame starts at the first slot: the present is timed now.
    timer.restart();
    scene.present(*ctx, *frame);
    ctx->wait_idle();
    const auto next = timer.read(*ctx);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].name, "compositor present");
    EXPECT_TRUE(next[0].milliseconds.has_value());
}

}  // namespace
