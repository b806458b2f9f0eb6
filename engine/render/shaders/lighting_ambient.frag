#version 450
// The light map starts as the ambient colour everywhere; the input is not read.
layout(set = 0, binding = 0) uniform texture2D input_texture;
layout(set = 0, binding = 1) uniform sampler input_sampler;
layout(set = 1, binding = 0) uniform Ambient {
    vec4 color;
} ambient;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    out_color = vec4(ambient.color.rgb, 1.0);
}
