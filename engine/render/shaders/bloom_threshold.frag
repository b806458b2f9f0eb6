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

#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 c = texel_here(input_texture, input_sampler);
    float luminance = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    float over = max(luminance - u.threshold, 0.0);
    float weight = over / (over + u.knee);
    out_color = vec4(c.rgb * weight, 1.0);
}
