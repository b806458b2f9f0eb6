#pragma once
// SPIR-V of the GPU layer's own GLSL shaders, compiled by glslc at build time:
// the fullscreen triangle and the plain copy of a picture.

#include <cstddef>
#include <cstdint>

#include "engine/gpu/pipeline.hpp"

namespace engine_gpu::shaders {

extern const std::uint32_t fullscreen_vert[];
extern const std::size_t fullscreen_vert_size;
extern const std::uint32_t present_frag[];
extern const std::size_t present_frag_size;

inline pipeline::ShaderCode fullscreen_vertex() { return {fullscreen_vert, fullscreen_vert_size}; }
inline pipeline::ShaderCode present_fragment() { return {present_frag, present_frag_size}; }

}  // namespace engine_gpu::shaders
