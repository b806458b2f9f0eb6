#version 450
#extension GL_GOOGLE_include_directive : require
// Keeps what is brighter than the threshold, softened by the knee.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Threshold {
    float threshold;
    float knee;
    vec2 pad;
} u;

#include "bloom_bright.glsl"
#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 c = texel_here(input_texture, input_sampler);
    out_color = vec4(bright_part(c.rgb), 1.0);
}
