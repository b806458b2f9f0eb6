#version 450
#extension GL_GOOGLE_include_directive : require
// The blurred highlights (the second picture) times the intensity, added onto
// the picture in place by blending; the picture keeps its alpha.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Combine {
    float intensity;
    float pad0;
    float pad1;
    float pad2;
} u;
layout(set = 2, binding = 0) uniform texture2D bloom_texture;
layout(set = 2, binding = 1) uniform sampler bloom_sampler;

#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec3 bloom = texel_at(bloom_texture, bloom_sampler, v_uv).rgb;
    out_color = vec4(bloom * u.intensity, 1.0);
}
