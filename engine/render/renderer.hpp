#pragma once
// The demo mesh renderer: meshes with per-vertex colour or the checkerboard
// texture, depth-tested, drawn into an offscreen render target.

#include <span>

#include "engine/core/result.hpp"
#include "engine/gpu/pipeline.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh.hpp"

namespace engine_render::renderer {

/// The clear colour of every demo picture: (0.07, 0.08, 0.10, 1.0).
inline constexpr std::array<float, 4> kDemoClear{0.07f, 0.08f, 0.10f, 1.0f};

class Renderer {
public:
    static engine_core::Result<Renderer> create(const engine_gpu::context::GpuContext& ctx);

    /// Clears colour and depth, draws every mesh in order and submits. A mesh
    /// without vertices is refused with INVALID_ARGUMENT before anything is drawn.
    engine_core::Result<void> draw(const engine_gpu::context::GpuContext& ctx,
                                   const engine_gpu::target::RenderTarget& target, const camera::Camera& camera,
                                   std::span<const mesh::Mesh> meshes);

private:
    Renderer(engine_gpu::resource::BindGroupLayout camera_layout, engine_gpu::resource::BindGroupLayout texture_layout,
             engine_gpu::pipeline::RenderPipeline basic, engine_gpu::pipeline::RenderPipeline textured,
             engine_gpu::resource::Buffer camera_buffer, engine_gpu::resource::BindGroup camera_group,
             engine_gpu::resource::Texture checker, engine_gpu::resource::Sampler checker_sampler,
             engine_gpu::resource::BindGroup checker_group);

    engine_gpu::resource::BindGroupLayout camera_layout_;
    engine_gpu::resource::BindGroupLayout texture_layout_;
    engine_gpu::pipeline::RenderPipeline basic_;
    engine_gpu::pipeline::RenderPipeline textured_;
    engine_gpu::resource::Buffer camera_buffer_;
    engine_gpu::resource::BindGroup camera_group_;
    engine_gpu::resource::Texture checker_;
    engine_gpu::resource::Sampler checker_sampler_;
    engine_gpu::resource::BindGroup checker_group_;
};

}  // namespace engine_render::renderer
