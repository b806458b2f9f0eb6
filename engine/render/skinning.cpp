/*
 * Draws one textured, bone-deformed mesh per call into a render target. The create step builds
 * everything that outlives a single draw: layouts, the two uniform buffers, a checkerboard
 * texture, the bind groups and the pipeline. The draw step checks the mesh, overwrites both
 * uniform buffers, uploads the vertices into a buffer made for that call, then records and submits
 * one render pass. The group order camera, bones, texture is shared by the pipeline description
 * and the draw, so both must change together.
 */
#include "engine/render/skinning.hpp"

#include <fmt/format.h>

#include "engine/gpu/encoder.hpp"
#include "engine/render/shaders.hpp"
#include "engine/render/texture.hpp"

namespace engine_render::skinning {

using engine_core::EngineError;
using engine_core::Result;
using engine_core::error::ErrorCode;
namespace gpu = engine_gpu;
namespace res = engine_gpu::resource;

std::array<camera::Mat4, kMaxBones> bone_palette(std::span<const camera::Mat4> bones) {
    // The fallback is the identity rather than zeros, so a vertex tied to a slot without a bone
    // stays where it is instead of collapsing to the origin.
    const camera::Mat4 identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::array<camera::Mat4, kMaxBones> palette;
    // Every slot is written, which is why the array above needs no initial values. With 3 bones,
    // slots 0 to 2 are copied and 3 to 63 get the identity; with 70, the last 6 are ignored.
    for (std::size_t i = 0; i < kMaxBones; ++i) palette[i] = i < bones.size() ? bones[i] : identity;
    return palette;
}

// Takes ownership of parts that create has already built. Members are destroyed in reverse order
// of declaration, so each bind group goes before the buffer, texture or sampler it was made from,
// and the pipeline before the layouts; keep that order in the class.
SkinnedRenderer::SkinnedRenderer(res::BindGroupLayout camera_layout, res::BindGroupLayout bone_layout,
                                 res::BindGroupLayout texture_layout, gpu::pipeline::RenderPipeline pipeline,
                                 res::Buffer camera_buffer, res::BindGroup camera_group, res::Buffer bone_buffer,
                                 res::BindGroup bone_group, res::Texture checker, res::Sampler sampler,
                                 res::BindGroup texture_group)
    : camera_layout_(std::move(camera_layout)),
      bone_layout_(std::move(bone_layout)),
      texture_layout_(std::move(texture_layout)),
      pipeline_(std::move(pipeline)),
      camera_buffer_(std::move(camera_buffer)),
      camera_group_(std::move(camera_group)),
      bone_buffer_(std::move(bone_buffer)),
      bone_group_(std::move(bone_group)),
      checker_(std::move(checker)),
      sampler_(std::move(sampler)),
      texture_group_(std::move(texture_group)) {}

Result<SkinnedRenderer> SkinnedRenderer::create(const gpu::context::GpuContext& ctx) {
    auto camera_layout = res::BindGroupLayout::create(ctx, "skin camera layout",
                                                      {{res::BindingKind::UniformBuffer, VK_SHADER_STAGE_VERTEX_BIT}});
    auto bone_layout = res::BindGroupLayout::create(ctx, "skin bone layout",
                                                    {{res::BindingKind::UniformBuffer, VK_SHADER_STAGE_VERTEX_BIT}});
    auto texture_layout = res::BindGroupLayout::create(
        ctx, "skin texture layout",
        {{res::BindingKind::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
         {res::BindingKind::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT}});
    ENGINE_TRY_ASSIGN(auto camera_buffer,
                      res::Buffer::create(ctx, "skin camera", sizeof(camera::Mat4), res::kUniform | res::kCopyDst));
    // Sized for the full palette, whatever number of bones a draw passes: 64 matrices of sixteen
    // floats are 64 * 64 = 4096 bytes.
    ENGINE_TRY_ASSIGN(auto bone_buffer, res::Buffer::create(ctx, "skin bones", sizeof(camera::Mat4) * kMaxBones,
                                                            res::kUniform | res::kCopyDst));
    auto camera_group = res::BindGroup::create(ctx, "skin camera", camera_layout, {{&camera_buffer}});
    auto bone_group = res::BindGroup::create(ctx, "skin bones", bone_layout, {{&bone_buffer}});
    ENGINE_TRY_ASSIGN(auto checker,
                      res::Texture::create(ctx, "skin checkerboard", 256, 256, res::TextureFormat::Rgba8Unorm));
    // The size given here has to match the 256 x 256 texture created above. A failed upload ends
    // create with its error.
    ENGINE_TRY(checker.write(texture::checkerboard_rgba8(256, 8)));
    auto sampler = res::Sampler::create(ctx, "skin sampler", res::Filter::Linear);
    // Entries follow the order of the texture layout: texture first, sampler second. Each entry
    // fills just one of its three pointers.
    auto texture_group = res::BindGroup::create(ctx, "skin checkerboard", texture_layout,
                                                {{nullptr, &checker, nullptr}, {nullptr, nullptr, &sampler}});
    gpu::pipeline::PipelineDesc desc;
    desc.label = "skinned";
    desc.vertex = shaders::code(shaders::skinned_vert, shaders::skinned_vert_size);
    desc.fragment = shaders::code(shaders::skinned_frag, shaders::skinned_frag_size);
    // A layout's position here is the index that draw passes to set_bind_group: 0 camera, 1 bones,
    // 2 texture.
    desc.groups = {&camera_layout, &bone_layout, &texture_layout};
    desc.vertex_stride = sizeof(mesh::SkinnedVertex);
    // Each attribute is two 4-byte values, so the offsets step by 8 and the last one ends at byte
    // 32. They must follow the layout of mesh::SkinnedVertex and the inputs of the vertex shader.
    desc.attributes = {{0, gpu::pipeline::VertexFormat::Float32x2, 0},
                       {1, gpu::pipeline::VertexFormat::Float32x2, 8},
                       {2, gpu::pipeline::VertexFormat::Uint32x2, 16},
                       {3, gpu::pipeline::VertexFormat::Float32x2, 24}};
    // Vulkan wants the pipeline's colour format to match the attachment's, so targets given to
    // draw need this format.
    desc.color_format = VK_FORMAT_R8G8B8A8_UNORM;
    auto pipeline = gpu::pipeline::RenderPipeline::create(ctx, desc);
    return SkinnedRenderer(std::move(camera_layout), std::move(bone_layout), std::move(texture_layout),
                           std::move(pipeline), std::move(camera_buffer), std::move(camera_group),
                           std::move(bone_buffer), std::move(bone_group), std::move(checker), std::move(sampler),
                           std::move(texture_group));
}

Result<void> SkinnedRenderer::draw(const gpu::context::GpuContext& ctx, const gpu::target::RenderTarget& target,
                                   const camera::Mat4& view_projection, std::span<const camera::Mat4> bones,
                                   const mesh::SkinnedMesh& mesh, std::array<float, 3> clear) {
    if (mesh.vertices.empty()) {
        return EngineError(ErrorCode::InvalidArgument,
                           "the skinned mesh has no vertices; a drawn mesh has at least one triangle");
    }
    // Indices are checked against the 64 slots, not against the number of bones passed: with 3
    // bones, index 10 is accepted and uses the identity. Both indices of a vertex count, whatever
    // their weights. Checking before the first write means a refused mesh leaves the uniform
    // buffers as they were.
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        for (std::uint32_t bone : mesh.vertices[i].bone_index) {
            if (bone >= kMaxBones) {
                return EngineError(ErrorCode::InvalidArgument,
                                   fmt::format("vertex {} of the skinned mesh uses bone {}; bones are 0 to {}", i,
                                               bone, kMaxBones - 1));
            }
        }
    }
    camera_buffer_.write(0, {reinterpret_cast<const std::uint8_t*>(view_projection.data()), sizeof(camera::Mat4)});
    const auto palette = bone_palette(bones);
    bone_buffer_.write(0, {reinterpret_cast<const std::uint8_t*>(palette.data()), sizeof(palette)});
    // Made anew for each call because the vertex count can differ. If it fails, the function
    // returns before any command is recorded, though the uniforms already hold the new values.
    ENGINE_TRY_ASSIGN(auto vertices, res::Buffer::create_init(
                                         ctx, "skinned vertices",
                                         {reinterpret_cast<const std::uint8_t*>(mesh.vertices.data()),
                                          mesh.vertices.size() * sizeof(mesh::SkinnedVertex)},
                                         res::kVertex));
    gpu::encoder::CommandEncoder encoder(ctx);
    {
        // The inner scope closes the pass before submit, since a Vulkan command buffer cannot be
        // finished while a render pass is open.
        auto pass = encoder.begin_render_pass(
            "skinned", target.attachment(std::array<float, 4>{clear[0], clear[1], clear[2], 1.0f}));
        pass.set_pipeline(pipeline_);
        pass.set_bind_group(0, camera_group_);
        pass.set_bind_group(1, bone_group_);
        pass.set_bind_group(2, texture_group_);
        pass.set_vertex_buffer(vertices);
        pass.draw(0, static_cast<std::uint32_t>(mesh.vertices.size()));
        pass.end();
    }
    encoder.submit();
    return {};
}

}  // namespace engine_render::skinning
