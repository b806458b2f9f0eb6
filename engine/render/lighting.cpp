#include "engine/render/lighting.hpp"

#include <algorithm>

namespace engine_render::shaders {
extern const std::uint32_t lighting_ambient_frag[];
extern const std::size_t lighting_ambient_frag_size;
extern const std::uint32_t lighting_add_frag[];
extern const std::size_t lighting_add_frag_size;
extern const std::uint32_t lighting_apply_frag[];
extern const std::size_t lighting_apply_frag_size;
}  // namespace engine_render::shaders

namespace engine_render::lighting {

using engine_gpu::compositor::uniform_bytes;

LightingMaterials LightingMaterials::register_materials(const GpuContext& ctx, MaterialRegistry& registry) {
    LightingMaterials m;
    m.ambient = registry.register_material(
        ctx, "lighting ambient", {shaders::lighting_ambient_frag, shaders::lighting_ambient_frag_size}, 16, false);
    m.add = registry.register_material(ctx, "lighting add",
                                       {shaders::lighting_add_frag, shaders::lighting_add_frag_size},
                                       kLightRecordBytes, false);
    m.apply = registry.register_material(
        ctx, "lighting apply", {shaders::lighting_apply_frag, shaders::lighting_apply_frag_size}, 0, true);
    return m;
}

PassChain& LightingMaterials::add_apply_pass(PassChain& chain, const engine_gpu::target::RenderTarget& light_map) const {
    return chain.add_fullscreen_pass_with_aux(apply, {}, light_map);
}

std::vector<std::uint8_t> Lighting::ambient_uniform() const {
    const float record[4] = {ambient[0], ambient[1], ambient[2], 1.0f};
    return uniform_bytes(record);
}

std::vector<std::uint8_t> Lighting::light_uniform(const Light& light, std::array<float, 2> size) const {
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

PassChain Lighting::light_chain(const LightingMaterials& materials, std::array<float, 2> size) const {
    PassChain chain;
    chain.add_fullscreen_pass(materials.ambient, ambient_uniform());
    for (const Light& light : lights) chain.add_fullscreen_pass(materials.add, light_uniform(light, size));
    return chain;
}

void Lighting::accumulate(const GpuContext& ctx, const MaterialRegistry& registry, const LightingMaterials& materials,
                          Compositor& light) const {
    const std::array<float, 2> size{static_cast<float>(light.width()), static_cast<float>(light.height())};
    const PassChain chain = light_chain(materials, size);
    light.set_current(0);
    light.run(ctx, registry, chain);
}

}  // namespace engine_render::lighting
