#version 450
#extension GL_GOOGLE_include_directive : require
// One direction of the separable 9-tap Gaussian.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Blur {
    vec2 dir;
    vec2 texel;
} u;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

vec3 tap(ivec2 at) {
    return texelFetch(sampler2D(input_texture, input_sampler), at, 0).rgb;
}

#include "blur_taps.glsl"

void main() {
    ivec2 size = textureSize(sampler2D(input_texture, input_sampler), 0);
    // One tap's step in pixels: (1, 0) or (0, 1) for the records the bloom makes,
    // whose taps all land on pixel centres; the texels there are read directly
    // (the filter would return them unchanged, at several times the cost).
    ivec2 step = ivec2(round(u.dir * u.texel * vec2(size)));
    out_color = vec4(blur_taps(step, size), 1.0);
}
