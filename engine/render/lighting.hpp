#pragma once
// 2D lighting: a light map (an RGB picture of the scene's size saying how much
// light reaches each pixel) built on the GPU from an ambient colour, point and
// directional lights and up to eight rectangular occluders that cast hard
// shadows, and a pass that multiplies the scene by it.
//
// Per frame: draw the scene into the scene compositor; `accumulate` into a light
// compositor of the same size; `add_apply_pass` with the light compositor's
// current target on the scene chain; further passes; run the scene chain.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "engine/gpu/compositor.hpp"

namespace engine_render::lighting {

using engine_gpu::compositor::Compositor;
using engine_gpu::compositor::MaterialRegistry;
using engine_gpu::compositor::PassChain;
using engine_gpu::compositor::PixelRect;
using engine_gpu::context::GpuContext;

/// Only this many occluders of a `Lighting` take part.
inline constexpr std::size_t kMaxOccluders = 8;
/// Bytes of the per-light uniform record.
inline constexpr std::size_t kLightRecordBytes = 176;

/// A light around a point, fading with distance up to `range`.
struct PointLight {
    /// Light-map pixels (origin top left, y down).
    std::array<float, 2> center{0.0f, 0.0f};
    float range = 0.0f;
    /// Exponent of the attenuation curve.
    float falloff = 1.0f;
    /// Red, green, blue and strength (the strength multiplies the colour).
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    bool operator==(const PointLight&) const = default;
};

/// Light from one direction everywhere, shadowed by occluders within `reach`.
struct DirectionalLight {
    /// Any length; the shader normalises it.
    std::array<float, 2> dir{0.0f, 1.0f};
    /// Pixels back along the direction the shadow test looks.
    float reach = 0.0f;
    /// Meaningless to the shader; carried in the record's fourth parameter.
    float unused = 0.0f;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    bool operator==(const DirectionalLight&) const = default;
};

using Light = std::variant<PointLight, DirectionalLight>;

/// A rectangle of light-map pixels, edges inclusive.
struct Occluder {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    bool operator==(const Occluder&) const = default;
};

/// The ids of the lighting materials in one registry.
struct LightingMaterials {
    std::uint32_t ambient = 0;
    std::uint32_t add = 0;
    std::uint32_t apply = 0;
    /// The same light as `add`, blended onto the map in place (see `accumulate`).
    std::uint32_t add_blended = 0;

    /// Registers "lighting ambient", "lighting add", "lighting apply" and
    /// "lighting add blended", in that order.
    static LightingMaterials register_materials(const GpuContext& ctx, MaterialRegistry& registry);
    /// Appends the pass that multiplies the chain's picture by `light_map`, in
    /// place by blending (the picture keeps its alpha and its target).
    PassChain& add_apply_pass(PassChain& chain,
                              const engine_gpu::target::RenderTarget& light_map) const;
};

/// The pixels of a width x height light map that `light` can brighten: for a
/// point light with a finite range the box around its circle (a pixel wider on
/// each side, cut to the map; empty when it lies outside), else none, meaning
/// every pixel.
std::optional<PixelRect> light_reach(const Light& light, std::uint32_t width, std::uint32_t height);

/// Whether adding `light` by blending gives the same map as adding it in the
/// shader: a blend cannot take light away, so no channel of its colour times
/// strength may be negative or not a number, nor a point light's falloff, and
/// a point light's range is not 0.
bool adds_by_blending(const Light& light);

/// The lights of one frame; none (or no lights) means no lighting.
struct Lighting {
    std::vector<Light> lights;
    /// Only the first `kMaxOccluders` take part.
    std::vector<Occluder> occluders;
    /// Red, green, blue (0 to 1): the light every pixel receives.
    std::array<float, 3> ambient{1.0f, 1.0f, 1.0f};
    bool operator==(const Lighting&) const = default;

    /// The 16-byte ambient record: ambient red, green, blue, 1.
    std::vector<std::uint8_t> ambient_uniform() const;
    /// The 176-byte record of one light for a light map of `size` pixels.
    std::vector<std::uint8_t> light_uniform(const Light& light, std::array<float, 2> size) const;
    /// The ambient pass and one add pass per light, in list order.
    PassChain light_chain(const LightingMaterials& materials, std::array<float, 2> size) const;
    /// A fill with the ambient colour (the ambient pass's picture at the cost of
    /// a clear), then one blended pass per light limited to its reach; what
    /// `accumulate` runs when every light `adds_by_blending`.
    PassChain blended_light_chain(const LightingMaterials& materials, std::uint32_t width,
                                  std::uint32_t height) const;
    /// Renders the light map into `light`, leaving it in target 1 for an even
    /// number of lights and in target 0 for an odd number. When every light adds
    /// by blending, the ambient pass writes that target and each light is
    /// blended onto it over the pixels it reaches; otherwise the current target
    /// is reset to 0 and `light_chain` runs, one whole-picture pass per light.
    void accumulate(const GpuContext& ctx, const MaterialRegistry& registry,
                    const LightingMaterials& materials, Compositor& light) const;
};

}  // namespace engine_render::lighting
