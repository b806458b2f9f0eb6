#version 450
layout(set = 1, binding = 0) uniform texture2D checker_texture;
layout(set = 1, binding = 1) uniform sampler checker_sampler;

layout(location = 0) in vec3 v_color;
layout(location = 1) in vec2 v_uv;

layout(location = 0) out vec4 out_color;

void main() {
    out_color = texture(sampler2D(checker_texture, checker_sampler), v_uv);
}
