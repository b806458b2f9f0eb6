#version 450
#extension GL_GOOGLE_include_directive : require
// The threshold and the first horizontal blur in one pass: each tap is what the
// threshold pass would have stored at that pixel, read from the picture the
// threshold reads (the second picture, of the target's size), so the highlights
// never go through a picture of their own. The input picture is not read.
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

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

// The 8-bit value a picture stores for a channel in [0, 1], read back: the
// driver's own rounding (scale by 255/256, let adding 2^15 round to whole
// 256ths, keep the low byte) and its scale back by 1/255, done step by step.
vec3 stored(vec3 x) {
    precise vec3 scaled = clamp(x, 0.0, 1.0) * 0.99609375;
    precise vec3 biased = scaled + 32768.0;
    uvec3 bytes = floatBitsToUint(biased) & uvec3(0xffu);
    precise vec3 back = vec3(bytes) * (1.0 / 255.0);
    return back;
}

vec3 tap(ivec2 at) {
    return stored(bright_part(texelFetch(sampler2D(scene_texture, scene_sampler), at, 0).rgb));
}

#include "blur_taps.glsl"

void main() {
    ivec2 size = textureSize(sampler2D(scene_texture, scene_sampler), 0);
    out_color = vec4(blur_taps(ivec2(1, 0), size), 1.0);
}
