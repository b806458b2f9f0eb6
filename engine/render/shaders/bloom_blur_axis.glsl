// The bloom blur along one axis, `kAxis` (1, 0) or (0, 1), fixed when the
// shader is built: the same nine taps, weights and sum order as "bloom blur"
// with a record of that direction, without working the step out of the record
// per pixel and with only the coordinate along the axis kept inside the
// picture (the other is the pixel's own).
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

const float kW0 = 0.227027;
const float kW1 = 0.1945946;
const float kW2 = 0.1216216;
const float kW3 = 0.0540540;
const float kW4 = 0.0162162;

ivec2 g_pixel;
ivec2 g_last;

vec3 tap(int k) {
    ivec2 q = g_pixel + k * kAxis;
    ivec2 at = kAxis.x == 1 ? ivec2(clamp(q.x, 0, g_last.x), q.y)
                            : ivec2(q.x, clamp(q.y, 0, g_last.y));
    return texelFetch(sampler2D(input_texture, input_sampler), at, 0).rgb;
}

void main() {
    g_pixel = ivec2(gl_FragCoord.xy);
    g_last = textureSize(sampler2D(input_texture, input_sampler), 0) - ivec2(1);
    vec3 sum = vec3(0.0);
    sum += tap(-4) * kW4;
    sum += tap(-3) * kW3;
    sum += tap(-2) * kW2;
    sum += tap(-1) * kW1;
    sum += tap(0) * kW0;
    sum += tap(1) * kW1;
    sum += tap(2) * kW2;
    sum += tap(3) * kW3;
    sum += tap(4) * kW4;
    out_color = vec4(sum, 1.0);
}
