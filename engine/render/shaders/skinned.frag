#version 450
layout(set = 2, binding = 0) uniform texture2D skin_texture;
layout(set = 2, binding = 1) uniform sampler skin_sampler;

layout(location = 0) in vec2 v_uv;

layout(location = 0) out vec4 out_color;

void main() {
    out_color = texture(sampler2D(skin_texture, skin_sampler), v_uv);
}
