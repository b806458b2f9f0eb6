#version 450
#extension GL_GOOGLE_include_directive : require
// Brightness, contrast around mid grey, saturation around the luminance, tint.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Grade {
    float brightness;
    float contrast;
    float saturation;
    float pad0;
    vec4 tint;
} u;

#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 s = texel_here(input_texture, input_sampler);
    vec3 c = s.rgb * u.brightness;
    c = 0.5 + (c - 0.5) * u.contrast;
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = l + (c - l) * u.saturation;
    c = c * u.tint.rgb;
    out_color = vec4(clamp(c, 0.0, 1.0), s.a);
}
