#pragma once
// A textured 2D mesh whose vertices follow up to 64 bones, each vertex
// blending two bone matrices by two weights, drawn into an offscreen target.

#include <array>
#include <cstddef>
#include <span>

#include "engine/core/result.hpp"
#include "engine/gpu/pipeline.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh.hpp"

namespace engine_render::skinning {

/// Bone slots the shader sees; slots past the bones given to a draw hold the identity.
inline constexpr std::size_t kMaxBones = 64;

/// The bone uniform for these matrices: the first 64 in order, then identities.
std::array<camera::Mat4, kMaxBones> bone_palette(std::span<const camera::Mat4> bones);

class SkinnedRenderer {
public:
    static engine_core::Result<SkinnedRenderer> create(const engine_gpu::context::GpuContext& ctx);

    /// Clears the target's colour to (red, green, blue, 1), draws the mesh
    /// skinned by the bones (no depth) and submits. A mesh without vertices or
    /// with a bone index of 64 or more is refused with INVALID_ARGUMENT before
    /// anything is drawn.
    engine_core::Result<void> draw(const engine_gpu::context::GpuContext& ctx,
                                   const engine_gpu::target::RenderTarget& target,
                                   const camera::Mat4& view_projection, std::span<const camera::Mat4> bones,
                                   const mesh::SkinnedMesh& mesh, std::array<float, 3> clear);

private:
    SkinnedRenderer(engine_gpu::resource::BindGroupLayout camera_layout,
                    engine_gpu::resource::BindGroupLayout bone_layout,
                    engine_gpu::resource::BindGroupLayout texture_layout, engine_gpu::pipeline::RenderPipeline pipeline,
                    engine_gpu::resource::Buffer camera_buffer, engine_gpu::resource::BindGroup camera_group,
                    engine_gpu::resource::Buffer bone_buffer, engine_gpu::resource::BindGroup bone_group,
                    engine_gpu::resource::Texture checker, engine_gpu::resource::Sampler sampler,
                    engine_gpu::resource::BindGroup texture_group);

    engine_gpu::resource::BindGroupLayout camera_layout_;
    engine_gpu::resource::BindGroupLayout bone_layout_;
    engine_gpu::resource::BindGroupLayout texture_layout_;
    engine_gpu::pipeline::RenderPipeline pipeline_;
    engine_gpu::resource::Buffer camera_buffer_;
    engine_gpu::resource::BindGroup camera_group_;
    engine_gpu::resource::Buffer bone_buffer_;
    engine_gpu::resource::BindGroup bone_group_;
    engine_gpu::resource::Texture checker_;
    engine_gpu::resource::Sampler sampler_;
    engine_gpu::resource::BindGroup texture_group_;
};

}  // namespace engine_render::skinning
