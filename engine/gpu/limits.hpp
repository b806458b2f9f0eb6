/*
 * Holds a table of numeric device limits as a plain aggregate, plus a compile-time function that
 * returns the fixed headless values. The function starts from the zeroed aggregate and assigns
 * each field in declaration order, so the two lists have to be kept in step.
 */
#pragma once
// Device limits the engine holds itself to. Headless contexts use the fixed table
// below whatever the adapter offers; windowed contexts take the adapter's own.

#include <cstdint>

namespace engine_gpu::limits {

// A field that nobody fills reads as zero, which for a maximum means nothing is allowed. A new
// field therefore needs a value wherever a table is made.
struct Limits {
    std::uint32_t max_texture_dimension_1d = 0;
    std::uint32_t max_texture_dimension_2d = 0;
    std::uint32_t max_texture_dimension_3d = 0;
    std::uint32_t max_texture_array_layers = 0;
    std::uint32_t max_bind_groups = 0;
    std::uint32_t max_bind_groups_plus_vertex_buffers = 0;
    std::uint32_t max_bindings_per_bind_group = 0;
    std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 0;
    std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 0;
    std::uint32_t max_sampled_textures_per_shader_stage = 0;
    std::uint32_t max_samplers_per_shader_stage = 0;
    std::uint32_t max_storage_buffers_per_shader_stage = 0;
    std::uint32_t max_storage_textures_per_shader_stage = 0;
    std::uint32_t max_uniform_buffers_per_shader_stage = 0;
    // Byte sizes of buffers and bindings are 64 bits wide, while counts and dimensions are 32.
    std::uint64_t max_uniform_buffer_binding_size = 0;
    std::uint64_t max_storage_buffer_binding_size = 0;
    std::uint32_t max_vertex_buffers = 0;
    std::uint64_t max_buffer_size = 0;
    std::uint32_t max_vertex_attributes = 0;
    std::uint32_t max_vertex_buffer_array_stride = 0;
    std::uint32_t max_inter_stage_shader_variables = 0;
    // The two alignments work the other way round from the maxima: a larger value is the stricter
    // one, since offsets must be multiples of it.
    std::uint32_t min_uniform_buffer_offset_alignment = 0;
    std::uint32_t min_storage_buffer_offset_alignment = 0;
    std::uint32_t max_color_attachments = 0;
    std::uint32_t max_color_attachment_bytes_per_sample = 0;
    std::uint32_t max_compute_workgroup_storage_size = 0;
    std::uint32_t max_compute_invocations_per_workgroup = 0;
    std::uint32_t max_compute_workgroup_size_x = 0;
    std::uint32_t max_compute_workgroup_size_y = 0;
    std::uint32_t max_compute_workgroup_size_z = 0;
    std::uint32_t max_compute_workgroups_per_dimension = 0;
    std::uint32_t max_non_sampler_bindings = 0;
    std::uint32_t max_buffers_and_acceleration_structures_per_shader_stage = 0;
};

/// The fixed table of every context that is not windowed.
constexpr Limits headless_limits() {
    Limits l;
    l.max_texture_dimension_1d = 2048;
    l.max_texture_dimension_2d = 2048;
    l.max_texture_dimension_3d = 256;
    l.max_texture_array_layers = 256;
    l.max_bind_groups = 4;
    // Four bind groups and eight vertex buffers make 12, so the separate limits are reached before
    // this combined one.
    l.max_bind_groups_plus_vertex_buffers = 24;
    l.max_bindings_per_bind_group = 1000;
    l.max_dynamic_uniform_buffers_per_pipeline_layout = 8;
    l.max_dynamic_storage_buffers_per_pipeline_layout = 4;
    l.max_sampled_textures_per_shader_stage = 16;
    l.max_samplers_per_shader_stage = 16;
    l.max_storage_buffers_per_shader_stage = 4;
    l.max_storage_textures_per_shader_stage = 4;
    l.max_uniform_buffers_per_shader_stage = 12;
    l.max_uniform_buffer_binding_size = 16384;
    l.max_storage_buffer_binding_size = 134217728;
    l.max_vertex_buffers = 8;
    // 256 MiB, twice the 128 MiB storage binding size, so one storage binding covers at most half
    // of the largest buffer.
    l.max_buffer_size = 268435456;
    l.max_vertex_attributes = 16;
    l.max_vertex_buffer_array_stride = 2048;
    l.max_inter_stage_shader_variables = 15;
    // Small blocks sharing a buffer must still start 256 bytes apart: three 64-byte blocks go at
    // 0, 256 and 512.
    l.min_uniform_buffer_offset_alignment = 256;
    l.min_storage_buffer_offset_alignment = 256;
    l.max_color_attachments = 4;
    l.max_color_attachment_bytes_per_sample = 32;
    l.max_compute_workgroup_storage_size = 16352;
    // This caps the product of the three sizes below: 16 x 16 x 1 gives exactly 256, while 16 x 16
    // x 2 gives 512 and is too many.
    l.max_compute_invocations_per_workgroup = 256;
    l.max_compute_workgroup_size_x = 256;
    l.max_compute_workgroup_size_y = 256;
    l.max_compute_workgroup_size_z = 64;
    l.max_compute_workgroups_per_dimension = 65535;
    l.max_non_sampler_bindings = 1000000;
    l.max_buffers_and_acceleration_structures_per_shader_stage = 24;
    return l;
}

}  // namespace engine_gpu::limits
