#pragma once
// Post-processing built from fullscreen materials: bloom (keep what is brighter
// than a threshold, blur it with separable 9-tap Gaussian passes at full
// resolution, add it back onto the scene) and a one-pass colour grade.
// Luminance is the dot product of a colour with (0.2126, 0.7152, 0.0722).

#include <array>
#include <cstdint>
#include <vector>

#include "engine/gpu/compositor.hpp"

namespace engine_render::postprocess {

using engine_gpu::compositor::MaterialRegistry;
using engine_gpu::compositor::PassChain;
using engine_gpu::context::GpuContext;

/// The smallest knee the threshold pass is given (also for a knee that is not a number).
inline constexpr float kMinKnee = 0.0001f;

/// Bloom settings; the defaults are those of a picture whose game supplies none.
struct BloomParams {
    /// Luminance above which pixels shine.
    float threshold = 0.6f;
    /// Softness of the threshold.
    float knee = 0.1f;
    /// How strongly the blurred light is added.
    float intensity = 1.0f;
    /// Number of horizontal-then-vertical blur pass pairs.
    std::uint32_t blur_passes = 3;
    bool operator==(const BloomParams&) const = default;
};

/// The record of the threshold pass: threshold, the knee (at least kMinKnee), 0, 0.
std::vector<std::uint8_t> threshold_uniform(const BloomParams& params);
/// The record of one blur pass: direction (1, 0) or (0, 1), then the texel size
/// 1 / max(side, 1) of a width x height picture.
std::vector<std::uint8_t> blur_uniform(bool horizontal, std::uint32_t width, std::uint32_t height);
/// The record of the combine pass: intensity, 0, 0, 0.
std::vector<std::uint8_t> combine_uniform(const BloomParams& params);

/// The ids of the three bloom materials in one registry.
struct Bloom {
    std::uint32_t threshold = 0;
    std::uint32_t blur = 0;
    std::uint32_t combine = 0;
    /// The threshold reading the scene as its second picture.
    std::uint32_t threshold_from = 0;
    /// "bloom blur" along one axis fixed in the shader: the passes of the
    /// records `blur_uniform` makes, without reading a record.
    std::uint32_t blur_horizontal = 0;
    std::uint32_t blur_vertical = 0;
    /// The combine as a blend: the blurred highlights (the second picture)
    /// times the intensity added onto the current picture in place.
    std::uint32_t add = 0;

    /// Registers "bloom threshold", "bloom blur", "bloom combine", "bloom
    /// threshold" (reading the second picture), "bloom blur" horizontal and
    /// vertical, and "bloom add", in that order.
    static Bloom register_materials(const GpuContext& ctx, MaterialRegistry& registry);
    /// Appends 2 + 2 x blur_passes passes: threshold, the blur pairs, combine.
    /// width and height are those of the compositor that runs the chain; `scene`
    /// holds the picture the highlights are added to and is none of its targets.
    PassChain& append_passes(PassChain& chain, const BloomParams& params, std::uint32_t width,
                             std::uint32_t height,
                             const engine_gpu::target::RenderTarget& scene) const;
    /// Runs `chain` (the passes ahead of the bloom, if any) on `scene`, then
    /// the threshold and blur passes on `copy` (a compositor of the scene's
    /// size), reading the scene's picture where it is; leaves in `chain` the
    /// pass that blends the blurred highlights onto it, for `scene` to run. The
    /// picture is the one `append_passes` gives over a copy of the scene. When
    /// the highlights cannot be added by blending (`adds_by_blending`), the
    /// scene's picture is copied into `copy` and `chain` holds `append_passes`'
    /// passes over that copy instead.
    PassChain& continue_with_passes(const GpuContext& ctx, const MaterialRegistry& registry,
                                    engine_gpu::compositor::Compositor& scene, PassChain& chain,
                                    engine_gpu::compositor::Compositor& copy,
                                    const BloomParams& params) const;
};

/// Whether the combine can be a blend for these settings: at least one blur
/// pair, and an intensity that is a number, finite and not negative.
bool adds_by_blending(const BloomParams& params);

struct GradeParams {
    float brightness = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    std::array<float, 3> tint{1.0f, 1.0f, 1.0f};
    bool operator==(const GradeParams&) const = default;
};

/// The 32-byte record: brightness, contrast, saturation, 0, tint red, green, blue, 0.
std::vector<std::uint8_t> grade_uniform(const GradeParams& params);

struct ColorGrade {
    std::uint32_t material = 0;

    /// Registers "color grade".
    static ColorGrade register_material(const GpuContext& ctx, MaterialRegistry& registry);
    PassChain& append_pass(PassChain& chain, const GradeParams& params) const;
};

}  // namespace engine_render::postprocess
