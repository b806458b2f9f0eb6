#version 450
#extension GL_GOOGLE_include_directive : require
// The threshold pass reading the picture it keeps the bright part of as its
// second picture (of the target's size) instead of its input, which is not read.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Threshold {
    float threshold;
    float knee;
    vec2 pad;
} u;
layout(set = 2, binding = 0) uniform texture2D scene_texture;
layout(set = 2, binding = 1) uniform sampler scene_sampler;

#include "bloom_bright.glsl"
#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 c = texel_at(scene_texture, scene_sampler, v_uv);
    out_color = vec4(bright_part(c.rgb), 1.0);
}
