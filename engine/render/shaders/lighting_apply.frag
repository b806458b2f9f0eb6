#version 450
#extension GL_GOOGLE_include_directive : require
// Multiplies the scene by the light map (at most 1 per channel) and adds the
// light map's excess over 1; the scene keeps its alpha.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 2, binding = 0) uniform texture2D light_texture;
layout(set = 2, binding = 1) uniform sampler light_sampler;

#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 scene = texel_here(input_texture, input_sampler);
    vec3 light = texel_at(light_texture, light_sampler, v_uv).rgb;
    out_color = vec4(scene.rgb * min(light, vec3(1.0)) + max(light - vec3(1.0), vec3(0.0)), scene.a);
}
