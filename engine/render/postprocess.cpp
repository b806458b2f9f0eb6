/*
 * Packs bloom and colour grading settings into uniform records and turns them into fullscreen
 * passes on a chain. Bloom takes one of two routes: `append_passes` carries the highlights through
 * the chain itself and combines them with a separate picture of the scene, while
 * `continue_with_passes` blurs them on a second compositor and blends them back where
 * `adds_by_blending` allows it. Materials have to be registered first, and the chain must run with
 * the registry that issued their ids. Targets handed to a chain are read when it runs, so they
 * must live and keep their contents until then.
 */
#include "engine/render/postprocess.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/panic.hpp"

namespace engine_render::shaders {
// The arrays are declared without a length, so `sizeof` cannot measure them and each needs its
// size beside it.
extern const std::uint32_t bloom_threshold_frag[];
extern const std::size_t bloom_threshold_frag_size;
extern const std::uint32_t bloom_blur_frag[];
extern const std::size_t bloom_blur_frag_size;
extern const std::uint32_t bloom_combine_frag[];
extern const std::size_t bloom_combine_frag_size;
extern const std::uint32_t bloom_threshold_from_frag[];
extern const std::size_t bloom_threshold_from_frag_size;
extern const std::uint32_t bloom_blur_h_frag[];
extern const std::size_t bloom_blur_h_frag_size;
extern const std::uint32_t bloom_blur_v_frag[];
extern const std::size_t bloom_blur_v_frag_size;
extern const std::uint32_t bloom_add_frag[];
extern const std::size_t bloom_add_frag_size;
extern const std::uint32_t color_grade_frag[];
extern const std::size_t color_grade_frag_size;
}  // namespace engine_render::shaders

