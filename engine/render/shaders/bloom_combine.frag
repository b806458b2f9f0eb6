#version 450
#extension GL_GOOGLE_include_directive : require
// Adds the blurred highlights (the input) onto the scene (the second picture).
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Combine {
    float intensity;
    float pad0;
    float pad1;
    float pad2;
} u;
layout(set = 2, binding = 0) uniform texture2D scene_texture;
layout(set = 2, binding = 1) uniform sampler scene_sampler;

#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec3 bloom = texel_here(input_texture, input_sampler).rgb;
    vec4 scene = texel_at(scene_texture, scene_sampler, v_uv);
    out_color = vec4(clamp(scene.rgb + bloom * u.intensity, 0.0, 1.0), scene.a);
}
