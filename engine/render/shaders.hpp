/*
 * Declares the shader word arrays with their sizes, and pairs an array with its size in the form a
 * pipeline description takes.
 */
#pragma once
// SPIR-V of the renderer's GLSL shaders, compiled by glslc at build time.

#include <cstddef>
#include <cstdint>

#include "engine/gpu/pipeline.hpp"

namespace engine_render::shaders {

// The arrays are declared without a bound, so sizeof cannot be applied to them here; the matching
// size constant, in bytes, takes its place.
extern const std::uint32_t sprite_vert[];
extern const std::size_t sprite_vert_size;
extern const std::uint32_t sprite_frag[];
extern const std::size_t sprite_frag_size;
extern const std::uint32_t sprite_fetch_frag[];
extern const std::size_t sprite_fetch_frag_size;
extern const std::uint32_t sprite_solid_frag[];
extern const std::size_t sprite_solid_frag_size;
extern const std::uint32_t sprite_atlas_vert[];
extern const std::size_t sprite_atlas_vert_size;
extern const std::uint32_t sprite_atlas_frag[];
extern const std::size_t sprite_atlas_frag_size;
extern const std::uint32_t mesh_vert[];
extern const std::size_t mesh_vert_size;
extern const std::uint32_t mesh_frag[];
extern const std::size_t mesh_frag_size;
extern const std::uint32_t mesh_textured_frag[];
extern const std::size_t mesh_textured_frag_size;
extern const std::uint32_t skinned_vert[];
extern const std::size_t skinned_vert_size;
extern const std::uint32_t skinned_frag[];
extern const std::size_t skinned_frag_size;

// Nothing checks that the size belongs to the array, so pass both under the same name. The arrays
// have static storage, so the pointer stays valid.
inline engine_gpu::pipeline::ShaderCode code(const std::uint32_t* words, std::size_t bytes) { return {words, bytes}; }

}  // namespace engine_render::shaders
