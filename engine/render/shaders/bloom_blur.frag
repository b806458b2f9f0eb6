#version 450
// One direction of the separable 9-tap Gaussian; the sampler clamps at the edges.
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
    vec2 off = u.dir * u.texel;
    vec3 sum = vec3(0.0);
    for (int k = -4; k <= 4; ++k) {
        sum += texture(sampler2D(input_texture, input_sampler), v_uv + float(k) * off).rgb * weights[abs(k)];
    }
    out_color = vec4(sum, 1.0);
}
