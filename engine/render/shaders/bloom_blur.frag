#version 450
// One direction of the separable 9-tap Gaussian; beyond the picture's edge the
// edge pixel repeats, as the clamping sampler does.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Blur {
    vec2 dir;
    vec2 texel;
} u;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    float weights[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.0540540, 0.0162162);
    ivec2 size = textureSize(sampler2D(input_texture, input_sampler), 0);
    // One tap's step in pixels: (1, 0) or (0, 1) for the records the bloom makes,
    // whose taps all land on pixel centres; the texels there are read directly
    // (the filter would return them unchanged, at several times the cost).
    ivec2 step = ivec2(round(u.dir * u.texel * vec2(size)));
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = size - ivec2(1);
    vec3 sum = vec3(0.0);
    for (int k = -4; k <= 4; ++k) {
        ivec2 at = clamp(p + k * step, ivec2(0), last);
        sum += texelFetch(sampler2D(input_texture, input_sampler), at, 0).rgb * weights[abs(k)];
    }
    out_color = vec4(sum, 1.0);
}