namespace engine_render::postprocess {

using engine_gpu::compositor::uniform_bytes;

std::vector<std::uint8_t> threshold_uniform(const BloomParams& params) {
    // Written so that a knee that is not a number also becomes the minimum.
    const float knee = params.knee > kMinKnee ? params.knee : kMinKnee;
    // Four floats fill the 16 bytes registered for both threshold materials; the last two are
    // padding.
    const float record[4] = {params.threshold, knee, 0.0f, 0.0f};
    return uniform_bytes(record);
}

// The record holds the direction, (1, 0) or (0, 1), and then the size of one pixel in texture
// coordinates. A picture of 800 x 600 gives 1/800 = 0.00125 and 1/600, about 0.00167. A zero width
// or height counts as 1, which avoids dividing by zero.
std::vector<std::uint8_t> blur_uniform(bool horizontal, std::uint32_t width, std::uint32_t height) {
    const float record[4] = {horizontal ? 1.0f : 0.0f, horizontal ? 0.0f : 1.0f,
                             1.0f / static_cast<float>(std::max(width, 1u)),
                             1.0f / static_cast<float>(std::max(height, 1u))};
    return uniform_bytes(record);
}

// Serves both `combine` and `add`, so the two routes read the intensity from the same place.
std::vector<std::uint8_t> combine_uniform(const BloomParams& params) {
    const float record[4] = {params.intensity, 0.0f, 0.0f, 0.0f};
    return uniform_bytes(record);
}

// The size and the flag after each shader must agree with how the passes are added: 16 bytes for a
// four-float record, 0 for none, and true for the materials added with an auxiliary picture. Some
// names occur twice, so the returned ids are what tells the materials apart.
Bloom Bloom::register_materials(const GpuContext& ctx, MaterialRegistry& registry) {
    Bloom b;
    b.threshold = registry.register_material(
        ctx, "bloom threshold", {shaders::bloom_threshold_frag, shaders::bloom_threshold_frag_size},
        16, false);
    b.blur = registry.register_material(
        ctx, "bloom blur", {shaders::bloom_blur_frag, shaders::bloom_blur_frag_size}, 16, false);
    b.combine = registry.register_material(
        ctx, "bloom combine", {shaders::bloom_combine_frag, shaders::bloom_combine_frag_size}, 16,
        true);
    b.threshold_from = registry.register_material(
        ctx, "bloom threshold",
        {shaders::bloom_threshold_from_frag, shaders::bloom_threshold_from_frag_size}, 16, true);
    // These two fix the direction by the choice of material instead of a record, hence size 0 and
    // the empty records in `continue_with_passes`.
    b.blur_horizontal = registry.register_material(
        ctx, "bloom blur", {shaders::bloom_blur_h_frag, shaders::bloom_blur_h_frag_size}, 0, false);
    b.blur_vertical = registry.register_material(
        ctx, "bloom blur", {shaders::bloom_blur_v_frag, shaders::bloom_blur_v_frag_size}, 0, false);
    // Additive blending puts the highlights on top of the picture already in the target.
    b.add = registry.register_material(ctx, "bloom add",
                                       {shaders::bloom_add_frag, shaders::bloom_add_frag_size}, 16,
                                       true, engine_gpu::pipeline::Blend::Additive, false);
    return b;
}

// The threshold replaces the chain's picture with the highlights, so `scene` must be another
// target that holds the unprocessed picture. Two blur passes make six passes in all: one
// threshold, two horizontal and vertical pairs, and one combine. With none, the unblurred
// highlights are combined.
PassChain& Bloom::append_passes(PassChain& chain, const BloomParams& params, std::uint32_t width,
                                std::uint32_t height,
                                const engine_gpu::target::RenderTarget& scene) const {
    chain.add_fullscreen_pass(threshold, threshold_uniform(params));
    const auto horizontal = blur_uniform(true, width, height);
    const auto vertical = blur_uniform(false, width, height);
    for (std::uint32_t i = 0; i < params.blur_passes; ++i) {
        chain.add_fullscreen_pass(blur, horizontal);
        chain.add_fullscreen_pass(blur, vertical);
    }
    return chain.add_fullscreen_pass_with_aux(combine, combine_uniform(params), scene);
}

PassChain& Bloom::continue_with_passes(const GpuContext& ctx, const MaterialRegistry& registry,
                                       engine_gpu::compositor::Compositor& scene, PassChain& chain,
                                       engine_gpu::compositor::Compositor& copy,
                                       const BloomParams& params) const {
    // The pending passes must run now, because both routes read the scene's current target
    // directly. Emptying the chain afterwards keeps them from running a second time when the
    // caller runs it.
    if (!chain.empty()) {
        scene.run(ctx, registry, chain);
        chain = PassChain{};
    }
    // Both routes start from target 0, whatever an earlier run left current.
    copy.set_current(0);
    if (!adds_by_blending(params)) {
        scene.copy_current_to(ctx, copy.current_target());
        return append_passes(chain, params, scene.width(), scene.height(), copy.current_target());
    }
    if (copy.width() != scene.width() || copy.height() != scene.height())
        engine_core::panic(
            "the bloom's highlights are blurred on a compositor of the scene's size");
    // The highlights go through `copy` alone: the threshold reads the scene's
    // picture where it is, and the blurred highlights are blended back onto it.
    PassChain highlights;
    highlights.add_fullscreen_pass_with_aux(threshold_from, threshold_uniform(params),
                                            scene.current_target());
    for (std::uint32_t i = 0; i < params.blur_passes; ++i) {
        highlights.add_fullscreen_pass(blur_horizontal, {});
        highlights.add_fullscreen_pass(blur_vertical, {});
    }
    // The highlights run before the add pass is recorded, because running can change which target
    // of `copy` is current. Asking for it earlier could name a target without the finished blur.
    // The add itself still waits for the caller to run `chain` on the scene.
    copy.run(ctx, registry, highlights);
    return chain.add_fullscreen_pass_with_aux(add, combine_uniform(params), copy.current_target());
}

// A negative, infinite or not-a-number intensity, or no blur pass, sends the bloom through the
// copying route. An intensity of 0.8 with two blur passes blends; -0.5 does not.
bool adds_by_blending(const BloomParams& params) {
    // Blending clamps the added light to [0, 1] before adding it, as the combine
    // pass's sum cannot tell apart only when the intensity is not negative.
    return params.blur_passes > 0 && params.intensity >= 0.0f && std::isfinite(params.intensity);
}

std::vector<std::uint8_t> grade_uniform(const GradeParams& params) {
    // The zero in the fourth place makes the tint start at byte 16, and the last one fills the
    // record to the registered 32 bytes.
    const float record[8] = {params.brightness, params.contrast, params.saturation, 0.0f,
                             params.tint[0],    params.tint[1],  params.tint[2],    0.0f};
    return uniform_bytes(record);
}

ColorGrade ColorGrade::register_material(const GpuContext& ctx, MaterialRegistry& registry) {
    return ColorGrade{registry.register_material(
        ctx, "color grade", {shaders::color_grade_frag, shaders::color_grade_frag_size}, 32,
        false)};
}

// Grades whatever the chain has produced so far, so appending it after the bloom passes changes
// the glow too, and before them changes what the threshold sees.
PassChain& ColorGrade::append_pass(PassChain& chain, const GradeParams& params) const {
    return chain.add_fullscreen_pass(material, grade_uniform(params));
}

}  // namespace engine_render::postprocess
