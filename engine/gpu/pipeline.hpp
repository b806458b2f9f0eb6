#pragma once
// Render pipelines built from SPIR-V embedded at build time, drawing with dynamic
// rendering into one colour target and an optional Depth32Float depth target.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/gpu/resources.hpp"

namespace engine_gpu::pipeline {

enum class VertexFormat : std::uint8_t { Float32x2, Float32x3, Float32x4, Uint32x2 };

struct VertexAttribute {
    std::uint32_t location;
    VertexFormat format;
    std::uint32_t offset;
};

/// Opaque: source replaces; Alpha: src*a + dst*(1-a) (alpha: src + dst*(1-a));
/// Additive: src*a + dst (alpha: src + dst); Multiply: src*dst (alpha: dst).
enum class Blend : std::uint8_t { Replace, Alpha, Additive, Multiply };

struct ShaderCode {
    const std::uint32_t* words;
    std::size_t bytes;
};

struct PipelineDesc {
    std::string label;
    ShaderCode vertex;
    ShaderCode fragment;
    std::vector<const resource::BindGroupLayout*> groups;
    std::uint32_t vertex_stride = 0;
    std::vector<VertexAttribute> attributes;
    VkFormat color_format = VK_FORMAT_R8G8B8A8_UNORM;
    Blend blend = Blend::Replace;
    bool write_alpha = true;
    bool depth = false;  // Depth32Float, writes on, compare less
};

class RenderPipeline {
public:
    static RenderPipeline create(const context::GpuContext& ctx, const PipelineDesc& desc);
    RenderPipeline(RenderPipeline&& other) noexcept;
    RenderPipeline& operator=(RenderPipeline&& other) noexcept;
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;
    ~RenderPipeline();

    VkPipeline handle() const { return pipeline_; }
    VkPipelineLayout layout() const { return layout_; }

private:
    RenderPipeline() = default;
    void release();
    device::DeviceRef core_;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
};

}  // namespace engine_gpu::pipeline
