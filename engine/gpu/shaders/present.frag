#version 450
// Copies the compositor's latest picture onto the destination, stretched to its size.
layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    out_color = texture(sampler2D(source_texture, source_sampler), v_uv);
}
