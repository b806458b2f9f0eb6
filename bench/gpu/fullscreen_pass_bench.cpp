// One fullscreen pass of each kind the match frame runs, on a 1920x1080
// compositor, each until the device is idle: what a pass costs on the driver.
// Kinds: 0 ambient, 1 threshold, 2 blur, 3 lighting apply, 4 bloom combine,
// 5 present onto a picture of the same size, 6 one light within its reach,
// 7 the copy the bloom used to add its highlights onto, 8 the threshold reading
// the scene as its second picture, 9 the highlights blended onto the scene,
// 10 a fill of the whole picture with one colour.
// Run with VK_ICD_FILENAMES pointing at the driver to measure (lavapipe here).

#include <benchmark/benchmark.h>

#include "engine/core/panic.hpp"
#include "engine/gpu/compositor.hpp"
#include "engine/render/lighting.hpp"
#include "engine/render/postprocess.hpp"

namespace {

using engine_gpu::compositor::Compositor;
using engine_gpu::compositor::MaterialRegistry;
using engine_gpu::compositor::PassChain;
using engine_gpu::context::GpuContext;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

enum Kind : int {
    Ambient,
    Threshold,
    Blur,
    Apply,
    Combine,
    Present,
    LightInReach,
    Copy,
    ThresholdFrom,
    AddBloom,
    Fill
};

void BM_FullscreenPass(benchmark::State& state) {
    auto made = GpuContext::new_headless();
    if (!made.ok()) engine_core::panic("a headless context: " + made.error().to_text());
    GpuContext ctx = std::move(made).value();
    auto registry = MaterialRegistry::create(ctx);
    const auto bloom = engine_render::postprocess::Bloom::register_materials(ctx, registry);
    const auto light =
        engine_render::lighting::LightingMaterials::register_materials(ctx, registry);
    auto c = Compositor::create(ctx, kWidth, kHeight).value();
    auto other = Compositor::create(ctx, kWidth, kHeight).value();
    const engine_render::postprocess::BloomParams params;
    engine_render::lighting::Lighting lighting;
    lighting.lights = {
        engine_render::lighting::PointLight{{960.0f, 540.0f}, 46.0f, 2.0f, {1, 1, 1, 1}}};
    PassChain chain;
    switch (static_cast<Kind>(state.range(0))) {
        case Ambient:
            chain.add_fullscreen_pass(light.ambient, lighting.ambient_uniform());
            break;
        case Threshold:
            chain.add_fullscreen_pass(bloom.threshold,
                                      engine_render::postprocess::threshold_uniform(params));
            break;
        case Blur:
            chain.add_fullscreen_pass(
                bloom.blur, engine_render::postprocess::blur_uniform(true, kWidth, kHeight));
            break;
        case Apply:
            light.add_apply_pass(chain, other.current_target());
            break;
        case Combine:
            chain.add_fullscreen_pass_with_aux(bloom.combine,
                                               engine_render::postprocess::combine_uniform(params),
                                               other.current_target());
            break;
        case Present:
        case Copy:
            break;
        case ThresholdFrom:
            chain.add_fullscreen_pass_with_aux(
                bloom.threshold_from, engine_render::postprocess::threshold_uniform(params),
                other.current_target());
            break;
        case AddBloom:
            chain.add_fullscreen_pass_with_aux(bloom.add,
                                               engine_render::postprocess::combine_uniform(params),
                                               other.current_target());
            break;
        case Fill:
            chain.add_fill_pass(light.ambient, {0.97f, 0.97f, 1.0f, 1.0f});
            break;
        case LightInReach:
            chain = lighting.blended_light_chain(light, kWidth, kHeight);
            break;
    }
    const auto pass = [&] {
        if (state.range(0) == Present) {
            c.present(ctx, other.current_target());
        } else if (state.range(0) == Copy) {
            c.copy_current_to(ctx, other.current_target());
        } else {
            c.run(ctx, registry, chain);
        }
        ctx.wait_idle();
    };
    // The driver builds its shader variants on first use.
    for (int i = 0; i < 3; ++i) pass();
    for (auto _ : state) pass();
}
BENCHMARK(BM_FullscreenPass)
    ->ArgName("kind")
    ->DenseRange(Ambient, Fill)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace
