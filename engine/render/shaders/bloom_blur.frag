#version 450
#extension GL_GOOGLE_include_directive : require
// One direction of the separable 9-tap Gaussian; the sampler clamps at the edges.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Blur {
    vec2 dir;
    vec2 texel;
} u;

#include "pixel_read.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    float weights[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.0540540, 0.0162162);
    vec3 sum = vec3(0.0);
    vec2 size = vec2(textureSize(sampler2D(input_texture, input_sampler), 0));
    bool along_axis = (u.dir == vec2(1.0, 0.0) || u.dir == vec2(0.0, 1.0)) && all(lessThan(abs(u.texel * size - vec2(1.0)), vec2(1.0e-5)));
    if (along_axis) {
        // Each tap lands on a pixel centre: the texel a whole step away.
        ivec2 step = ivec2(u.dir);
        for (int k = -4; k <= 4; ++k) {
            sum += texel_near(input_texture, input_sampler, k * step).rgb * weights[abs(k)];
        }
    } else {
        vec2 off = u.dir * u.texel;
        for (int k = -4; k <= 4; ++k) {
            sum += texture(sampler2D(input_texture, input_sampler), v_uv + float(k) * off).rgb * weights[abs(k)];
        }
    }
    out_color = vec4(sum, 1.0);
}
