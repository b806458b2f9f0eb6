#version 450
#extension GL_GOOGLE_include_directive : require
// Adds one light to the light map: reads the map so far and writes the sum.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;

#include "light_contribution.glsl"
#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 prev = texel_here(input_texture, input_sampler);
    out_color = vec4(prev.rgb + light_contribution(v_uv * light.resolution), 1.0);
}
