#version 450
#extension GL_GOOGLE_include_directive : require
// The light map's colour, multiplied onto the scene in place by blending; the
// scene keeps its alpha. A light map is an 8-bit picture, so its light never
// exceeds 1 and the product is all there is to apply.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 2, binding = 0) uniform texture2D light_texture;
layout(set = 2, binding = 1) uniform sampler light_sampler;

#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    out_color = vec4(texel_at(light_texture, light_sampler, v_uv).rgb, 1.0);
}
