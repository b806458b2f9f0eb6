/*
 * Builds two mesh pipelines with the resources they bind, and records one render pass per draw
 * call. Creation makes the layouts first, because the bind groups and the pipelines are both built
 * against them. Drawing checks the meshes, writes the camera matrix into a uniform buffer, uploads
 * each mesh to a new vertex buffer, then records and submits. The camera buffer is reused between
 * calls, so each draw that passes the check overwrites the matrix of the one before.
 */
#include "engine/render/renderer.hpp"

#include <fmt/format.h>

#include "engine/render/shaders.hpp"
#include "engine/render/texture.hpp"

namespace engine_render::renderer {

using engine_core::EngineError;
using engine_core::Result;
using engine_core::error::ErrorCode;
namespace gpu = engine_gpu;
namespace res = engine_gpu::resource;

// Only takes over finished objects; the steps that can return an error have already run in create.
Renderer::Renderer(res::BindGroupLayout camera_layout, res::BindGroupLayout texture_layout,
                   gpu::pipeline::RenderPipeline basic, gpu::pipeline::RenderPipeline textured,
                   res::Buffer camera_buffer, res::BindGroup camera_group, res::Texture checker,
                   res::Sampler checker_sampler, res::BindGroup checker_group)
    : camera_layout_(std::move(camera_layout)),
      texture_layout_(std::move(texture_layout)),
      basic_(std::move(basic)),
      textured_(std::move(textured)),
      camera_buffer_(std::move(camera_buffer)),
      camera_group_(std::move(camera_group)),
      checker_(std::move(checker)),
      checker_sampler_(std::move(checker_sampler)),
      checker_group_(std::move(checker_group)) {}

Result<Renderer> Renderer::create(const gpu::context::GpuContext& ctx) {
    auto camera_layout =
        res::BindGroupLayout::create(ctx, "camera layout", {{res::BindingKind::UniformBuffer, VK_SHADER_STAGE_VERTEX_BIT}});
    // draw writes a whole camera::Mat4 at offset 0, so that type must fit in these 64 bytes;
    // sixteen 4-byte floats fill them exactly.
    ENGINE_TRY_ASSIGN(auto camera_buffer, res::Buffer::create(ctx, "camera", 64, res::kUniform | res::kCopyDst));
    auto camera_group = res::BindGroup::create(ctx, "camera", camera_layout, {{&camera_buffer}});
    // The checkerboard group below lists its entries in this same order, texture then sampler;
    // change both together.
    auto texture_layout = res::BindGroupLayout::create(
        ctx, "texture layout",
        {{res::BindingKind::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
         {res::BindingKind::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT}});
    ENGINE_TRY_ASSIGN(auto checker, res::Texture::create(ctx, "checkerboard", 256, 256, res::TextureFormat::Rgba8Unorm));
    // The 256 has to agree with the side of the texture above: RGBA8 at that size is 256 * 256 * 4
    // = 262144 bytes.
    ENGINE_TRY(checker.write(texture::checkerboard_rgba8(256, 8)));
    auto checker_sampler = res::Sampler::create(ctx, "checkerboard sampler", res::Filter::Linear);
    auto checker_group = res::BindGroup::create(ctx, "checkerboard", texture_layout,
                                                {{nullptr, &checker, nullptr}, {nullptr, nullptr, &checker_sampler}});
    gpu::pipeline::PipelineDesc desc;
    desc.label = "basic";
    desc.vertex = shaders::code(shaders::mesh_vert, shaders::mesh_vert_size);
    desc.fragment = shaders::code(shaders::mesh_frag, shaders::mesh_frag_size);
    desc.groups = {&camera_layout};
    desc.vertex_stride = sizeof(mesh::Vertex);
    // Offsets follow the vertex layout in bytes: three floats end at 12, three more at 24, and the
    // last two at 32. A change to mesh::Vertex has to be repeated here.
    desc.attributes = {{0, gpu::pipeline::VertexFormat::Float32x3, 0},
                       {1, gpu::pipeline::VertexFormat::Float32x3, 12},
                       {2, gpu::pipeline::VertexFormat::Float32x2, 24}};
    desc.color_format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.depth = true;
    auto basic = gpu::pipeline::RenderPipeline::create(ctx, desc);
    // The description is reused, so the vertex shader, attributes, colour format and depth setting
    // carry over from the basic pipeline; only what differs is set again.
    desc.label = "textured";
    desc.fragment = shaders::code(shaders::mesh_textured_frag, shaders::mesh_textured_frag_size);
    // The position in this list is the group index draw binds: camera at 0, texture at 1.
    desc.groups = {&camera_layout, &texture_layout};
    auto textured = gpu::pipeline::RenderPipeline::create(ctx, desc);
    return Renderer(std::move(camera_layout), std::move(texture_layout), std::move(basic), std::move(textured),
                    std::move(camera_buffer), std::move(camera_group), std::move(checker), std::move(checker_sampler),
                    std::move(checker_group));
}

Result<void> Renderer::draw(const gpu::context::GpuContext& ctx, const gpu::target::RenderTarget& target,
                            const camera::Camera& camera, std::span<const mesh::Mesh> meshes) {
    // All meshes are checked before the first write, so a refused call leaves the camera buffer as
    // it was.
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (meshes[i].vertices.empty()) {
            return EngineError(ErrorCode::InvalidArgument,
                               fmt::format("mesh {} of {} has no vertices; a drawn mesh has at least one triangle", i,
                                           meshes.size()));
        }
    }
    const camera::Mat4 matrix = camera.view_projection();
    camera_buffer_.write(0, {reinterpret_cast<const std::uint8_t*>(matrix.data()), sizeof(matrix)});
    // Entry i holds the vertices of mesh i. The vector is declared before the encoder, so the
    // buffers outlive it and still exist at submit.
    std::vector<res::Buffer> buffers;
    for (const auto& m : meshes) {
        ENGINE_TRY_ASSIGN(auto b, res::Buffer::create_init(
                                      ctx, "vertices",
                                      {reinterpret_cast<const std::uint8_t*>(m.vertices.data()),
                                       m.vertices.size() * sizeof(mesh::Vertex)},
                                      res::kVertex));
        buffers.push_back(std::move(b));
    }
    // The inner scope ends the pass and destroys it before the encoder is submitted. With no
    // meshes the pass still runs and just clears the target.
    gpu::encoder::CommandEncoder encoder(ctx);
    {
        auto pass = encoder.begin_render_pass("main", target.attachment(kDemoClear),
                                              gpu::encoder::DepthAttachment{&target.depth(), 1.0f});
        // Pipeline and groups are set again for each mesh, so textured and plain meshes can be
        // mixed in any order without relying on what the previous one bound.
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            if (meshes[i].textured) {
                pass.set_pipeline(textured_);
                pass.set_bind_group(0, camera_group_);
                pass.set_bind_group(1, checker_group_);
            } else {
                pass.set_pipeline(basic_);
                pass.set_bind_group(0, camera_group_);
            }
            pass.set_vertex_buffer(buffers[i]);
            pass.draw(0, static_cast<std::uint32_t>(meshes[i].vertices.size()));
        }
        pass.end();
    }
    encoder.submit();
    return {};
}

}  // namespace engine_render::renderer
