/*
 * Builds a graphics pipeline with its layout from a description and owns both until release.
 * Creation goes from the layout to two temporary shader modules, then to fixed-function state held
 * in local structs, which Vulkan reads by pointer during the final call. Destruction is handed to
 * the device core through its defer queue, so the object keeps a reference to that core for as
 * long as it holds handles.
 */
#include "engine/gpu/pipeline.hpp"

#include <utility>

namespace engine_gpu::pipeline {

using device::check;

namespace {

VkFormat vk_vertex_format(VertexFormat f) {
    switch (f) {
        case VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
        case VertexFormat::Float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
        case VertexFormat::Uint32x2: return VK_FORMAT_R32G32_UINT;
        // Covers Float32x4 as well as any value outside the enumeration.
        default: return VK_FORMAT_R32G32B32A32_SFLOAT;
    }
}

// The size is in bytes although the code is passed as 32-bit words. The caller owns the module and
// must destroy it.
VkShaderModule make_module(VkDevice dev, ShaderCode code) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = code.bytes;
    info.pCode = code.words;
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkCreateShaderModule(dev, &info, nullptr, &module), "creating a shader module");
    return module;
}

}  // namespace

RenderPipeline RenderPipeline::create(const context::GpuContext& ctx, const PipelineDesc& desc) {
    RenderPipeline p;
    p.core_ = ctx.core();
    VkDevice dev = p.core_->device();

    std::vector<VkDescriptorSetLayout> sets;
    // A layout's position in the list becomes its set number in the shaders, so the order of the
    // groups matters.
    for (const auto* g : desc.groups) sets.push_back(g->handle());
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = static_cast<std::uint32_t>(sets.size());
    layout_info.pSetLayouts = sets.data();
    check(vkCreatePipelineLayout(dev, &layout_info, nullptr, &p.layout_), "creating a pipeline layout");
    p.core_->set_label(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<std::uint64_t>(p.layout_), desc.label);

    VkShaderModule vs = make_module(dev, desc.vertex);
    VkShaderModule fs = make_module(dev, desc.fragment);
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";

    // All attributes are read from one interleaved buffer at binding 0, and their offsets count
    // from the start of a vertex.
    VkVertexInputBindingDescription binding{0, desc.vertex_stride, VK_VERTEX_INPUT_RATE_VERTEX};
    std::vector<VkVertexInputAttributeDescription> attrs;
    for (const auto& a : desc.attributes) attrs.push_back({a.location, 0, vk_vertex_format(a.format), a.offset});
    VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    // Without attributes no vertex buffer is declared, and the vertex shader has to derive its
    // output from the vertex index. The profiler's passthrough pipeline is built this way.
    vertex_input.vertexBindingDescriptionCount = desc.attributes.empty() ? 0u : 1u;
    vertex_input.pVertexBindingDescriptions = &binding;
    vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attrs.size());
    vertex_input.pVertexAttributeDescriptions = attrs.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are fixed here. The rectangles are dynamic state, so their pointers stay
    // null.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Both windings are drawn, so the flip caused by a negative viewport height cannot make
    // triangles vanish.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depth.depthTestEnable = desc.depth ? VK_TRUE : VK_FALSE;
    depth.depthWriteEnable = desc.depth ? VK_TRUE : VK_FALSE;
    // With a strict comparison a fragment at equal depth is rejected, so of two coplanar surfaces
    // the one drawn first stays.
    depth.depthCompareOp = VK_COMPARE_OP_LESS;

    VkPipelineColorBlendAttachmentState attachment{};
    // Without the alpha bit the target keeps its old alpha whatever the blend equation yields.
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                (desc.write_alpha ? VK_COLOR_COMPONENT_A_BIT : 0);
    // Replace leaves blending off through the zero initialisation. The other modes share the
    // source factors set next, and each branch adds its destination factors.
    if (desc.blend != Blend::Replace) {
        attachment.blendEnable = VK_TRUE;
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        if (desc.blend == Blend::Multiply) {
            // Overrides both shared source factors. Source 0.5 on destination 0.8 gives 0.4, and
            // the destination alpha passes through unchanged.
            attachment.srcColorBlendFactor = VK_BLEND_FACTOR_DST_COLOR;
            attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
            attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
            attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        } else if (desc.blend == Blend::Alpha) {
            // Source 1.0 with alpha 0.25 over destination 0.2 gives 0.25 + 0.15 = 0.4. Over an
            // opaque target the alpha becomes 0.25 + 0.75 = 1, so it stays opaque.
            attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        } else {
            // The destination is never dimmed, so sums can pass 1: 0.6 at alpha 0.5 on 0.8 gives
            // 1.1, which a UNORM target stores as 1.
            attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        }
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;
    // Keeping both out of the pipeline lets one pipeline serve targets of different sizes, but
    // they must be set in the command buffer before a draw.
    const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;

    // With dynamic rendering these formats stand in for a render pass object and must match the
    // attachments of the pass the pipeline is used in. An undefined depth format declares that
    // there is no depth attachment.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &desc.color_format;
    rendering.depthAttachmentFormat = desc.depth ? VK_FORMAT_D32_SFLOAT : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = p.layout_;
    check(vkCreateGraphicsPipelines(dev, VK_NULL_HANDLE, 1, &info, nullptr, &p.pipeline_), "creating a pipeline");
    p.core_->set_label(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(p.pipeline_), desc.label);
    // Vulkan needs the modules only while the pipeline is being created, so they can go right
    // away.
    vkDestroyShaderModule(dev, vs, nullptr);
    vkDestroyShaderModule(dev, fs, nullptr);
    return p;
}

// The source is left with null handles, which makes its destructor do nothing.
RenderPipeline::RenderPipeline(RenderPipeline&& other) noexcept
    : core_(std::move(other.core_)),
      layout_(std::exchange(other.layout_, VK_NULL_HANDLE)),
      pipeline_(std::exchange(other.pipeline_, VK_NULL_HANDLE)) {}

RenderPipeline& RenderPipeline::operator=(RenderPipeline&& other) noexcept {
    if (this != &other) {
        // The old pipeline must be handed over while the old core is still referenced, before the
        // members are overwritten.
        release();
        core_ = std::move(other.core_);
        layout_ = std::exchange(other.layout_, VK_NULL_HANDLE);
        pipeline_ = std::exchange(other.pipeline_, VK_NULL_HANDLE);
    }
    return *this;
}

RenderPipeline::~RenderPipeline() { release(); }

void RenderPipeline::release() {
    if (pipeline_ == VK_NULL_HANDLE) return;
    VkDevice dev = core_->device();
    VkPipeline pl = pipeline_;
    VkPipelineLayout lay = layout_;
    // The callback captures copies of the raw handles and not this object, so it stays valid after
    // the object is moved or destroyed.
    core_->defer([dev, pl, lay] {
        vkDestroyPipeline(dev, pl, nullptr);
        vkDestroyPipelineLayout(dev, lay, nullptr);
    });
    pipeline_ = VK_NULL_HANDLE;
    layout_ = VK_NULL_HANDLE;
    // Dropped last, because the device and the defer call above are reached through it.
    core_.reset();
}

}  // namespace engine_gpu::pipeline
