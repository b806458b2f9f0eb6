/*
 * Accumulates ambient colour and lights into a light map and supplies the pass that multiplies the
 * map into a picture. accumulate chooses between two pass chains: one where each light is a
 * full-screen pass with its own shader sum, and one where lights are blended additively onto an
 * ambient fill, within the pixels they can reach. Both use the same light record. The materials
 * must be registered first, and the finished map is then passed to add_apply_pass.
 */
#include "engine/render/lighting.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"

namespace engine_render::shaders {
extern const std::uint32_t lighting_ambient_frag[];
extern const std::size_t lighting_ambient_frag_size;
extern const std::uint32_t lighting_add_frag[];
extern const std::size_t lighting_add_frag_size;
extern const std::uint32_t lighting_apply_frag[];
extern const std::size_t lighting_apply_frag_size;
extern const std::uint32_t lighting_add_blended_frag[];
extern const std::size_t lighting_add_blended_frag_size;
}  // namespace engine_render::shaders

namespace engine_render::lighting {

using engine_gpu::compositor::uniform_bytes;

LightingMaterials LightingMaterials::register_materials(const GpuContext& ctx,
                                                        MaterialRegistry& registry) {
    LightingMaterials m;
    // The 16 bytes are the four floats that ambient_uniform writes. apply has no uniform data, so
    // its size of 0 goes with the empty list in add_apply_pass.
    m.ambient = registry.register_material(
        ctx, "lighting ambient",
        {shaders::lighting_ambient_frag, shaders::lighting_ambient_frag_size}, 16, false);
    m.add = registry.register_material(
        ctx, "lighting add", {shaders::lighting_add_frag, shaders::lighting_add_frag_size},
        kLightRecordBytes, false);
    m.apply = registry.register_material(
        ctx, "lighting apply", {shaders::lighting_apply_frag, shaders::lighting_apply_frag_size}, 0,
        true, engine_gpu::pipeline::Blend::Multiply);
    // Takes the same record as add, so light_uniform serves both; the shader and the blend differ.
    m.add_blended = registry.register_material(
        ctx, "lighting add blended",
        {shaders::lighting_add_blended_frag, shaders::lighting_add_blended_frag_size},
        kLightRecordBytes, false, engine_gpu::pipeline::Blend::Additive);
    return m;
}

PassChain& LightingMaterials::add_apply_pass(
    PassChain& chain, const engine_gpu::target::RenderTarget& light_map) const {
    return chain.add_fullscreen_pass_with_aux(apply, {}, light_map);
}

namespace {

/// Pixels [first, last] of a side of `size` pixels whose centres may lie within
/// `radius` of `centre`, a pixel wider on each end; none when they miss the side.
std::optional<std::pair<std::uint32_t, std::uint32_t>> covered_span(double centre, double radius,
                                                                    std::uint32_t size) {
    // Pixel i has its centre at i + 0.5, hence the 0.5. Centre 10 and radius 3 give floor(6.5) - 1
    // = 5 and ceil(12.5) + 1 = 14.
    const double first = std::floor(centre - radius - 0.5) - 1.0;
    const double last = std::ceil(centre + radius - 0.5) + 1.0;
    if (last < 0.0 || first > static_cast<double>(size) - 1.0) return std::nullopt;
    const auto lo = engine_core::saturating_cast<std::uint32_t>(std::max(first, 0.0));
    // last may lie beyond 32 bits, so it is saturated before the clamp. size must not be 0, or
    // size - 1 would wrap; light_reach rules that out.
    const auto hi = std::min(engine_core::saturating_cast<std::uint32_t>(last), size - 1);
    return std::pair{lo, hi};
}

}  // namespace

// Has three outcomes that blended_light_chain tells apart: no value means no usable bound, so the
// light needs the full screen; an empty rectangle means no pixel is reached; otherwise the
// rectangle covers the pixels that may be lit.
std::optional<PixelRect> light_reach(const Light& light, std::uint32_t width,
                                     std::uint32_t height) {
    const auto* point = std::get_if<PointLight>(&light);
    if (point == nullptr) return std::nullopt;
    const double range = point->range;
    const double cx = point->center[0];
    const double cy = point->center[1];
    if (!std::isfinite(range) || !std::isfinite(cx) || !std::isfinite(cy)) return std::nullopt;
    if (range < 0.0 || width == 0 || height == 0)
        return PixelRect{0, 0, 0, 0};  // d <= range never holds
    const auto xs = covered_span(cx, range, width);
    const auto ys = covered_span(cy, range, height);
    if (!xs || !ys) return PixelRect{0, 0, 0, 0};
    // Spans include both ends, so 5 to 14 is 10 pixels.
    return PixelRect{xs->first, ys->first, xs->second - xs->first + 1, ys->second - ys->first + 1};
}

bool adds_by_blending(const Light& light) {
    const auto& color =
        std::visit([](const auto& l) -> const std::array<float, 4>& { return l.color; }, light);
    for (int i = 0; i < 3; ++i) {
        // The negated >= makes NaN fail too. Only the product counts, so two negative factors
        // pass.
        if (!(color[i] * color[3] >= 0.0f)) return false;
    }
    // A range of 0 divides 0 by 0 at the centre: whatever that gives is left to
    // the shader's own sum.
    if (const auto* point = std::get_if<PointLight>(&light))
        return point->falloff >= 0.0f && point->range != 0.0f;
    return true;
}

std::vector<std::uint8_t> Lighting::ambient_uniform() const {
    const float record[4] = {ambient[0], ambient[1], ambient[2], 1.0f};
    return uniform_bytes(record);
}

// The record is 12 floats followed by four per occluder, so the one at index 2 starts at 12 + 2 x
// 4 = 20. Slot 2 is 0 for a point light and 1 for a directional one, because both kinds share
// slots 4 to 11. The light shaders depend on this layout.
std::vector<std::uint8_t> Lighting::light_uniform(const Light& light,
                                                  std::array<float, 2> size) const {
    // Occluders beyond kMaxOccluders are dropped. Unused slots stay 0 from the initialiser.
    const std::size_t count = std::min(occluders.size(), kMaxOccluders);
    std::array<float, kLightRecordBytes / 4> record{};
    record[0] = size[0];
    record[1] = size[1];
    record[3] = static_cast<float>(count);
    if (const auto* point = std::get_if<PointLight>(&light)) {
        record[2] = 0.0f;
        record[4] = point->center[0];
        record[5] = point->center[1];
        record[6] = point->range;
        record[7] = point->falloff;
        std::copy(point->color.begin(), point->color.end(), record.begin() + 8);
    } else {
        const auto& directional = std::get<DirectionalLight>(light);
        record[2] = 1.0f;
        record[4] = directional.dir[0];
        record[5] = directional.dir[1];
        record[6] = directional.reach;
        record[7] = directional.unused;
        std::copy(directional.color.begin(), directional.color.end(), record.begin() + 8);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Occluder& o = occluders[i];
        const std::size_t at = 12 + i * 4;
        record[at] = o.left;
        record[at + 1] = o.top;
        record[at + 2] = o.right;
        record[at + 3] = o.bottom;
    }
    return uniform_bytes(record);
}

PassChain Lighting::light_chain(const LightingMaterials& materials,
                                std::array<float, 2> size) const {
    PassChain chain;
    chain.add_fullscreen_pass(materials.ambient, ambient_uniform());
    for (const Light& light : lights)
        chain.add_fullscreen_pass(materials.add, light_uniform(light, size));
    return chain;
}

PassChain Lighting::blended_light_chain(const LightingMaterials& materials, std::uint32_t width,
                                        std::uint32_t height) const {
    const std::array<float, 2> size{static_cast<float>(width), static_cast<float>(height)};
    PassChain chain;
    // The same four values that ambient_uniform packs for the other chain.
    chain.add_fill_pass(materials.ambient, {ambient[0], ambient[1], ambient[2], 1.0f});
    for (const Light& light : lights) {
        const auto reach = light_reach(light, width, height);
        if (!reach) {
            chain.add_fullscreen_pass(materials.add_blended, light_uniform(light, size));
        } else if (reach->width > 0 && reach->height > 0) {
            // An empty reach adds no pass. That does not alter which target holds the result,
            // because blended lights stay on the target the ambient pass wrote.
            chain.add_pass_within(materials.add_blended, light_uniform(light, size), *reach);
        }
    }
    return chain;
}

void Lighting::accumulate(const GpuContext& ctx, const MaterialRegistry& registry,
                          const LightingMaterials& materials, Compositor& light) const {
    // Either way the map ends in target 1 for an even number of lights.
    const auto odd = static_cast<std::uint32_t>(lights.size() % 2);
    // all_of is true for an empty list, so without lights only the ambient fill runs.
    if (std::all_of(lights.begin(), lights.end(), adds_by_blending)) {
        light.set_current(
            odd);  // the ambient pass writes the other target, the lights blend onto it
        light.run(ctx, registry, blended_light_chain(materials, light.width(), light.height()));
        return;
    }
    const std::array<float, 2> size{static_cast<float>(light.width()),
                                    static_cast<float>(light.height())};
    // Each pass of this chain swaps the targets, so n lights plus the ambient pass swap n + 1
    // times from target 0: two lights end in target 1, three in target 0. The blended chain swaps
    // once, which is why its starting target depends on the number of lights.
    light.set_current(0);
    light.run(ctx, registry, light_chain(materials, size));
}

}  // namespace engine_render::lighting
